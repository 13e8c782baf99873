/*
 * Takes an owner of a file descriptor through construction, moves, release and reset. Compile-time
 * checks require that it moves without throwing and cannot be copied. Each table row then hands
 * the ends of a real pipe to a lambda, and the loop asks the system which ends are still open once
 * the lambda's owners are gone.
 */
#include "base/FileDescriptor.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <functional>
#include <string>
#include <type_traits>
#include <vector>

namespace kursofon {
namespace {

// Two copies would both close the same number, and the second close could hit a descriptor opened
// in between.
static_assert(!std::is_copy_constructible_v<FileDescriptor>);
static_assert(!std::is_copy_assignable_v<FileDescriptor>);
static_assert(std::is_nothrow_move_constructible_v<FileDescriptor>);
static_assert(std::is_nothrow_move_assignable_v<FileDescriptor>);

// F_GETFD only reads the descriptor's flags, so the probe changes nothing; it fails with -1 on a
// closed number.
bool IsOpen(int fd) {
    return fcntl(fd, F_GETFD) != -1;
}

// Each row takes a pipe's two ends (read, write) through one path of ownership and says which of
// them are open afterwards; the test closes those.
TEST(FileDescriptor, ClosesWhatItOwnsAndNothingElse) {
    struct Row {
        std::string name;
        std::function<void(int, int)> use;
        bool readOpen;
        bool writeOpen;
    };
    const std::vector<Row> rows = {
        {"going out of scope closes",
         [](int read, int write) {
             const FileDescriptor a(read), b(write);
             EXPECT_TRUE(a && b);
             EXPECT_EQ(a.Get(), read);
         },
         false, false},
        {"a move hands the descriptor on, and the one moved from holds none",
         [](int read, int write) {
             FileDescriptor a(read);
             FileDescriptor b(std::move(a));
             EXPECT_FALSE(a); // what a move leaves behind is the point
             EXPECT_EQ(a.Get(), -1);
             EXPECT_EQ(b.Get(), read);
             FileDescriptor c(write);
             c = std::move(b); // closes write, takes read
             EXPECT_TRUE(IsOpen(read));
             EXPECT_FALSE(IsOpen(write));
         },
         false, false},
        {"a move onto itself keeps the descriptor",
         [](int read, int) {
             FileDescriptor a(read);
             FileDescriptor& same = a;
             // An assignment that closed its own descriptor before taking the source's would lose
             // read here.
             a = std::move(same);
             EXPECT_EQ(a.Get(), read);
             EXPECT_TRUE(IsOpen(read));
         },
         false, true},
        {"Release gives it up unclosed",
         [](int read, int) {
             FileDescriptor a(read);
             EXPECT_EQ(a.Release(), read);
             EXPECT_FALSE(a);
         },
         true, true},
        {"Reset closes the one held and takes the next",
         [](int read, int write) {
             FileDescriptor a(read);
             a.Reset(write);
             EXPECT_FALSE(IsOpen(read));
             EXPECT_EQ(a.Get(), write);
             // Without an argument Reset closes write and takes nothing in its place.
             a.Reset();
             EXPECT_FALSE(a);
         },
         false, false},
        {"none held: -1, and nothing to close",
         [](int, int) {
             const FileDescriptor none;
             EXPECT_FALSE(none);
             EXPECT_EQ(none.Get(), -1);
             // Resetting an owner made from -1, which open returns on failure, must leave both
             // pipe ends alone.
             FileDescriptor failed(-1);
             failed.Reset();
         },
         true, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        int ends[2];
        // Without a pipe the numbers in ends mean nothing, so the test stops here.
        ASSERT_EQ(pipe2(ends, O_CLOEXEC), 0);
        row.use(ends[0], ends[1]);
        EXPECT_EQ(IsOpen(ends[0]), row.readOpen);
        EXPECT_EQ(IsOpen(ends[1]), row.writeOpen);
        for (const int end : ends)
            if (IsOpen(end))
                close(end);
    }
}

} // namespace
} // namespace kursofon
