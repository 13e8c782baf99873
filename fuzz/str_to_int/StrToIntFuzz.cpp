// StrToInt against the plain reading of the integer rules: the same value, or the same error.

#include "base/Errors.h"
#include "base/StrToInt.h"

#include "FuzzCheck.h"
#include "IntegerModel.h"
#include "QuotedValueModel.h"

#include <cstddef>
#include <cstdint>
#include <string>

// The program's answer for text: its value, or its error message.
static std::string ProgramAnswer(std::string_view text) {
    try {
        return std::to_string(kursofon::StrToInt(text));
    } catch (const kursofon::EConvertError& error) {
        return error.Message();
    }
}

static std::string ModelAnswer(std::string_view text) {
    if (const auto value = model::Integer(text))
        return std::to_string(*value);
    return "'" + model::QuotedValue(text) + "' is not a valid integer value";
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    fuzzcheck::ExpectSame("StrToInt", ProgramAnswer(text), ModelAnswer(text));
    return 0;
}
