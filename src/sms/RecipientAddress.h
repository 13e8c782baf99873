#pragma once

#include <string>
#include <string_view>

namespace kursofon {

// The e-mail-to-SMS gateway of the user's mobile operator: a message to the telephone number at
// this domain reaches the telephone as a text message.
inline constexpr std::string_view SmsGatewaySuffix = "@text.plusgsm.pl";

// The three pieces of the telephone number, as the labels hold them, joined and followed by
// SmsGatewaySuffix. Nothing is checked: a short number gives a short local part.
std::string ComposeRecipientAddress(const std::string& label6, const std::string& label4,
                                    const std::string& label5);

} // namespace kursofon
