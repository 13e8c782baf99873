/*
 * Picks each ticker's last raw line for the report and then strips the stamped marks from it.
 */
#include "quotes/QuoteReport.h"

#include "quotes/TextUtils.h"

namespace kursofon {

std::string BuildReport(const RawData& raw, const std::array<std::string, 6>& tickers) {
    std::string report;
    for (const std::string& symbol : tickers) {
        const std::string_view kept = raw.LastLineContaining(symbol);
        if (!kept.empty())
            report.append(FirstFiveFields(kept)).append("\r\n");
    }
    return report;
}

std::string CleanReport(std::string_view report, std::string_view stamp) {
    // The stamp is part of the pattern, so ",1," before other text stays.
    std::string pattern = ",1,";
    pattern.append(stamp);
    return SubstituteAll(pattern, "", report);
}

} // namespace kursofon
