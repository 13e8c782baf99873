/*
 * Joins label6, label4 and label5 in that order, not by number, and appends the gateway suffix.
 */
#include "sms/RecipientAddress.h"

namespace kursofon {

std::string ComposeRecipientAddress(const std::string& label6, const std::string& label4,
                                    const std::string& label5) {
    return label6 + label4 + label5 + std::string(SmsGatewaySuffix);
}

} // namespace kursofon
