// Whole poll cycles run by "Start" in the real window: the day's files come from a local HTTP
// server standing as the proxy for the newspaper's server, the message goes to a scripted SMTP
// server on loopback.
#include "base/Clock.h"
#include "base/Settings.h"
#include "support/CycleEnd.h"
#include "support/HttpServer.h"
#include "support/ScopedEnvironment.h"
#include "support/ScriptedSmtpServer.h"
#include "window/ErrorBoxRecorder.h"
#include "window/TForm1.h"

#include <gtest/gtest.h>

#include <QDeadlineTimer>
#include <QMessageBox>
#include <QTimeZone>
#include <QTimer>

#include <chrono>
#include <deque>

namespace kursofon {
namespace {

using test::Ending;
using test::ErrorBoxRecorder;
using test::HttpServer;
using test::Response;

const std::string ContractsAddress = "http://www.parkiet.com/dane/intra/txt/KONTRAKTY_20261215.TXT";
const std::string SharesAddress = "http://www.parkiet.com/dane/intra/txt/AKCJE_20261215.TXT";

const std::string Contracts = "FW20Z26,1,20261215,095500,2450,120\r\n"
                              "FW20Z26,1,20261215,100000,2455,130\r\n";
const std::string Shares = "KGHM,1,20261215,095900,150.5,1000\r\n"
                           "PKOBP,1,20261215,100000,60.1,5000\r\n";

QDateTime At(QDate date, QTime time) {
    return QDateTime(date, time, QTimeZone(3600));
}

// The clock gives these readings in turn, then repeats the last one.
void SetClockReadings(std::deque<QDateTime> readings) {
    Clock::Replace([readings]() mutable {
        const QDateTime now = readings.front();
        if (readings.size() > 1)
            readings.pop_front();
        return now;
    });
}

// A window with a user's settings whose files are served by a local server; the clock stands at
// 08:00 on 15 December 2026, before the sending window opens, unless a test sets it otherwise.
class PollCycleTest : public testing::Test {
protected:
    void SetUp() override {
        test::UnsetProxyVariables(environment);
        environment.Set("http_proxy", data.Url(""));
        data.Route(ContractsAddress, Response{200, Contracts});
        data.Route(SharesAddress, Response{200, Shares});
        Tickers = {"FW20Z26", "KGHM", "PKOBP", "ABSENT", "", ""};
        MailAddress = "kursofon@example.com";
        SmtpServer = "127.0.0.1";
        SmtpUser = "trader";
        SmtpPassword = "s3cret!";
        form.Label6->SetCaption("486");
        form.Label4->SetCaption("011");
        form.Label5->SetCaption("002003");
        form.IdSMTP1.Port = smtp.Port();
        SetClockReadings({At(QDate(2026, 12, 15), QTime(8, 0))});
    }
    void TearDown() override {
        Clock::Replace({});
        Tickers = {};
        MailAddress = SmtpServer = SmtpUser = {};
        SmtpPassword.Clear();
    }

    std::vector<std::string> RequestedTargets() const {
        std::vector<std::string> targets;
        for (const auto& request : data.Requests())
            targets.push_back(request.target);
        return targets;
    }

    void PressStart() {
        form.Button1->click();
        test::WaitForCycleEnd(form);
    }

