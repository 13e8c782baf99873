// The settings dialog on Qt's offscreen platform, in a folder of its own: what it writes, the
// program's reader reads back exactly, and every line the reader does not use stays as it was.
#include "window/SettingsDialog.h"

#include "base/Clock.h"
#include "base/SettingsReader.h"
#include "support/ScopedEnvironment.h"
#include "support/ScriptedSmtpServer.h"
#include "support/TempDir.h"
#include "support/TradingDayServer.h"
#include "window/TForm1.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QDeadlineTimer>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTimeZone>
#include <QTimer>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace kursofon {
namespace {

using test::TempDir;

// Binary mode keeps CR LF as two bytes on every platform. A file that cannot be opened gives an
// empty string.
std::string ReadBytes(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Splits at CR LF only and leaves the ends out; empty lines are kept, and text after the last CR
// LF is dropped. "a\r\n\r\nb" gives "a" and "".
std::vector<std::string> CrLfLines(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t at = 0;
    for (std::size_t end; (end = text.find("\r\n", at)) != std::string::npos; at = end + 2)
        lines.push_back(text.substr(at, end - at));
    return lines;
}

// A settings file of 27 lines, each unused line saying which it is, no password on line 19, and a
// note after them.
std::string ExistingFile(const std::string& interval) {
    std::string text;
    for (int line = 1; line <= 27; ++line)
        text += (line == 7 ? interval : line == 19 ? "" : "line " + std::to_string(line)) + "\r\n";
    return text + "my notes\r\n";
}

// Runs the dialog's event loop until it has closed or said why it did not (a minute at most).
void SaveAndWait(SettingsDialog& dialog) {
    dialog.show();
    // accept() may return before the save is finished, so the outcome is awaited below.
    dialog.accept();
    const QDeadlineTimer deadline(60'000);
    // Ends when the dialog has closed, when its status no longer begins with "Zapis", or at the
    // deadline. The caller tells these apart by isVisible() and the status text.
    while (dialog.isVisible() && dialog.Status->text().startsWith(QStringLiteral("Zapis")) &&
           !deadline.hasExpired())
        QApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 50);
}

// Gives each test a folder of its own as the current directory, so the relative name "data.dat"
// means a file in there, for the tests as for the code they run.
class SettingsDialogTest : public testing::Test {
protected:
    void SetUp() override {
        before_ = QDir::currentPath();
        QDir::setCurrent(QString::fromStdString(folder_.Path().string()));
    }
    // Runs before folder_ is destroyed, so the process has already left the folder by then. The
    // current directory is shared by the whole process and would otherwise carry over into other
    // tests.
    void TearDown() override { QDir::setCurrent(before_); }

    TempDir folder_;
    QString before_;
};

TEST_F(SettingsDialogTest, WhatIsEnteredIsReadBackExactlyAndOtherLinesStay) {
    struct Row {
        std::string name;
        std::string line7; // in the file before
        QString telephone, mail, server, user, password, symbol;
        int minutes;          // 0: untouched
        std::string interval; // line 7 as the reader reads it back
    };
    const QString longText = QString(3000, QLatin1Char('x'));
    const std::vector<Row> rows = {
        {"spaces at either end", "600000", " +48601234567", " a@b.pl ", "smtp.b.pl ", " user",
         " pass word ", " FW20 ", 0, "600000"},
        {"empty fields", "600000", "", "", "", "", "", "", 0, "600000"},
        {"a long value", "600000", "+48601234567", longText, longText, longText, longText, longText,
         60, "3600000"},
        {"$927C0 left untouched", "$927C0", "+48601234567", "a@b.pl", "s", "u", "p", "KGHM", 0,
         "$927C0"},
        {"a telephone number of 15 characters", "600000", "+48601234567890", "a@b.pl", "s:465", "u",
         "p", "KGHM", 5, "300000"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const std::string existing = ExistingFile(row.line7);
        folder_.Write("data.dat", existing);
        SettingsDialog dialog;
        dialog.Telephone->setText(row.telephone);
        if (row.minutes)
            dialog.IntervalMinutes->setValue(row.minutes);
        dialog.MailAddress->setText(row.mail);
        dialog.SmtpServer->setText(row.server);
        dialog.SmtpUser->setText(row.user);
        dialog.Password->setText(row.password);
        dialog.PasswordInFile->setChecked(true); // this test has no secret store
        // All the symbol fields get the same value, so one comparison serves every ticker read
        // back.
        for (QLineEdit* symbol : dialog.Symbols)
            symbol->setText(row.symbol);
        SaveAndWait(dialog);
        // If the save was refused or ran out of time the dialog is still open, and its status goes
        // into the failure message.
        ASSERT_FALSE(dialog.isVisible()) << dialog.Status->text().toStdString();

        SettingsRead read;
        ReadSettingsFile(read);
        const std::string telephone = row.telephone.toStdString();
        // Cuts the number as the reader should, into 3, 3 and up to 6 characters:
        // "+48601234567890" gives "+48", "601" and "234567", and the rest is not read. substr
        // throws when it starts beyond the end, hence the test for short and empty numbers.
        const auto piece = [&](std::size_t first, std::size_t count) {
            return first > telephone.size() ? std::string() : telephone.substr(first, count);
        };
        EXPECT_EQ(read.telephonePieces,
                  (std::array<std::string, 3>{piece(0, 3), piece(3, 3), piece(6, 6)}));
        EXPECT_EQ(read.intervalText, row.interval);
        EXPECT_EQ(read.mailAddress, row.mail.toStdString());
        EXPECT_EQ(read.smtpServer, row.server.toStdString());
        EXPECT_EQ(read.smtpUser, row.user.toStdString());
        ASSERT_TRUE(read.smtpPassword);
        // Written as a condition, not with EXPECT_EQ, so a failure prints the expression and not
        // the password.
        EXPECT_TRUE(*read.smtpPassword == row.password.toStdString());
        for (const std::string& ticker : read.tickers)
            EXPECT_EQ(ticker, row.symbol.toStdString());

        // Every other line as it was, the note after line 27 too.
        const std::vector<std::string> before = CrLfLines(existing);
        const std::vector<std::string> after = CrLfLines(ReadBytes("data.dat"));
        ASSERT_EQ(after.size(), before.size());
        // Lines are counted from 1, as in the file, and the vectors from 0. There are 28 entries:
        // the 27 lines and the note.
        for (std::size_t n = 1; n <= before.size(); ++n) {
            const bool used = n == 4 || n == 7 || n == 10 || n == 13 || n == 16 || n == 19 ||
                              (n >= 22 && n <= 27);
            if (!used) {
                EXPECT_EQ(after[n - 1], before[n - 1]) << "line " << n;
            }
        }
    }
}

TEST_F(SettingsDialogTest, WithoutASecretStoreTheDialogSaysSoAndOffersLine19) {
    folder_.Write("data.dat", ExistingFile("600000"));
    test::ScopedEnvironment environment;
    // Points the session bus at a socket that does not exist, so that a secret store reached over
    // it cannot answer. It is set before the dialog is built.
    environment.Set("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/bus");
    SettingsDialog dialog;
    // The dialog has not been shown yet, so isVisible() would be false in any case; isVisibleTo()
    // tells whether the box would appear along with the dialog.
    EXPECT_FALSE(dialog.PasswordInFile->isVisibleTo(&dialog)); // line 19 holds none
    dialog.SmtpServer->setText(QStringLiteral("smtp.example.pl"));
    dialog.Password->setText(QStringLiteral("new secret"));
    SaveAndWait(dialog);
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_TRUE(dialog.Status->text().startsWith(QStringLiteral("Magazyn haseł nie przyjął")))
        << dialog.Status->text().toStdString();
    EXPECT_TRUE(dialog.PasswordInFile->isVisibleTo(&dialog));
    EXPECT_EQ(ReadBytes("data.dat"), ExistingFile("600000")); // nothing written

    // The second try uses the same dialog, with the server and password still in their fields;
    // ticking the box is the one thing that changes.
    dialog.PasswordInFile->setChecked(true);
    SaveAndWait(dialog);
    EXPECT_FALSE(dialog.isVisible());
    SettingsRead read;
    ReadSettingsFile(read);
    EXPECT_TRUE(*read.smtpPassword == "new secret");
}

TEST_F(SettingsDialogTest, AFieldSaysWhatIsWrongWithItsValue) {
    SettingsDialog dialog;
    // Reads the hint as a screen reader would get it. The hints must follow setText() at once,
    // since this test neither shows the dialog nor runs an event loop.
    const auto hintOf = [](QWidget* field) { return field->accessibleDescription(); };
    dialog.Telephone->setText(QStringLiteral("+4860123"));
    EXPECT_TRUE(hintOf(dialog.Telephone).startsWith(QStringLiteral("Numer ma 8 znaków")));
    dialog.Telephone->setText(QStringLiteral("+48601234567"));
    EXPECT_EQ(hintOf(dialog.Telephone),
              QStringLiteral("Wiadomości trafią na adres +48601234567@text.plusgsm.pl."));
    dialog.IntervalMinutes->setValue(5);
    EXPECT_TRUE(hintOf(dialog.IntervalMinutes).startsWith(QStringLiteral("Krócej niż 10 minut")));
    dialog.SmtpServer->setText(QStringLiteral("smtp.example.pl:465"));
    EXPECT_EQ(hintOf(dialog.SmtpServer), QStringLiteral("Port 465: TLS od pierwszego bajtu."));
    // The part after the colon is not a number, so it cannot be a port.
    dialog.SmtpServer->setText(QStringLiteral("smtp.example.pl:poczta"));
    EXPECT_TRUE(hintOf(dialog.SmtpServer).startsWith(QStringLiteral("Po dwukropku nie ma portu")));
    dialog.SmtpUser->setText(QStringLiteral("jan "));
    EXPECT_EQ(hintOf(dialog.SmtpUser),
              QStringLiteral("Spacje na początku lub końcu są częścią wartości."));
    // Each field is named by its caption for screen readers.
    EXPECT_EQ(dialog.Telephone->accessibleName(), QStringLiteral("Numer telefonu"));
    // The captions count from 1 and the array from 0, so index 5 is "Symbol 6".
    EXPECT_EQ(dialog.Symbols[5]->accessibleName(), QStringLiteral("Symbol 6"));
}

TEST_F(SettingsDialogTest, TheWindowReadsWhatWasSavedAtOnce) {
    folder_.Write("data.dat", ExistingFile("600000"));
    TForm1 form;
    form.FormCreate();
    // Has to be queued before OpenSettings(), which does not return until the dialog is done. The
    // dialog's own event loop then runs this, and the dialog is found as the active modal widget.
    QTimer::singleShot(0, [] {
        auto* dialog = qobject_cast<SettingsDialog*>(QApplication::activeModalWidget());
        ASSERT_NE(dialog, nullptr);
        dialog->Telephone->setText(QStringLiteral("+48601234567"));
        dialog->IntervalMinutes->setValue(60);
        dialog->SmtpServer->setText(QStringLiteral("smtp.example.pl"));
        dialog->PasswordInFile->setChecked(true);
        dialog->accept();
    });
    form.OpenSettings();
    // The number is shown in pieces: "+48" stands in Label6 and the last six digits, "234567", in
    // Label5.
    EXPECT_EQ(form.Label6->Caption(), "+48");
    EXPECT_EQ(form.Label5->Caption(), "234567");
    EXPECT_EQ(form.Label10->Caption(), "smtp.example.pl");
    EXPECT_EQ(form.Label3->Caption(), "3600000 ms (60 min)");
    // The running timer must take on the new period too, not just the label: 60 * 60000 = 3600000
    // ms.
    EXPECT_EQ(form.Timer1->interval(), 3'600'000);
}

// Runs a check and waits (a minute at most) until its result is shown.
std::string Checked(SettingsDialog& dialog, QPushButton* button) {
    button->click();
    const QDeadlineTimer deadline(60'000);
    // The button is disabled while its check runs, so its being enabled again marks the end. The
    // click itself must disable it, or the loop would end at once.
    while (!button->isEnabled() && !deadline.hasExpired())
        QApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 50);
    return dialog.CheckResult->toPlainText().toStdString();
}

TEST_F(SettingsDialogTest, ChecksFetchTheDayPerSymbolAndSendATestMessageWithThePasswordHidden) {
    // Fixes the time at 10:00 on 15 December 2026, one hour ahead of UTC, to match the day in the
    // expected data line. The replacement outlives this test's objects, so the last line takes it
    // back.
    Clock::Replace([] { return QDateTime(QDate(2026, 12, 15), QTime(10, 0), QTimeZone(3600)); });
    test::TradingDayProxy data;
    data.ServeTheDay();
    test::ScriptedSmtpServer smtp;
    SettingsDialog dialog;
    dialog.Telephone->setText(QStringLiteral("486011002003"));
    dialog.MailAddress->setText(QStringLiteral("kursofon@example.com"));
    // The port is known only once the scripted server exists, so that has to be created before
    // this field is filled.
    dialog.SmtpServer->setText(QStringLiteral("127.0.0.1:%1").arg(smtp.Port()));
    dialog.SmtpUser->setText(QStringLiteral("trader"));
    dialog.Password->setText(QStringLiteral("s3cret!"));
    dialog.Symbols[0]->setText(QStringLiteral("FW20Z26"));
    // The last two digits are swapped on purpose: a symbol that the day's files do not hold must
    // be reported, not passed over. The symbol fields left empty add no line to the result.
    dialog.Symbols[1]->setText(QStringLiteral("FW20Z62"));

    EXPECT_EQ(Checked(dialog, dialog.CheckData),
              "Pobrano 36 + 0 bajtów.\n"
              "FW20Z26: FW20Z26,1,20261215,100000,2455,130\n"
              "FW20Z62: brak w plikach dnia; czy to dobra pisownia?\n");

    const std::string exchange = Checked(dialog, dialog.SendTest);
    EXPECT_TRUE(exchange.ends_with("Serwer przyjął wiadomość.\n")) << exchange;
    // The number has no plus sign here, and the recipient's address must carry it just as it was
    // entered.
    EXPECT_NE(exchange.find("C: RCPT TO:<486011002003@text.plusgsm.pl>\n"), std::string::npos);
    EXPECT_NE(exchange.find("C: ***\n"), std::string::npos) << exchange;
    // The password must not show up in the exchange, neither as typed nor in Base64, the form in
    // which SMTP logins carry it. Base64 is easily turned back, so hiding the plain text alone
    // would not do.
    EXPECT_EQ(exchange.find("s3cret!"), std::string::npos);
    EXPECT_EQ(exchange.find("czNjcmV0IQ=="), std::string::npos); // its Base64
    EXPECT_EQ(smtp.TakeAcceptedMessages().size(), 1u);
    EXPECT_FALSE(std::filesystem::exists("data.dat")); // a check writes nothing
    Clock::Replace({});
}

} // namespace
} // namespace kursofon
