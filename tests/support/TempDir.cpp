/*
 * Makes a uniquely named folder, writes files into it byte for byte and removes the whole tree on
 * destruction.
 */
#include "support/TempDir.h"

#include <cstdlib>
#include <fstream>
#include <stdexcept>

namespace kursofon::test {

TempDir::TempDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "kursofon-XXXXXX").string();
    // mkdtemp writes the real name over the X's in pattern.
    if (!mkdtemp(pattern.data()))
        throw std::runtime_error("cannot create a temporary folder");
    path_ = pattern;
}

TempDir::~TempDir() {
    // With an error code, remove_all cannot throw out of the destructor.
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
}

std::filesystem::path TempDir::Write(const std::string& name, const std::string& bytes) const {
    const auto file = path_ / name;
    std::ofstream out(file, std::ios::binary);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    return file;
}

} // namespace kursofon::test
