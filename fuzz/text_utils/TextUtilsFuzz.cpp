// SubstituteAll and FirstFiveFields against their plain left-to-right definitions. The input
// gives a pattern and a replacement (short, so that they occur) and then the source text.

#include "quotes/TextUtils.h"

#include "FuzzCheck.h"
#include "TextUtilsModel.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzedDataProvider input(data, size);
    const std::string pattern = input.ConsumeRandomLengthString(8);
    const std::string replacement = input.ConsumeRandomLengthString(8);
    const std::string source = input.ConsumeRemainingBytesAsString();

    fuzzcheck::ExpectSame("SubstituteAll", kursofon::SubstituteAll(pattern, replacement, source),
                          model::SubstituteAll(pattern, replacement, source));
    fuzzcheck::ExpectSame("FirstFiveFields", kursofon::FirstFiveFields(source),
                          model::FirstFiveFields(source));
    return 0;
}
