#include "quotes/FetchQuoteReport.h"

#include "quotes/DataAddresses.h"
#include "quotes/DateStamp.h"
#include "quotes/QuoteReport.h"
#include "web/DownloadText.h"

namespace kursofon {

std::string FetchQuoteReport(RawData& rawData, const std::array<std::string, 6>& tickers) {
    FetchedSizes sizes;
    return FetchQuoteReport(rawData, tickers, sizes);
}

std::string FetchQuoteReport(RawData& rawData, const std::array<std::string, 6>& tickers,
                             FetchedSizes& sizes) {
    rawData.SetText(DownloadText(ContractsFileAddress(DateStamp())));
    sizes.contracts = rawData.Text().size();
    // Straight onto the end of the raw data: the cycle never holds the shares file twice. On
    // failure the raw data is the contracts file's body alone.
    rawData.ExtendWith(
        [](std::string& text) { DownloadTextInto(SharesFileAddress(DateStamp()), text); });
    sizes.shares = rawData.Text().size() - sizes.contracts;
    return CleanReport(BuildReport(rawData, tickers), DateStamp());
}

} // namespace kursofon
