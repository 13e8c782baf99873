#include "base/SecretText.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <type_traits>

namespace kursofon {
namespace {

// Its bytes come out only through View(), asked for by name: "std::string s += secret" and
// anything else that takes a string_view without saying so do not compile.
TEST(SecretText, GivesItsBytesOnlyWhenAskedByName) {
    EXPECT_FALSE((std::is_convertible_v<const SecretText&, std::string_view>));
    EXPECT_FALSE((std::is_convertible_v<const SecretText&, std::string>));
    const SecretText secret("s3cret!");
    EXPECT_EQ(secret.View(), "s3cret!");
}

// Appending its own contents, or a part of them, while the storage has to grow: the bytes come
// from the old storage before it is zeroed and freed.
TEST(SecretText, AppendsItsOwnContents) {
    struct Row {
        std::string name;
        std::size_t from;
        std::size_t count;
        std::string expected;
    };
    const std::vector<Row> rows = {
        {"the whole", 0, 7, "s3cret!s3cret!"},
        {"a tail", 3, 4, "s3cret!ret!"},
        {"a head", 0, 2, "s3cret!s3"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        SecretText secret("s3cret!"); // exactly as large as its storage
        secret.Append(secret.View().substr(row.from, row.count));
        EXPECT_EQ(secret.View(), row.expected);
    }
    SecretText roomy;
    roomy.Reserve(64);
    roomy.Append("ab");
    roomy.Append(roomy.View());
    roomy.Append(roomy.View());
    EXPECT_EQ(roomy.View(), "abababab");
}

TEST(SecretText, ClearZeroesAndEmpties) {
    SecretText secret("s3cret!");
    secret.Truncate(3);
    EXPECT_EQ(secret.View(), "s3c");
    secret.Clear();
    EXPECT_TRUE(secret.Empty());
    EXPECT_EQ(secret.Data(), nullptr);
}

} // namespace
} // namespace kursofon
