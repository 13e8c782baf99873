/*
 * Downloads the contracts file and then the shares file into the raw data and makes the cleaned
 * report from both.
 */
#include "quotes/PollCycle.h"

#include "quotes/DataAddresses.h"
#include "quotes/DateStamp.h"
#include "quotes/DownloadText.h"
#include "quotes/QuoteReport.h"

namespace kursofon {

std::string FetchQuoteReport(RawData& rawData, const std::array<std::string, 6>& tickers) {
    FetchedSizes sizes;
    return FetchQuoteReport(rawData, tickers, sizes);
}

std::string FetchQuoteReport(RawData& rawData, const std::array<std::string, 6>& tickers,
                             FetchedSizes& sizes) {
    rawData.SetText(DownloadText(ContractsFileAddress(DateStamp())));
    sizes.contracts = rawData.Text().size();
    // Fetched into a string of its own, so a failure here leaves just the contracts body in the
    // raw data.
    const std::string shares = DownloadText(SharesFileAddress(DateStamp()));
    sizes.shares = shares.size();
    rawData.Append(shares);
    return CleanReport(BuildReport(rawData, tickers), DateStamp());
}

} // namespace kursofon
