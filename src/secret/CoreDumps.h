#pragma once

namespace kursofon {

// Keeps the process's memory, which holds the SMTP password while a send needs it, out of core
// dumps and so out of crash reports, and out of reach of a debugger or tracer that the same user
// attaches later (as ssh-agent does). Called first thing at start.
void KeepMemoryOutOfCoreDumps() noexcept;

} // namespace kursofon
