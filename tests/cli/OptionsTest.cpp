// The program's command line, run as a user runs it: the built program as a process, with no
// display at all, so that any attempt to open a window would fail the run.
#include <QProcess>
#include <QProcessEnvironment>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

struct Finished {
    int exitCode = -1;
    std::string out;
    std::string err;
};

Finished RunKursofon(const QStringList& arguments) {
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
        environment.remove(QString::fromLatin1(name));
    process.setProcessEnvironment(environment);
    process.start(QStringLiteral(KURSOFON_PROGRAM), arguments);
    if (!process.waitForFinished(30000)) {
        process.kill();
        process.waitForFinished();
    }
    return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1,
            process.readAllStandardOutput().toStdString(),
            process.readAllStandardError().toStdString()};
}

TEST(CommandLine, InformationOptionsNeedNoDisplay) {
    struct Row {
        QStringList arguments;
        int exitCode;
        std::string outContains; // empty: standard output stays empty
        std::string errContains; // empty: standard error stays empty
    };
    const std::string version = std::string("Kursofon ") + KURSOFON_VERSION + "\n";
    const std::vector<Row> rows = {
        {{"--help"}, 0, "Usage:", ""},
        {{"-h"}, 0, "--version", ""},
        {{"--version"}, 0, version, ""},
        {{"-v"}, 0, version, ""},
        // Qt's own options are let through to Qt.
        {{"-platform", "offscreen", "--version"}, 0, version, ""},
        {{"-style", "fusion", "--help"}, 0, "Usage:", ""},
        {{"--frobnicate"}, 2, "", "kursofon: Unknown option 'frobnicate'.\nUsage:"},
        {{"--version", "data.dat"}, 2, "", "kursofon: Unexpected argument 'data.dat'.\nUsage:"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.arguments.join(' ').toStdString());
        const Finished run = RunKursofon(row.arguments);
        EXPECT_EQ(run.exitCode, row.exitCode);
        if (row.outContains.empty())
            EXPECT_EQ(run.out, "");
        else
            EXPECT_NE(run.out.find(row.outContains), std::string::npos) << run.out;
        if (row.errContains.empty())
            EXPECT_EQ(run.err, "");
        else
            EXPECT_NE(run.err.find(row.errContains), std::string::npos) << run.err;
    }
}

} // namespace
