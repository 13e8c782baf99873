/*
 * Fetches C functions by name from shared libraries, and checks both the pointers returned and the
 * exception raised when the library or the function is missing.
 */
#include "base/LibraryOnDemand.h"

#include "base/Errors.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kursofon {
namespace {

using Atoi = int (*)(const char*);

TEST(LibraryOnDemand, OpensTheLibraryAtTheFirstFunctionWanted) {
    LibraryOnDemand libc("libc.so.6");
    EXPECT_EQ(libc.Get<Atoi>("atoi")("600000"), 600000);
    EXPECT_EQ(libc.Get<Atoi>("atoi"), libc.Get<Atoi>("atoi"));
}

TEST(LibraryOnDemand, NamesTheLibraryAndTheLoadersReasonWhenSomethingIsMissing) {
    struct Row {
        std::string name;
        const char* soname;
        const char* function;
        std::string messageStart;
    };
    const std::vector<Row> rows = {
        {"no such library", "libkursofon-none.so.0", "atoi",
         "Cannot load libkursofon-none.so.0: libkursofon-none.so.0: cannot open shared object"},
        {"no such function", "libc.so.6", "kursofon_none",
         "Cannot find kursofon_none in libc.so.6: "},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Made outside the try block, so a constructor that itself threw for a missing library
        // would fail the test.
        LibraryOnDemand library(row.soname);
        for (int attempt = 0; attempt < 2; ++attempt) { // the same again, not a cached success
            try {
                library.Get<Atoi>(row.function);
                // Reached only when Get did not throw; the failure is recorded and the loop goes
                // on.
                ADD_FAILURE() << "no error";
            } catch (const Exception& error) {
                // Only the start is compared, so the rest of the loader's reason may vary.
                EXPECT_EQ(error.Message().substr(0, row.messageStart.size()), row.messageStart)
                    << error.Message();
            }
        }
    }
}

} // namespace
} // namespace kursofon
