/*
 * Checks the way from raw quote lines to the finished report. BuildReport takes six slots, finds
 * the last line that contains each slot's symbol and keeps its first five fields; CleanReport then
 * deletes the constant ",1," and stamp part from the text. The two steps are tested apart and, at
 * the end, one after the other.
 */
#include "quotes/QuoteReport.h"

#include <gtest/gtest.h>

#include <vector>

namespace kursofon {
namespace {

using Tickers6 = std::array<std::string, 6>;

// KGHM has two lines, so that the later one must win. PKO also occurs inside PKOBP, but its own
// line comes later and is the one found. The CDR line has just five fields, with no comma after
// the fifth to cut at.
const std::string day = "FW20Z2620,1,20261215,090000,2400,2410,5\r\n"
                        "KGHM,1,20261215,090001,150.10,150.20,300\r\n"
                        "PKOBP,1,20261215,090002,60.00,60.10,700\r\n"
                        "KGHM,1,20261215,093000,151.00,151.10,200\r\n"
                        "PKO,1,20261215,093001,59.90,60.00,100\r\n"
                        "CDR,1,20261215,100000,300.5\r\n";

} // namespace

TEST(BuildReport, GivesOneLinePerFoundSlotInSlotOrder) {
    RawData raw;
    raw.SetText(day);
    struct Row {
        std::string name;
        Tickers6 tickers;
        std::string expected;
    };
    // The symbol is searched for in the whole line and case counts: "093000" finds the KGHM line
    // by its time field, while "kghm" finds nothing.
    const std::vector<Row> rows = {
        {"slot order, not data order",
         {"CDR", "KGHM", "FW20Z2620", "", "", ""},
         "CDR,1,20261215,100000,300.5\r\n"
         "KGHM,1,20261215,093000,151.00\r\n"
         "FW20Z2620,1,20261215,090000,2400\r\n"},
        {"empty and absent slots give nothing",
         {"", "ABC", "KGHM", "", "kghm", ""},
         "KGHM,1,20261215,093000,151.00\r\n"},
        {"a repeated symbol gives its line at each slot",
         {"PKO", "CDR", "PKO", "", "", ""},
         "PKO,1,20261215,093001,59.90\r\n"
         "CDR,1,20261215,100000,300.5\r\n"
         "PKO,1,20261215,093001,59.90\r\n"},
        {"a symbol inside a longer one",
         {"", "", "", "", "", "PKOB"},
         "PKOBP,1,20261215,090002,60.00\r\n"},
        {"a field of another line",
         {"093000", "", "", "", "", ""},
         "KGHM,1,20261215,093000,151.00\r\n"},
        {"nothing found", {"ABC", "", "", "", "", "XYZ"}, ""},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(BuildReport(raw, row.tickers), row.expected);
    }
}

TEST(BuildReport, CutsAnOverlongLineAtItsVisiblePart) {
    // The four fields and their commas take 11 characters, so the comma that ends the fifth field
    // lies past the visible part and cannot serve as the cut. What remains is the first 4,096
    // characters, and the line break comes on top of them.
    const std::string fourFields = "KGHM,1,2,3," + std::string(RawData::VisibleLineLength, '9');
    RawData raw;
    raw.SetText(fourFields + ",5,6\r\n");
    EXPECT_EQ(BuildReport(raw, {"KGHM", "", "", "", "", ""}),
              fourFields.substr(0, RawData::VisibleLineLength) + "\r\n");
}

TEST(BuildReport, NothingFromNoData) {
    EXPECT_EQ(BuildReport(RawData{}, {"A", "B", "C", "D", "E", "F"}), "");
}

TEST(CleanReport, DeletesEveryCommaOneCommaStamp) {
    struct Row {
        std::string report, stamp, expected;
    };
    // The comma before the next field stays, so the fields on both sides remain parted:
    // "KGHM,1,20261215,093000" becomes "KGHM,093000". Another stamp, or a 2 in place of the 1,
    // leaves the line as it was.
    const std::vector<Row> rows = {
        {"KGHM,1,20261215,093000,151.00\r\nPKO,1,20261215,093001,59.90\r\n", "20261215",
         "KGHM,093000,151.00\r\nPKO,093001,59.90\r\n"},
        {"KGHM,1,20261215\r\n", "20261215", "KGHM\r\n"},          // at the end of a line
        {"A,1,20261215,B,1,20261215\r\n", "20261215", "A,B\r\n"}, // twice in one line
        {"KGHM,1,20261214,0930,151\r\n", "20261215", "KGHM,1,20261214,0930,151\r\n"},
        {"KGHM,2,20261215,0930,151\r\n", "20261215", "KGHM,2,20261215,0930,151\r\n"},
        {"A,1,15.12.2026,0930\r\n", "15.12.2026", "A,0930\r\n"},
        {"A,1,20261215\r\n", "", "A20261215\r\n"}, // an empty stamp leaves ",1," as the pattern
        {"", "20261215", ""},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.report + " / " + row.stamp);
        EXPECT_EQ(CleanReport(row.report, row.stamp), row.expected);
    }
}

TEST(QuoteReport, KeepsTheLastLineCutsAndCleansIt) {
    // S stands for the day's stamp
    RawData raw;
    // The second line wins and is cut to "ABC,1,S,G4,G5"; deleting ",1,S" then leaves "ABC,G4,G5".
    raw.SetText("ABC,1,S,F4,F5,F6\r\nABC,1,S,G4,G5,G6\r\n");
    EXPECT_EQ(CleanReport(BuildReport(raw, {"ABC", "", "", "", "", ""}), "S"), "ABC,G4,G5\r\n");
}

} // namespace kursofon
