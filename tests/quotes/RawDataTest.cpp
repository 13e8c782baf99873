/*
 * Checks the search for the last line that contains a symbol, first on hand-written cases, then on
 * generated text against a plain forward scan. The scan cuts each line to its visible part before
 * it looks, so a match counts only if it lies wholly within that part. The hand-written cases run
 * through the scan too, which ties it to known answers before the generated data relies on it.
 */
#include "quotes/RawData.h"
#include "LinesModel.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

namespace kursofon {
namespace {

constexpr std::size_t visible = RawData::VisibleLineLength;

RawData Holding(std::string text) {
    RawData raw;
    raw.SetText(std::move(text));
    return raw;
}

// The lines as the scans see them: split the plain way, each cut to its visible part.
std::vector<std::string> VisibleLines(const std::string& text) {
    std::vector<std::string> lines = model::SplitLines(text);
    // The minimum matters for short lines: resize() to the full limit would pad them with zero
    // bytes.
    for (std::string& line : lines)
        line.resize(std::min(line.size(), visible));
    return lines;
}

// Each later match overwrites the earlier one, so the last line stays. An empty symbol has to be
// ruled out first, because find() reports it in every line. An empty result can only mean that no
// line was found, since an empty line contains no symbol.
std::string ReferenceLastLine(const std::string& text, const std::string& symbol) {
    std::string kept;
    for (const std::string& line : VisibleLines(text))
        if (!symbol.empty() && line.find(symbol) != std::string::npos)
            kept = line;
    return kept;
}

} // namespace

TEST(RawData, KeepsTheLastLineThatContainsTheSymbol) {
    // Longer than the visible limit of 4,096, so any line that holds it gets cut.
    const std::string longLine(5000, 'x');
    // a line whose first 4,096 characters end with "KGHM"
    const std::string endsVisibleWithSymbol = std::string(visible - 4, 'x') + "KGHM" + "tail";
    // "KGHM" at 4,094 to 4,097: two characters shown, two not
    const std::string straddles = std::string(visible - 2, 'x') + "KGHM" + "tail";
    // The symbol starts at 4,106, wholly past the visible part.
    const std::string afterLimit = std::string(visible + 10, 'x') + "KGHM";
    struct Row {
        std::string name, text, symbol, expected; // expected empty: no line
    };
    // A symbol that is cut by the limit or lies past it does not count, and the search goes on to
    // earlier lines: the straddling row falls back to "KGHM,1". A symbol that itself holds a break
    // finds nothing, although the text contains those very bytes. The row with zero bytes gives
    // its lengths, 11 and 8, because a plain literal would end at the first zero.
    const std::vector<Row> rows = {
        {"last line wins", "KGHM,1,a\r\nPKO,1,b\r\nKGHM,1,c\r\nPKO,1,d\r\n", "KGHM", "KGHM,1,c"},
        {"only line", "KGHM,1", "KGHM", "KGHM,1"},
        {"first byte", "KGHM,1\r\nA\r\nB\r\n", "KGHM", "KGHM,1"},
        {"last byte", "A\r\nB\r\nC,KGHM", "KGHM", "C,KGHM"},
        {"last byte before the final break", "A\r\nC,KGHM\r\n", "KGHM", "C,KGHM"},
        {"inside a longer word", "A\r\nXKGHMX,1\r\nB\r\n", "KGHM", "XKGHMX,1"},
        {"a later field", "KGHM,1\r\nPKO,1,KGHM,2\r\nB\r\n", "KGHM", "PKO,1,KGHM,2"},
        {"part of a longer symbol", "PKO,1\r\nPKOBP,2\r\n", "PKO", "PKOBP,2"},
        {"case counts", "ABC,1\r\n", "abc", ""},
        {"spaces are part of the symbol", "KGHM,1\r\n", " KGHM", ""},
        {"absent", "A\r\nB\r\n", "KGHM", ""},
        {"empty symbol", "A\r\n\r\nB\r\n", "", ""},
        {"no lines at all", "", "A", ""},
        {"only breaks", "\r\n\r\n\n\r", "A", ""},
        {"lone LF", "A,1\nA,2\nB", "A", "A,2"},
        {"lone CR", "A,1\rA,2\rB", "A", "A,2"},
        {"mixed breaks", "A,1\r\nA,2\rA,3\nB\r\n", "A", "A,3"},
        {"mixed breaks, earlier line", "A,1\r\nB,2\rA,3\nB\r\n", "B,2", "B,2"},
        {"empty lines between", "\r\n\r\nA,1\r\r\n\n\rB\r\n", "A", "A,1"},
        {"LF CR is two breaks", "B\n\rA,1\n\r", "A", "A,1"},
        {"a symbol never spans a break", "KG\r\nHM\r\n", "KGHM", ""},
        {"a symbol holding a break", "KG\r\nHM\r\n", "KG\r\nHM", ""},
        {"zero bytes are data", std::string("A\0KGHM,1\r\nB", 11), "KGHM",
         std::string("A\0KGHM,1", 8)},
        {"long line, symbol before the limit", "KGHM,1\r\nKGHM" + longLine + "\r\nB", "KGHM",
         ("KGHM" + longLine).substr(0, visible)},
        {"long line, symbol ends at the limit", "KGHM,1\r\n" + endsVisibleWithSymbol + "\r\nB",
         "KGHM", endsVisibleWithSymbol.substr(0, visible)},
        {"long line, symbol straddles the limit", "KGHM,1\r\n" + straddles + "\r\nB", "KGHM",
         "KGHM,1"},
        {"long line, symbol after the limit", "KGHM,1\r\n" + afterLimit + "\r\nB", "KGHM",
         "KGHM,1"},
        {"long line, symbol after the limit, none before", "A\r\n" + afterLimit, "KGHM", ""},
        {"long line, symbol before and after the limit", "B\r\nKGHM" + afterLimit, "KGHM",
         ("KGHM" + afterLimit).substr(0, visible)},
        {"long line first, symbol after the limit", afterLimit + "\rKGHM,2", "KGHM", "KGHM,2"},
        {"long last line without a break", "KGHM,1\r\n" + longLine + "KGHM", "KGHM", "KGHM,1"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(Holding(row.text).LastLineContaining(row.symbol), row.expected);
        EXPECT_EQ(ReferenceLastLine(row.text, row.symbol), row.expected) << "reference";
    }
}

TEST(RawData, JoinsTheSecondBodyDirectlyToTheFirst) {
    RawData raw;
    raw.SetText("FW20,1,a\r\nKGH");
    // No break is put between the bodies: "KGH" and "M,1,b" become one line, and KGHM is found
    // only because they are joined.
    raw.Append("M,1,b\r\nPKO,1,c\r\n");
    EXPECT_EQ(raw.Text(), "FW20,1,a\r\nKGHM,1,b\r\nPKO,1,c\r\n");
    EXPECT_EQ(raw.LastLineContaining("KGHM"), "KGHM,1,b");
    EXPECT_EQ(raw.LastLineContaining("KGH"), "KGHM,1,b");

    // Setting the text anew drops both earlier bodies, so nothing of them may be found.
    raw.SetText("new");
    EXPECT_EQ(raw.Text(), "new");
    EXPECT_EQ(raw.LastLineContaining("KGHM"), "");
}

TEST(RawData, AgreesWithPlainLineByLineScanningOnGeneratedData) {
    // lines of every kind of break and of lengths around the visible limit, symbols from a small
    // alphabet so that they occur often, also across the limit
    std::mt19937 random(4096);
    // Neither a break nor the filler dot is in here, so a symbol can match only where letters were
    // drawn.
    const std::string_view alphabet = "ABK,1";
    std::uniform_int_distribution<std::size_t> letter(0, alphabet.size() - 1);
    std::uniform_int_distribution<int> percent(0, 99);
    std::uniform_int_distribution<std::size_t> shortLength(0, 30);
    // 4,088 to 4,104 characters: lines that just fit, lines of exactly the limit and lines that
    // get cut.
    std::uniform_int_distribution<std::size_t> nearLimit(visible - 8, visible + 8);
    const std::vector<std::string> breaks = {"\r\n", "\r", "\n"};
    std::uniform_int_distribution<std::size_t> breakKind(0, breaks.size() - 1);
    for (int round = 0; round < 300; ++round) {
        std::string text;
        // Gives 0 to 24 lines; with 0 the text is empty.
        const int lines = percent(random) / 4;
        for (int line = 0; line < lines; ++line) {
            // About one line in ten is long. Only its first and last ten characters are drawn from
            // the alphabet: at a length of 4,104 the last ten lie at 4,094 to 4,103, so they cross
            // the limit.
            const std::size_t length =
                percent(random) < 10 ? nearLimit(random) : shortLength(random);
            // long lines mostly filler, so that a symbol near the limit is rare
            for (std::size_t i = 0; i < length; ++i)
                text += length > 100 && i >= 10 && i + 10 < length ? '.' : alphabet[letter(random)];
            // Lines in between always get a break, the last one about half the time, so texts end
            // both with and without one.
            if (line + 1 < lines || percent(random) < 50)
                text += breaks[breakKind(random)];
        }
        RawData raw;
        raw.SetText(text);
        for (int trial = 0; trial < 10; ++trial) {
            std::string symbol;
            // Symbols are 1 to 3 characters long, never empty. The size is drawn once, in the
            // loop's initialiser.
            for (std::size_t i = 0, size = 1 + shortLength(random) % 3; i < size; ++i)
                symbol += alphabet[letter(random)];
            SCOPED_TRACE(testing::Message() << "round " << round << ", symbol " << symbol);
            ASSERT_EQ(raw.LastLineContaining(symbol), ReferenceLastLine(text, symbol));
        }
    }
}

} // namespace kursofon
