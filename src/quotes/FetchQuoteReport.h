#pragma once

#include "quotes/RawData.h"

#include <array>
#include <string>

namespace kursofon {

// The quote half of a poll cycle with fetching switched on: the day's contracts file becomes the
// raw data, the shares file is appended directly, and the result is the report: for each ticker
// in order, the last raw line that mentions it, cut to five fields, each followed by CR LF, with
// every ",1," and the day's stamp taken out. The stamp is rendered anew for each address and for
// the clean-up. An error of either fetch is thrown; the raw data then holds what it held before
// the cycle, or the contracts file's body alone when only the second fetch failed.
std::string FetchQuoteReport(RawData& rawData, const std::array<std::string, 6>& tickers);

// The sizes of the two bodies a cycle fetched, in bytes.
struct FetchedSizes {
    std::size_t contracts = 0;
    std::size_t shares = 0;
};

// FetchQuoteReport that also tells the sizes of the bodies.
std::string FetchQuoteReport(RawData& rawData, const std::array<std::string, 6>& tickers,
                             FetchedSizes& sizes);

} // namespace kursofon
