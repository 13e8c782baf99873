#include "quotes/PollCycle.h"

#include "quotes/DataAddresses.h"
#include "quotes/DateStamp.h"
#include "quotes/DownloadText.h"
#include "quotes/QuoteReport.h"

namespace kursofon {

std::string FetchQuoteReport(RawData& rawData, const std::array<std::string, 6>& tickers) {
    rawData.SetText(DownloadText(ContractsFileAddress(DateStamp())));
    // Straight onto the end of the raw data: the cycle never holds the shares file twice. On
    // failure the raw data is the contracts file's body alone.
    rawData.ExtendWith(
        [](std::string& text) { DownloadTextInto(SharesFileAddress(DateStamp()), text); });
    return CleanReport(BuildReport(rawData, tickers), DateStamp());
}

} // namespace kursofon
