#include "quotes/PollCycle.h"

#include "quotes/DataAddresses.h"
#include "quotes/DateStamp.h"
#include "quotes/DownloadText.h"
#include "quotes/QuoteReport.h"

namespace kursofon {

std::string FetchQuoteReport(RawData& rawData, const std::array<std::string, 6>& tickers) {
    rawData.SetText(DownloadText(ContractsFileAddress(DateStamp())));
    rawData.Append(DownloadText(SharesFileAddress(DateStamp())));
    return CleanReport(BuildReport(rawData, tickers), DateStamp());
}

} // namespace kursofon
