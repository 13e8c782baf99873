#pragma once

#include <string>
#include <string_view>

namespace kursofon {

// The newspaper's web server that publishes the day's intraday files; fixed, not a setting.
inline constexpr std::string_view DataServer = "http://www.parkiet.com";

// The addresses of the day's two files, named by the date stamp. Nothing is escaped or checked.
std::string ContractsFileAddress(std::string_view stamp);
std::string SharesFileAddress(std::string_view stamp);

} // namespace kursofon
