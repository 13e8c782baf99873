// The message text against its plain construction: the body split into lines, the dot-stuffing,
// the headers and the Date value (from a day number, without Qt's calendar), and that a receiving
// server gets the body lines back unchanged and sees the end exactly where it is. The input gives
// an instant, a time zone, the header values and then the body text.

#include "smtp/MessageText.h"
#include "smtp/TIdMessage.h"

#include "FuzzCheck.h"
#include "MessageTextModel.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <QTimeZone>

#include <cstdint>
#include <string>
#include <vector>

namespace {

// Header values come from settings lines, which hold no line break.
std::string HeaderValue(FuzzedDataProvider& input) {
    std::string value = input.ConsumeRandomLengthString(40);
    std::erase_if(value, [](char c) { return c == '\r' || c == '\n'; });
    return value;
}

// Fixed offsets, and zones with daylight saving, odd minutes or (in their early history)
// offsets with seconds.
QTimeZone Zone(FuzzedDataProvider& input) {
    static const std::vector<QTimeZone> named = [] {
        std::vector<QTimeZone> zones;
        for (const char* name : {"Europe/Warsaw", "America/St_Johns", "Asia/Kathmandu",
                                 "Europe/Amsterdam", "Africa/Monrovia", "Pacific/Kiritimati"})
            if (QTimeZone zone(name); zone.isValid())
                zones.push_back(zone);
        return zones;
    }();
    const auto choice = input.ConsumeIntegralInRange<std::size_t>(0, named.size());
    if (choice < named.size())
        return named[choice];
    return QTimeZone(input.ConsumeIntegralInRange<int>(-14 * 3600, 14 * 3600));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzedDataProvider input(data, size);
    // 0001-01-01 to 9999-12-31, as milliseconds since 1970
    const auto instant =
        input.ConsumeIntegralInRange<std::int64_t>(-62135596800000, 253402300799999);
    const QDateTime time = QDateTime::fromMSecsSinceEpoch(instant, Zone(input));
    if (!time.isValid() || time.date().year() < 1 || time.date().year() > 9999)
        return 0;

    kursofon::TIdMessage message;
    message.From.Address = HeaderValue(input);
    message.Sender.Address = HeaderValue(input);
    message.Recipients.push_back({HeaderValue(input)});
    message.Subject = HeaderValue(input);
    const std::string bodyText = input.ConsumeRemainingBytesAsString();
    message.SetBodyText(bodyText);
    fuzzcheck::ExpectSame("TIdMessage::SetBodyText", message.Body, model::SplitLines(bodyText));

    const model::LocalTime local{time.date().toJulianDay(), time.time().msecsSinceStartOfDay(),
                                 time.offsetFromUtc()};
    fuzzcheck::ExpectSame("DateHeaderValue", kursofon::DateHeaderValue(time),
                          model::DateValue(local));

    const model::Message expected{message.From.Address, message.Recipients[0].Address,
                                  message.Sender.Address, message.Subject, message.Body};
    const std::string text = kursofon::MessageText(message, time);
    fuzzcheck::ExpectSame("MessageText", text, model::DataText(expected, local));

    std::vector<std::string> received;
    if (!model::ReceivedBody(text, received))
        fuzzcheck::Disagree("MessageText's end", fuzzcheck::Show(text), "the body, then \".\"");
    fuzzcheck::ExpectSame("the body as received", received, message.Body);
    return 0;
}
