/*
 * Checks what FormCreate makes of data.dat: the labels, the program-wide settings, the timer's
 * period and the message of an error that leaves it. Most tests build a file from GoodValues with
 * SettingsText, write it to the working folder, run RunFormCreate on a new form and compare
 * StateOf's snapshot with an expected WindowState. The settings are globals that outlive a form,
 * so they are emptied around each test and before each row that compares whole states. The last
 * test goes through Dispatch instead, to see the error reach the box and the program carry on.
 */
#include "window/TForm1.h"

#include "ErrorBoxRecorder.h"
#include "base/Errors.h"
#include "base/QuotedValue.h"
#include "base/Settings.h"
#include "base/SettingsFile.h"
#include "support/CycleEnd.h"
#include "support/TempDir.h"
#include "window/Dispatch.h"

#include <QElapsedTimer>

#include <gtest/gtest.h>

#include <array>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kursofon {
namespace {

using test::ErrorBoxRecorder;
using test::TempDir;

void ClearSettings() {
    MailAddress.clear();
    SmtpServer.clear();
    SmtpUser.clear();
    SmtpPassword.Clear();
    Tickers = {};
}

// A settings file of count lines: the given values on their lines, a note on every other one.
std::string SettingsText(const std::map<int, std::string>& values, int count = 27,
                         const std::string& lineEnd = "\r\n") {
    std::string text;
    for (int line = 1; line <= count; ++line) {
        const auto value = values.find(line);
        text += value != values.end() ? value->second : "note " + std::to_string(line);
        if (line < count)
            text += lineEnd;
    }
    return text;
}

const std::map<int, std::string> GoodValues = {
    {4, "+48601234567"},
    {7, "3600000"},
    {10, "jan@example.pl"},
    {13, "smtp.example.pl "},
    {16, "jan.kowalski"},
    {19, "s3cret"},
    {22, "FW20"},
    {23, "KGHM"},
    {24, "PKNORLEN"},
    {25, "PKOBP"},
    {26, "PZU"},
    {27, "WIG20"},
};

// Each test runs in its own empty working folder with the program-wide settings empty.
class FormCreateTest : public testing::Test {
protected:
    // The old folder is saved before the body changes to the new one.
    FormCreateTest() : saved_(std::filesystem::current_path()) {
        std::filesystem::current_path(dir_.Path());
        ClearSettings();
    }
    ~FormCreateTest() override {
        // Leaves the test's folder before dir_ is destroyed, which happens only after this body
        // has run.
        std::filesystem::current_path(saved_);
        ClearSettings();
    }

    void WriteSettings(const std::string& bytes) const { dir_.Write("data.dat", bytes); }

    // Runs FormCreate and returns the message of the error that left it, empty when none did.
    static std::string RunFormCreate(TForm1& form) {
        // Only the program's own Exception and types derived from it become a message; any other
        // exception goes on to fail the test.
        try {
            form.FormCreate();
        } catch (const Exception& error) {
            return error.Message();
        }
        return {};
    }

    TempDir dir_;

private:
    std::filesystem::path saved_;
};

// Everything FormCreate may change, gathered in one value so that a single comparison also catches
// a field that should have stayed as it was.
struct WindowState {
    std::array<std::string, 7> labels; // Label6, Label4, Label5, Label3, Label14, Label10, Label11
    std::array<std::string, 4> settings; // MailAddress, SmtpServer, SmtpUser, SmtpPassword
    std::array<std::string, 6> tickers;
    int period;

