/*
 * Checks the backward search for a needle in several implementations, and the backward search for
 * a line break. Fixed cases give known positions; two further tests compare each implementation
 * with std::string_view::rfind, once systematically around block sizes and once on generated text.
 * All of them must return the same position, or npos when there is none, so that it does not
 * matter which one runs.
 */
#include "quotes/ReverseSearch.h"

#include <gtest/gtest.h>

#include <functional>
#include <random>
#include <string>
#include <vector>

namespace kursofon {
namespace {

struct Variant {
    const char* name;
    std::function<std::size_t(std::string_view, std::string_view)> find;
};

std::vector<Variant> Variants() {
    std::vector<Variant> variants = {
        {"chosen", FindLast},
        {"portable", search_detail::FindLastPortable},
        {"sse2", search_detail::FindLastSse2},
    };
    // Called on a processor without these instructions, this variant would crash the whole test
    // program, so it is listed only where they are available.
    if (search_detail::Avx2Available())
        variants.push_back({"avx2", search_detail::FindLastAvx2});
    return variants;
}

// rfind() finds an empty needle at the end of the text, while FindLast reports npos for it; the
// reference follows FindLast here.
std::size_t Reference(std::string_view text, std::string_view needle) {
    return needle.empty() ? std::string_view::npos : text.rfind(needle);
}

// Every variant against the reference; each text is copied into a buffer of its own size, so
// that a read past its end shows under a memory checker.
void ExpectAllAgree(const std::string& text, const std::string& needle) {
    // A std::string keeps a zero byte after its text, which would hide a read one byte too far;
    // the vector has no such byte.
    const std::vector<char> exact(text.begin(), text.end());
    const std::string_view view(exact.data(), exact.size());
    const std::size_t expected = Reference(view, needle);
    for (const auto& variant : Variants()) {
        SCOPED_TRACE(variant.name);
        ASSERT_EQ(variant.find(view, needle), expected)
            << "needle \"" << needle << "\" in " << text.size() << " bytes";
    }
}

} // namespace

TEST(FindLast, FindsTheLastOccurrence) {
    struct Row {
        std::string text, needle;
        std::size_t expected;
    };
    constexpr std::size_t none = std::string_view::npos;
    // Occurrences may overlap: in "aaaa" the last "aa" starts at 2. Zero bytes and bytes above 127
    // are compared like all others, so the texts with zeros are given with their lengths.
    const std::vector<Row> rows = {
        {"abcabc", "abc", 3},
        {"abcabc", "bc", 4},
        {"aaaa", "aa", 2},
        {"abc", "abc", 0},
        {"abc", "abcd", none},
        {"abc", "", none},
        {"", "a", none},
        {"ABC", "abc", none},
        {std::string("a\0b\0a", 5), std::string("\0a", 2), 3},
        {"xx\xff\x80yy", "\xff\x80", 2},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.needle + " in " + row.text);
        for (const auto& variant : Variants()) {
            SCOPED_TRACE(variant.name);
            EXPECT_EQ(variant.find(row.text, row.needle), row.expected);
        }
    }
}

TEST(FindLast, AgreesWithTheReferenceAtEveryPositionAroundBlockEdges) {
    // texts from shorter than one block to a few of the widest blocks, the needle (short, as
    // long as a block, longer than two) at every position, with a decoy that shares its first
    // and last bytes everywhere else
    for (const std::size_t needleSize : {1, 2, 3, 5, 16, 17, 33, 70}) {
        // With one byte, front and back are the same and the needle is "L"; with five it is
        // "FnnnL" and the decoy "FnxnL".
        std::string needle(needleSize, 'n');
        needle.front() = 'F';
        needle.back() = 'L';
        std::string decoy = needle;
        if (needleSize > 2)
            decoy[needleSize / 2] = 'x';
        for (const std::size_t size :
             {0, 1, 2, 15, 16, 17, 31, 32, 33, 63, 64, 65, 127, 128, 130, 200}) {
            SCOPED_TRACE(testing::Message() << "needle " << needleSize << ", text " << size);
            std::string text(size, '.');
            ExpectAllAgree(text, needle);
            // Written as a sum because size - needleSize would wrap round to a huge number when
            // the needle is longer than the text. Here the loop then simply does not run.
            for (std::size_t at = 0; at + needleSize <= size; ++at) {
                std::string withNeedle = text;
                withNeedle.replace(at, needleSize, needle);
                ExpectAllAgree(withNeedle, needle);
                // Needles of one or two bytes have no middle byte to change, so their decoy would
                // be the needle itself. For longer ones the text holds no needle, and an
                // implementation that compares only the first and last bytes would report one.
                if (needleSize > 2) {
                    std::string withDecoy = text;
                    withDecoy.replace(at, needleSize, decoy);
                    ExpectAllAgree(withDecoy, needle);
                }
            }
        }
    }
}

// The seed is fixed, so a failing round can be run again with the same data.
TEST(FindLast, AgreesWithTheReferenceOnGeneratedData) {
    // a small alphabet, so that first and last bytes agree often and memcmp decides
    std::mt19937 random(20261215);
    const auto randomText = [&](std::size_t size, std::string_view alphabet) {
        std::uniform_int_distribution<std::size_t> pick(0, alphabet.size() - 1);
        std::string text(size, ' ');
        for (char& c : text)
            c = alphabet[pick(random)];
        return text;
    };
    // Sizes start at 0, so some texts may be empty or shorter than their needle.
    std::uniform_int_distribution<std::size_t> sizes(0, 3000);
    std::uniform_int_distribution<std::size_t> needleSizes(1, 6);
    for (int round = 0; round < 2000; ++round) {
        // Two letters give many full and partial matches; the wider set, with line breaks and
        // digits, makes them rarer.
        const std::string_view alphabet = round % 2 == 0 ? "ab" : "ABC,\r\n0123";
        const std::string text = randomText(sizes(random), alphabet);
        const std::string needle = randomText(needleSizes(random), alphabet);
        SCOPED_TRACE(round);
        ExpectAllAgree(text, needle);
    }
}

TEST(FindLastLineBreak, FindsTheLastCrOrLf) {
    struct Row {
        std::string text;
        std::size_t expected;
    };
    // Longer than many blocks, so a break before it is found only after a long way back from the
    // end.
    const std::string far(5000, 'x');
    // In a CR LF pair the LF is the later byte, so "a\r\nb" gives 2, not 1. With two breaks far
    // apart the later one counts: one CR and 5,000 letters put the LF at 5,001.
    const std::vector<Row> rows = {
        {"", std::string_view::npos},
        {"abc", std::string_view::npos},
        {"\r", 0},
        {"a\nb", 1},
        {"a\r\nb", 2},
        {"a\n\rb", 2},
        {"\n" + far, 0},
        {"x\r" + far, 1},
        {"\r" + far + "\n" + far, 5001},
        {far + "\r" + far, 5000},
        {far, std::string_view::npos},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.text.size());
        EXPECT_EQ(FindLastLineBreak(row.text), row.expected);
    }
}

} // namespace kursofon
