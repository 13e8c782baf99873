/*
 * Clears the dumpable flag that Linux keeps for the process.
 */
#include "secret/CoreDumps.h"

#include <sys/prctl.h>

namespace kursofon {

void KeepMemoryOutOfCoreDumps() noexcept {
    prctl(PR_SET_DUMPABLE, 0, 0, 0, 0);
}

} // namespace kursofon