    test::ScopedEnvironment environment;
    HttpServer data;
    test::ScriptedSmtpServer smtp;
    ErrorBoxRecorder boxes;
    TForm1 form;
};

TEST_F(PollCycleTest, FetchesBothFilesAndShowsTheReport) {
    PressStart();
    EXPECT_EQ(RequestedTargets(), (std::vector<std::string>{ContractsAddress, SharesAddress}));
    EXPECT_EQ(form.RichEdit2.Text(), Contracts + Shares);
    EXPECT_EQ(form.RichEdit1->Text(), "FW20Z26,100000,2455\r\nKGHM,095900,150.5\r\n"
                                      "PKOBP,100000,60.1\r\n");
    EXPECT_TRUE(boxes.Boxes().empty());
    EXPECT_EQ(form.windowTitle(), "Kursofon"); // before 09:30:14.4 nothing is sent
    EXPECT_EQ(smtp.Transcript(), std::vector<std::string>{});
}

TEST_F(PollCycleTest, ANewCycleForgetsSymbolsNoLongerFound) {
    PressStart();
    data.Route(ContractsAddress, Response{200, "nothing today\r\n"});
    data.Route(SharesAddress, Response{200, Shares});
    PressStart();
    EXPECT_EQ(form.RichEdit1->Text(), "KGHM,095900,150.5\r\nPKOBP,100000,60.1\r\n");
}

TEST_F(PollCycleTest, UntickedBoxOnlyEmptiesTheReport) {
    PressStart();
    form.CheckBox1->setChecked(false);
    PressStart();
    EXPECT_EQ(form.RichEdit1->Text(), "");
    EXPECT_EQ(form.RichEdit2.Text(), Contracts + Shares); // kept from the earlier cycle
    EXPECT_EQ(data.Requests().size(), 2u);                // the earlier cycle's two only
}

TEST_F(PollCycleTest, FailedFetchEndsTheCycleWithItsError) {
    struct Row {
        std::string failing, expectedMessage, expectedRawData;
    };
    const std::vector<Row> rows = {
        {ContractsAddress, "Cannot open URL " + ContractsAddress + ".", "earlier data"},
        {SharesAddress, "Cannot open URL " + SharesAddress + ".", Contracts},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.failing);
        const std::size_t boxesBefore = boxes.Boxes().size();
        data.Route(ContractsAddress, Response{200, Contracts});
        data.Route(SharesAddress, Response{200, Shares});
        data.Route(row.failing, Response{.ending = Ending::NoAnswer});
        form.RichEdit2.SetText("earlier data");
        form.RichEdit1->SetText("earlier report\r\n");
        SetClockReadings({At(QDate(2026, 12, 15), QTime(10, 0))}); // inside the sending window
        PressStart();
        ASSERT_EQ(boxes.Boxes().size(), boxesBefore + 1);
        EXPECT_EQ(boxes.Boxes().back().text, row.expectedMessage);
        EXPECT_EQ(form.RichEdit1->Text(), "");
        EXPECT_EQ(form.RichEdit2.Text(), row.expectedRawData);
        EXPECT_EQ(form.windowTitle(), "Kursofon");
        EXPECT_EQ(smtp.Transcript(), std::vector<std::string>{}); // nothing sent
    }
}

TEST_F(PollCycleTest, ASharesFileCutOffLeavesTheContractsFileAlone) {
    // The shares file is fetched straight onto the end of the raw data: what came of it before
    // the break must not stay there as if it were the whole file.
    data.Route(SharesAddress, Response{.body = Shares, .ending = Ending::Close, .cutAfter = 40});
    form.RichEdit2.SetText("earlier data");
    PressStart();
    ASSERT_EQ(boxes.Boxes().size(), 1u);
    EXPECT_EQ(boxes.Boxes().back().text, "Cannot read URL " + SharesAddress + ".");
    EXPECT_EQ(form.RichEdit1->Text(), "");
    EXPECT_EQ(form.RichEdit2.Text(), Contracts);
}

TEST_F(PollCycleTest, EachStampReadsTheClockAnew) {
    // Across midnight: the contracts file of one day, the shares file and the clean-up of the next,
    // which takes out the new day's stamp only.
    const QDate monday(2026, 12, 14), tuesday(2026, 12, 15);
    const std::string mondayContracts = "FW20Z26,1,20261214,235959,2460,10\r\n"
                                        "FW20Z26,1,20261215,000000,2461,11\r\n"
                                        "KGHM,1,20261214,235959,149.0,7\r\n";
    data.Route("http://www.parkiet.com/dane/intra/txt/KONTRAKTY_20261214.TXT",
               Response{200, mondayContracts});
    SetClockReadings({At(monday, QTime(23, 59, 59, 999)), At(tuesday, QTime(0, 0))});
    PressStart();
    EXPECT_EQ(RequestedTargets(),
              (std::vector<std::string>{
                  "http://www.parkiet.com/dane/intra/txt/KONTRAKTY_20261214.TXT", SharesAddress}));
    EXPECT_EQ(form.RichEdit1->Text(), "FW20Z26,000000,2461\r\nKGHM,095900,150.5\r\n"
                                      "PKOBP,100000,60.1\r\n");
}

TEST_F(PollCycleTest, ReportIsSentAndTheCaptionShowsTheTime) {
    QLocale::setDefault(QLocale(QLocale::Polish, QLocale::Poland));
    SetClockReadings({At(QDate(2026, 12, 15), QTime(10, 0, 5))});
    PressStart();
    EXPECT_TRUE(boxes.Boxes().empty());
    EXPECT_EQ(form.windowTitle(), "Last SMS at 10:00:05");
    const auto transcript = smtp.TranscriptOnceClosed();
    const std::vector<std::string> expectedTail = {"RCPT TO:<486011002003@text.plusgsm.pl>",
                                                   "DATA",
                                                   "From: kursofon@example.com",
                                                   "Subject: DIV20IR",
                                                   "To: 486011002003@text.plusgsm.pl",
                                                   "Sender: kursofon@example.com",
                                                   "Date: Tue, 15 Dec 2026 10:00:05 +0100",
                                                   "",
                                                   "FW20Z26,100000,2455",
                                                   "KGHM,095900,150.5",
                                                   "PKOBP,100000,60.1",
                                                   ".",
                                                   "QUIT",
                                                   "<close>"};
    ASSERT_GE(transcript.size(), expectedTail.size());
    EXPECT_EQ(std::vector<std::string>(transcript.end() - expectedTail.size(), transcript.end()),
              expectedTail);
    QLocale::setDefault(QLocale::system());
}

// The contracts file arrives a byte every 10 ms (about 0.7 s in all), as from a slow server.
Response Dripping(const std::string& body) {
    return Response{.body = body, .pause = std::chrono::milliseconds(10)};
}

TEST_F(PollCycleTest, TheWindowGoesOnWhileACycleWaitsOnTheServer) {
    data.Route(ContractsAddress, Dripping(Contracts));
    bool handled = false;
    QTimer::singleShot(1, &form, [&] { handled = true; });
    form.Button1->click();
    const QDeadlineTimer deadline(10'000);
    while (!handled && !deadline.hasExpired())
        QApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 50);
    // Handled while the contracts file was still arriving.
    EXPECT_TRUE(form.CycleRunning());
    EXPECT_LT(data.Requests().size(), 2u);
    EXPECT_EQ(form.RichEdit1->Text(), "");
    test::WaitForCycleEnd(form);
    EXPECT_EQ(form.RichEdit1->Text(), "FW20Z26,100000,2455\r\nKGHM,095900,150.5\r\n"
                                      "PKOBP,100000,60.1\r\n");
}

TEST_F(PollCycleTest, PressesDuringACycleHoldOneCycleThatStartsWhenItEnds) {
    data.Route(ContractsAddress, Dripping(Contracts));
    for (int press = 0; press < 3; ++press)
        form.Button1->click();
    test::WaitForCycleEnd(form);
    // Never two cycles at once: each cycle's two files in turn, and the held one after.
    EXPECT_EQ(RequestedTargets(), (std::vector<std::string>{ContractsAddress, SharesAddress,
                                                            ContractsAddress, SharesAddress}));
    EXPECT_EQ(form.Timer1->interval(), 600'000);
    EXPECT_TRUE(form.Timer1->isActive());
}

TEST_F(PollCycleTest, ClosingDuringACycleEndsTheProgramOnceTheMessageIsSent) {
    SetClockReadings({At(QDate(2026, 12, 15), QTime(10, 0, 5))}); // inside the sending window
    data.Route(ContractsAddress, Dripping(Contracts));
    form.show();
    form.Button1->click();
    form.close();
    EXPECT_FALSE(form.isVisible());
    QTimer longerThanTheCycle;
    longerThanTheCycle.setSingleShot(true);
    QObject::connect(&longerThanTheCycle, &QTimer::timeout, [] { QCoreApplication::exit(1); });
    longerThanTheCycle.start(30'000);
    EXPECT_EQ(QCoreApplication::exec(), 0); // ended by the cycle's end, not by the guard
    EXPECT_FALSE(form.CycleRunning());
    EXPECT_EQ(smtp.TakeAcceptedMessages().size(), 1u);
    EXPECT_EQ(form.windowTitle(), "Last SMS at 10:00:05");
}

TEST_F(PollCycleTest, TicksUnderAnOpenErrorBoxRunTheirCyclesAndTheirBoxesPileUp) {
    data.Route(ContractsAddress, Response{.ending = Ending::NoAnswer});
    boxes.HoldBoxes(true);
    const auto openBoxes = [] {
        int open = 0;
        for (const QWidget* widget : QApplication::topLevelWidgets())
            open += qobject_cast<const QMessageBox*>(widget) && widget->isVisible() ? 1 : 0;
        return open;
    };
    // Once three boxes stand open, one over the other, the ticks stop and the boxes close.
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, [&] {
        if (openBoxes() >= 3) {
            form.Timer1->stop();
            boxes.HoldBoxes(false);
        }
    });
    watch.start(10);
    form.Timer1->start(50);
    const QDeadlineTimer deadline(30'000);
    while ((form.Timer1->isActive() || form.CycleRunning() || openBoxes() > 0) &&
           !deadline.hasExpired())
        QApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 50);
    ASSERT_GE(boxes.Boxes().size(), 3u);
    for (const auto& box : boxes.Boxes())
        EXPECT_EQ(box.text, "Cannot open URL " + ContractsAddress + ".");
}

} // namespace
} // namespace kursofon
