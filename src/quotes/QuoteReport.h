#pragma once

#include "quotes/RawData.h"

#include <array>
#include <string>
#include <string_view>

namespace kursofon {

// For each slot in order, the last raw line containing its symbol, cut by FirstFiveFields and
// followed by CR LF; slots without such a line give nothing. Empty when no slot finds a line.
std::string BuildReport(const RawData& raw, const std::array<std::string, 6>& tickers);

// The report with every ",1," followed by stamp deleted.
std::string CleanReport(std::string_view report, std::string_view stamp);

} // namespace kursofon
