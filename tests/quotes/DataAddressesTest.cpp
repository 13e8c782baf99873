/*
 * Checks that both file addresses are joined from a fixed server and path, a prefix for contracts
 * or shares, the stamp and the extension.
 */
#include "quotes/DataAddresses.h"

#include <gtest/gtest.h>

#include <vector>

namespace kursofon {

TEST(DataAddresses, AreTheServerThePathTheStampAndTheExtension) {
    struct Row {
        std::string stamp, contracts, shares;
    };
    // The stamp is not checked on the way: an empty one still gives a whole address, with the
    // extension right after the underscore.
    const std::vector<Row> rows = {
        {"20261215", "http://www.parkiet.com/dane/intra/txt/KONTRAKTY_20261215.TXT",
         "http://www.parkiet.com/dane/intra/txt/AKCJE_20261215.TXT"},
        // a stamp of another format is used as it comes, separators and all
        {"15.12.2026", "http://www.parkiet.com/dane/intra/txt/KONTRAKTY_15.12.2026.TXT",
         "http://www.parkiet.com/dane/intra/txt/AKCJE_15.12.2026.TXT"},
        {"", "http://www.parkiet.com/dane/intra/txt/KONTRAKTY_.TXT",
         "http://www.parkiet.com/dane/intra/txt/AKCJE_.TXT"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.stamp);
        EXPECT_EQ(ContractsFileAddress(row.stamp), row.contracts);
        EXPECT_EQ(SharesFileAddress(row.stamp), row.shares);
    }
}

} // namespace kursofon
