/*
 * Joins the fixed server, one common path, a prefix for the kind of file and the stamp: for a
 * stamp X the shares address ends in AKCJE_X.TXT.
 */
#include "quotes/DataAddresses.h"

namespace kursofon {
namespace {

std::string DataFileAddress(std::string_view prefix, std::string_view stamp) {
    std::string address(DataServer);
    address.append("/dane/intra/txt/").append(prefix).append(stamp).append(".TXT");
    return address;
}

} // namespace

std::string ContractsFileAddress(std::string_view stamp) {
    return DataFileAddress("KONTRAKTY_", stamp);
}

std::string SharesFileAddress(std::string_view stamp) {
    return DataFileAddress("AKCJE_", stamp);
}

} // namespace kursofon