    bool operator==(const WindowState&) const = default;
};

std::ostream& operator<<(std::ostream& out, const WindowState& state) {
    for (const auto& text : state.labels)
        out << '[' << text << ']';
    out << " settings";
    // Stops one short of the end: the last setting is the password, of which only the length is
    // printed below.
    for (std::size_t i = 0; i + 1 < state.settings.size(); ++i)
        out << '[' << state.settings[i] << ']';
    out << "[password of " << state.settings.back().size() << " bytes]"; // never printed
    out << " tickers";
    for (const auto& text : state.tickers)
        out << '[' << text << ']';
    return out << " period " << state.period;
}

// Copies the texts, so the snapshot stays as it is when the globals are cleared for the next row.
WindowState StateOf(const TForm1& form) {
    return {{form.Label6->Caption(), form.Label4->Caption(), form.Label5->Caption(),
             form.Label3->Caption(), form.Label14->Caption(), form.Label10->Caption(),
             form.Label11->Caption()},
            {MailAddress, SmtpServer, SmtpUser, std::string(SmtpPassword.View())},
            Tickers,
            form.Timer1->interval()};
}

// A form as constructed, before any file is read: design captions, empty settings and tickers, and
// a period of ten minutes.
const WindowState DesignState = {
    {"aaa", "xxx", "yyyyyy", "Label3", "Label14", "Label10", "Label11"}, {}, {}, 600000};

// The telephone is cut into 3, 3 and 6 characters, and 3600000 ms / 60000 gives the 60 minutes in
// the caption.
const WindowState GoodState = {{"+48", "601", "234567", "3600000 ms (60 min)", "jan@example.pl",
                                "smtp.example.pl ", "jan.kowalski"},
                               {"jan@example.pl", "smtp.example.pl ", "jan.kowalski", "s3cret"},
                               {"FW20", "KGHM", "PKNORLEN", "PKOBP", "PZU", "WIG20"},
                               3600000};

// Takes the state by value, so the shared constants passed in stay unchanged.
WindowState WithPieces(WindowState state, std::string first, std::string second,
                       std::string third) {
    state.labels[0] = std::move(first);
    state.labels[1] = std::move(second);
    state.labels[2] = std::move(third);
    return state;
}

struct FileRow {
    std::string name;
    std::optional<std::string> file; // none: no data.dat at all
    WindowState state;
    std::string error;
};

TEST_F(FormCreateTest, LeavesTheStateTheFileGives) {
    auto nineteenLines = GoodState;
    nineteenLines.tickers = {};
    auto stoppedInLine22 = GoodState;
    stoppedInLine22.tickers = {"FW", "", "", "", "", ""};
    auto withCtrlZ = GoodValues;
    // The literal is split because a hex escape takes every hex digit after it: "\x1A20" would be
    // read as one character.
    withCtrlZ[22] = "FW\x1A"
                    "20";
    auto longTelephone = GoodValues;
    // Only 12 characters have a place in the labels: "123", "456" and "789012" are shown and the
    // final "345" is dropped.
    longTelephone[4] = "123456789012345";
    auto shortTelephone = GoodValues;
    // Too short for three pieces: "123", then "45", then an empty third label.
    shortTelephone[4] = "12345";
    auto wordsOnLine7 = GoodValues;
    wordsOnLine7[7] = "ten minutes";
    auto megabyteOnLine7 = GoodValues;
    // Not a number because of the final x. The message must quote only the first QuotedValueLimit
    // characters, followed by dots.
    megabyteOnLine7[7] = std::string(1 << 20, '7') + "x";
    auto trailingSpace = GoodValues;
    trailingSpace[7] = "600000 ";
    auto afterLine27 = SettingsText(GoodValues) + "\r\n$$$ anything\r\n\x1A";

    const std::vector<FileRow> rows = {
        {"good file, CR LF", SettingsText(GoodValues), GoodState, ""},
        {"good file, LF", SettingsText(GoodValues, 27, "\n"), GoodState, ""},
        {"good file, CR", SettingsText(GoodValues, 27, "\r"), GoodState, ""},
        {"lines after 27 ignored", afterLine27, GoodState, ""},
        {"exactly 19 lines", SettingsText(GoodValues, 19), nineteenLines, ""},
        {"Ctrl-Z inside line 22", SettingsText(withCtrlZ), stoppedInLine22, ""},
        {"15-character telephone", SettingsText(longTelephone),
         WithPieces(GoodState, "123", "456", "789012"), ""},
        {"no file", std::nullopt, DesignState, "File not found"},
        {"words on line 7", SettingsText(wordsOnLine7),
         WithPieces(DesignState, "+48", "601", "234567"),
         "'ten minutes' is not a valid integer value"},
        {"trailing space on line 7", SettingsText(trailingSpace),
         WithPieces(DesignState, "+48", "601", "234567"), "'600000 ' is not a valid integer value"},
        {"a megabyte on line 7", SettingsText(megabyteOnLine7),
         WithPieces(DesignState, "+48", "601", "234567"),
         "'" + std::string(QuotedValueLimit, '7') + "...' is not a valid integer value"},
        {"five lines", SettingsText(shortTelephone, 5), WithPieces(DesignState, "123", "45", ""),
         "'' is not a valid integer value"},
        {"empty file", "", WithPieces(DesignState, "", "", ""), "'' is not a valid integer value"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        ClearSettings();
        // Without this the "no file" row would read the file left by the row before it.
        std::filesystem::remove(SettingsFileName);
        if (row.file)
            WriteSettings(*row.file);
        TForm1 form;
        EXPECT_EQ(RunFormCreate(form), row.error);
        EXPECT_EQ(StateOf(form), row.state);
    }
}

TEST_F(FormCreateTest, SampleFileReadsWithoutError) {
    std::filesystem::copy_file(KURSOFON_SAMPLE_SETTINGS, SettingsFileName);
    TForm1 form;
    EXPECT_EQ(RunFormCreate(form), "");
    EXPECT_EQ(form.Label3->Caption(), "600000 ms (10 min)");
    // The three pieces joined give back the whole number, as its 12 characters just fill them.
    EXPECT_EQ(form.Label6->Caption() + form.Label4->Caption() + form.Label5->Caption(),
              "+48601234567");
    EXPECT_EQ(SmtpServer, "smtp.example.pl");
    EXPECT_EQ(Tickers[5], "WIG20");
}

// Anything but a regular file is refused at once, by the file table's row for any other failure
// to open it: a folder, and a FIFO with a writer, which would otherwise hold the start.
TEST_F(FormCreateTest, UnreadableFileSetsNothing) {
    struct Row {
        std::string name;
        std::function<void()> make;
        int code;
    };
    // The code is the errno value expected in the message, EISDIR for the folder and EINVAL for
    // the FIFO.
    const std::vector<Row> rows = {
        {"a folder", [] { std::filesystem::create_directory(SettingsFileName); }, EISDIR},
        {"a FIFO with a writer", [] { ASSERT_EQ(mkfifo(SettingsFileName, 0600), 0); }, EINVAL},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        std::filesystem::remove_all(SettingsFileName);
        row.make();
        // On Linux, opening a FIFO for reading and writing succeeds at once and keeps a writer
        // present, so a plain read would wait for data. For the folder this open fails and writer
        // is -1.
        const int writer = open(SettingsFileName, O_RDWR | O_CLOEXEC | O_NONBLOCK);
        TForm1 form;
        EXPECT_EQ(RunFormCreate(form), "I/O error " + std::to_string(row.code));
        EXPECT_EQ(StateOf(form), DesignState);
        if (writer >= 0)
            close(writer);
    }
    std::filesystem::remove_all(SettingsFileName);
}

TEST_F(FormCreateTest, PasswordIsShownNowhere) {
    WriteSettings(SettingsText(GoodValues));
    TForm1 form;
    ASSERT_EQ(RunFormCreate(form), "");
    // findChildren searches the whole tree, so labels inside the telephone group are checked too.
    for (const TLabel* label : form.findChildren<TLabel*>())
        EXPECT_EQ(label->text().indexOf("s3cret"), -1) << label->text().toStdString();
    EXPECT_EQ(form.RichEdit1->Text(), "");
}

struct PeriodRow {
    std::string line7;
    std::string label3;
    int period;
};

TEST_F(FormCreateTest, IntervalCaptionAndPeriodNeverBelowTenMinutes) {
    const std::vector<PeriodRow> rows = {
        {"600000", "600000 ms (10 min)", 600000},
        {" 600000", " 600000 ms (10 min)", 600000},
        {"599999", "599999 ms (9 min)", 600000},
        {"300000", "300000 ms (5 min)", 600000},
        {"0", "0 ms (0 min)", 600000},
        {"-120000", "-120000 ms (-2 min)", 600000},
        {"-59999", "-59999 ms (0 min)", 600000},
        {"-2147483648", "-2147483648 ms (-35791 min)", 600000},
        {"$927C0", "$927C0 ms (10 min)", 600000},
        {"0x927C0", "0x927C0 ms (10 min)", 600000},
        {"$FFFFFFFF", "$FFFFFFFF ms (0 min)", 600000},
        {"600001", "600001 ms (10 min)", 600001},
        {"3600000", "3600000 ms (60 min)", 3600000},
        {"2147483647", "2147483647 ms (35791 min)", 2147483647},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.line7);
        auto values = GoodValues;
        values[7] = row.line7;
        WriteSettings(SettingsText(values));
        TForm1 form;
        ASSERT_EQ(RunFormCreate(form), "");
        EXPECT_EQ(form.Label3->Caption(), row.label3);
        EXPECT_EQ(form.Timer1->interval(), row.period);
        EXPECT_TRUE(form.Timer1->isActive());
    }
}

// Lets a running timer count down by a few milliseconds (no event loop needed for that).
void LetTimerRun(const QTimer& timer, int milliseconds) {
    // The timer must be active with at least this many milliseconds left. Otherwise remainingTime,
    // which stays at -1 or 0, never falls to the limit and the loop does not end.
    const int start = timer.remainingTime();
    while (timer.remainingTime() > start - milliseconds) {
    }
}

TEST_F(FormCreateTest, TimerRestartsOnlyWhenThePeriodChanges) {
    // "100" is raised to 600000, the period the form already has, so it must not restart the
    // countdown either.
    const std::vector<std::pair<std::string, bool>> rows = {
        {"600000", false}, {"100", false}, {"600001", true}, {"3600000", true}};
    for (const auto& [line7, restarted] : rows) {
        SCOPED_TRACE(line7);
        auto values = GoodValues;
        values[7] = line7;
        WriteSettings(SettingsText(values));
        TForm1 form;
        LetTimerRun(*form.Timer1, 20);
        ASSERT_EQ(RunFormCreate(form), "");
        const int remaining = form.Timer1->remainingTime();
        // The 20 ms already run tell the cases apart. For 600001 a restarted timer has more than
        // 599981 ms left, while one left alone at 600000 has at most 599980.
        if (restarted)
            EXPECT_GT(remaining, form.Timer1->interval() - 20);
        else
            EXPECT_LE(remaining, 600000 - 20);
    }
}

TEST_F(FormCreateTest, ErrorShownInTheBoxAndTheProgramGoesOn) {
    ErrorBoxRecorder recorder;
    TForm1 form;
    // Dispatch returns only once the box is closed, which the recorder does by pressing OK from
    // inside the box's event loop.
    Dispatch([&] { form.FormCreate(); });
    ASSERT_EQ(recorder.Boxes().size(), 1u);
    EXPECT_EQ(recorder.Boxes()[0].text, "File not found.");
    EXPECT_EQ(recorder.Boxes()[0].title, "Kursofon");
    EXPECT_EQ(StateOf(form), DesignState);

    form.show();
    form.CheckBox1->setChecked(false); // a cycle that fetches nothing and sends nothing
    form.Button1->click();
    test::WaitForCycleEnd(form);
    // Still the one box from the missing file: the cycle has added none.
    EXPECT_EQ(recorder.Boxes().size(), 1u);
    EXPECT_TRUE(form.isVisible());
    EXPECT_TRUE(form.Timer1->isActive());
}

} // namespace
} // namespace kursofon
