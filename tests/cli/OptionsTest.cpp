// The program's command line, run as a user runs it: the built program as a process, with no
// display at all, so that any attempt to open a window would fail the run.
#include "RunKursofon.h"
#include "Version.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <string>
#include <utility>
#include <vector>

namespace {

using kursofon::test::Finished;
using kursofon::test::RunKursofon;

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
        {{"--frob\x1b]0;owned\x07"}, 2, "", "kursofon: Unknown option 'frob\\x1b]0;owned\\x07'."},
        {{"--check", "\xe2\x80\xaex\x1b[2J"},
         2,
         "",
         "kursofon: Unexpected argument '\\u202ex\\x1b[2J'."},
        {{"--version", "data.dat"}, 2, "", "kursofon: Unexpected argument 'data.dat'.\nUsage:"},
        {{"--help"}, 0, "--headless", ""},
        {{"--help"}, 0, "--send-test", ""},
        {{"--check", "--send-test"},
         2,
         "",
         "kursofon: Choose only one of --headless, --check, --send-test, --set-password, "
         "--forget-password and --settings.\nUsage:"},
        {{"--set-password", "--forget-password"}, 2, "", "Choose only one"},
        {{"--help"}, 0, "--set-password", ""},
        {{"--help"}, 0, "--forget-password", ""},
        {{"--help"}, 0, "--settings", ""},
        {{"--settings", "--check"}, 2, "", "Choose only one"},
        {{"--headless", "--check"}, 2, "", "Choose only one"},
        {{"--headless", "x"}, 2, "", "kursofon: Unexpected argument 'x'."},
        {{"--send-test", "--version"}, 0, version, ""},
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

// Without a display the window cannot open: one line says so and names the modes that need none,
// instead of Qt's abort.
TEST(CommandLine, TheWindowWithoutADisplaySaysWhatWorksWithoutOne) {
    const std::string line =
        "kursofon: no graphical display (neither DISPLAY nor WAYLAND_DISPLAY is set); "
        "'kursofon --headless' runs the schedule without one, "
        "'kursofon --check' tests the set-up.\n";
    struct Row {
        std::string name;
        QStringList arguments;
        QString platform; // QT_QPA_PLATFORM, unset when empty
    };
    const std::vector<Row> rows = {
        {"no option", {}, ""},
        {"X11 asked for", {}, "xcb"},
        {"Wayland, then X11 asked for", {}, "wayland;xcb"},
        {"X11 asked for on the command line", {"-platform", "xcb"}, ""},
        {"X11 asked for with an option", {"-platform", "xcb:nomitshm"}, "offscreen"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        QProcessEnvironment environment = kursofon::test::EnvironmentWithoutDisplay();
        if (!row.platform.isEmpty())
            environment.insert("QT_QPA_PLATFORM", row.platform);
        const Finished run = RunKursofon(row.arguments, environment);
        EXPECT_EQ(run.exitCode, 1);
        EXPECT_EQ(run.out, "");
        EXPECT_EQ(run.err, line);
    }
}

// A display that is named but cannot be opened: the same kind of one line, naming what was tried,
// instead of Qt's abort.
TEST(CommandLine, AWindowWhoseDisplayFailsSaysSoInOneLine) {
    struct Row {
        std::string name;
        QStringList arguments;
        std::vector<std::pair<QString, QString>> environment;
        std::string names; // the display the line names
    };
    // No X server answers on display 999 of this machine (nor, in the test's folder, a Wayland
    // socket of that name). A Wayland session always has its runtime folder, without which
    // libwayland complains on its own line.
    const QTemporaryDir runtimeFolder;
    const QString runtime = runtimeFolder.path();
    const std::vector<Row> rows = {
        {"DISPLAY with no server", {}, {{"DISPLAY", ":999"}}, "DISPLAY=:999"},
        {"X11 asked for", {}, {{"DISPLAY", ":999"}, {"QT_QPA_PLATFORM", "xcb"}}, "DISPLAY=:999"},
        {"-display with no server", {"-display", ":999"}, {}, ":999"},
        {"a Wayland socket that does not answer",
         {},
         {{"WAYLAND_DISPLAY", "kursofon-test-none"},
          {"QT_QPA_PLATFORM", "wayland"},
          {"XDG_RUNTIME_DIR", runtime}},
         "WAYLAND_DISPLAY=kursofon-test-none"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        QProcessEnvironment environment = kursofon::test::EnvironmentWithoutDisplay();
        for (const auto& [name, value] : row.environment)
            environment.insert(name, value);
        const Finished run = RunKursofon(row.arguments, environment);
        EXPECT_EQ(run.exitCode, 1);
        EXPECT_EQ(run.out, "");
        ASSERT_FALSE(run.err.empty());
        EXPECT_EQ(run.err.find('\n'), run.err.size() - 1) << run.err;
        EXPECT_EQ(run.err.rfind("kursofon: cannot open the graphical display (", 0), 0u) << run.err;
        EXPECT_NE(run.err.find(row.names), std::string::npos) << run.err;
        EXPECT_NE(run.err.find("'kursofon --headless' runs the schedule without one, "
                               "'kursofon --check' tests the set-up."),
                  std::string::npos)
            << run.err;
    }
}

// Qt wraps each option's text to 79 columns itself: a line of it ends early only where its next
// word would not fit, never at a break written into the text.
TEST(CommandLine, HelpFitsEightyColumnsWrappedOnlyWhereFull) {
    constexpr std::size_t width = 79;
    const Finished run = RunKursofon({"--help"});
    ASSERT_EQ(run.exitCode, 0);
    std::vector<std::string> lines;
    for (std::size_t at = 0; at < run.out.size();) {
        const std::size_t end = run.out.find('\n', at);
        lines.push_back(run.out.substr(at, end - at));
        at = end == std::string::npos ? run.out.size() : end + 1;
    }
    ASSERT_GT(lines.size(), 8u);
    EXPECT_EQ(lines[0].rfind("Usage: ", 0), 0u);
    // The usage line names the program as started, here with its whole build path.
    for (std::size_t i = 1; i < lines.size(); ++i) {
        SCOPED_TRACE(lines[i]);
        EXPECT_LE(lines[i].size(), width);
    }
    std::size_t continued = 0;
    for (std::size_t i = 1; i + 1 < lines.size(); ++i) {
        const std::string& next = lines[i + 1];
        const std::size_t word = next.find_first_not_of(' ');
        if (word < 3 || word == std::string::npos || lines[i].find_first_not_of(' ') > word)
            continue; // not the continuation of an option's text
        ++continued;
        SCOPED_TRACE(lines[i] + "|" + next);
        const std::size_t wordLength = next.find(' ', word) == std::string::npos
                                           ? next.size() - word
                                           : next.find(' ', word) - word;
        EXPECT_GT(lines[i].size() + 1 + wordLength, width);
    }
    EXPECT_GT(continued, 0u);
}

// The command line says the same in every locale, and nothing of Qt's own: where the locale's
// character set is not UTF-8 (C or POSIX, as a service, a container or cron has it) the program
// chooses UTF-8 characters itself, so that Qt has nothing to complain about on standard error.
// Each run's locale is set in full, so the test's own locale does not count.
TEST(CommandLine, SaysTheSameInEveryLocale) {
    const QTemporaryDir emptyFolder; // no data.dat: --check fails with its own message
    ASSERT_TRUE(emptyFolder.isValid());
    struct Command {
        QStringList arguments;
        bool quiet; // nothing on standard error
    };
    const std::vector<Command> commands = {
        {{"--help"}, true}, {{"--version"}, true}, {{"--check"}, false}, {{"--frobnicate"}, false}};
    // Under a locale: LC_ALL, LC_CTYPE and LANG as the row sets them, no other locale variable.
    const auto runUnder = [&](const QStringList& arguments,
                              const std::vector<std::pair<QString, QString>>& locale) {
        QProcessEnvironment environment = kursofon::test::EnvironmentWithoutDisplay();
        for (const QString& name : environment.keys())
            if (name.startsWith(QLatin1String("LC_")) || name == QLatin1String("LANG") ||
                name == QLatin1String("LANGUAGE"))
                environment.remove(name);
        for (const auto& [name, value] : locale)
            environment.insert(name, value);
        return RunKursofon(arguments, environment, emptyFolder.path());
    };
    const std::vector<std::vector<std::pair<QString, QString>>> locales = {
        {{"LC_ALL", "C"}},
        {{"LC_ALL", "POSIX"}},
        {{"LANG", "C"}},
        {},
        {{"LANG", "C.UTF-8"}, {"LC_CTYPE", "C"}},
        {{"LC_ALL", "C"}, {"LC_TIME", "C.UTF-8"}},
    };
    for (const auto& [arguments, quiet] : commands) {
        const Finished expected = runUnder(arguments, {{"LC_ALL", "C.UTF-8"}});
        ASSERT_NE(expected.exitCode, -1);
        if (quiet) {
            EXPECT_EQ(expected.err, "") << arguments.join(' ').toStdString();
        }
        for (const auto& locale : locales) {
            std::string name = "no locale variable";
            for (std::size_t i = 0; i < locale.size(); ++i)
                name = (i ? name + " " : std::string()) + locale[i].first.toStdString() + "=" +
                       locale[i].second.toStdString();
            SCOPED_TRACE(arguments.join(' ').toStdString() + " under " + name);
            const Finished run = runUnder(arguments, locale);
            EXPECT_EQ(run.exitCode, expected.exitCode);
            EXPECT_EQ(run.out, expected.out);
            EXPECT_EQ(run.err, expected.err);
        }
    }
}

} // namespace
