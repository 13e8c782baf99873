#pragma once

#include <QProcess>
#include <QProcessEnvironment>
#include <QStringList>

#include <string>

namespace kursofon::test {

struct Finished {
    int exitCode = -1; // -1 when it did not exit normally
    std::string out;
    std::string err;
};

// The environment of the test without any display, so that a program that tried to open a window
// would fail.
QProcessEnvironment EnvironmentWithoutDisplay();

// Runs the built program in folder (the test's own folder when empty) to its end, at most
// 60 seconds, with input as the whole of its standard input.
Finished RunKursofon(const QStringList& arguments,
                     const QProcessEnvironment& environment = EnvironmentWithoutDisplay(),
                     const QString& folder = {}, const std::string& input = {});

} // namespace kursofon::test
