#pragma once

#include "RunKursofon.h"

#include <QProcessEnvironment>
#include <QString>

#include <string>

namespace kursofon::test {

// The environment of a run of the program as a process on a trading day: no display, proxyUrl as
// the only proxy (so the newspaper's fixed address reaches the test's data server), and the clock
// set by preloading libfaketime with fakeTime (its FAKETIME syntax), in Warsaw's time zone.
inline QProcessEnvironment TradingDayEnvironment(const std::string& proxyUrl,
                                                 const QString& fakeTime) {
    QProcessEnvironment environment = EnvironmentWithoutDisplay();
    for (const char* name : {"https_proxy", "HTTPS_PROXY", "no_proxy", "NO_PROXY", "all_proxy",
                             "ALL_PROXY", "HTTP_PROXY"})
        environment.remove(QString::fromLatin1(name));
    environment.insert("http_proxy", QString::fromStdString(proxyUrl));
    environment.insert("LD_PRELOAD", KURSOFON_LIBFAKETIME);
    environment.insert("FAKETIME", fakeTime);
    environment.insert("TZ", "Europe/Warsaw");
    // In the sanitized build AddressSanitizer's runtime wants to be the first library loaded;
    // libfaketime preloaded ahead of it does it no harm.
    const QString asanOptions = environment.value("ASAN_OPTIONS");
    environment.insert("ASAN_OPTIONS", (asanOptions.isEmpty() ? QString() : asanOptions + ':') +
                                           QStringLiteral("verify_asan_link_order=0"));
    return environment;
}

} // namespace kursofon::test
