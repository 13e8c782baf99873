#include "window/Dispatch.h"

#include "ErrorBoxRecorder.h"
#include "base/Errors.h"
#include "base/StopRequest.h"

#include <QEventLoop>

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

namespace kursofon {
namespace {

using test::ErrorBoxRecorder;

struct ErrorRow {
    std::string name;
    std::function<void()> handler;
    std::string shown;
};

TEST(Dispatch, ShowsEveryKindOfErrorInTheModalBox) {
    const std::vector<ErrorRow> rows = {
        {"program's own", [] { throw Exception("Cannot read URL http://x/a.TXT"); },
         "Cannot read URL http://x/a.TXT."},
        {"file", [] { throw EInOutError("File not found", 2); }, "File not found."},
        {"conversion", [] { throw EConvertError("'x' is not a valid integer value"); },
         "'x' is not a valid integer value."},
        {"ends in a period", [] { throw Exception("Already said."); }, "Already said."},
        {"markup stays text", [] { throw Exception("<b>bold</b>"); }, "<b>bold</b>."},
        // A server's text as it came, control characters and all, but never a NUL.
        {"server text", [] { throw Exception(std::string("bad\0 \x1b[2Jsender\r\n", 17)); },
         "bad \x1b[2Jsender\r\n"},
        {"standard library", [] { throw std::runtime_error("boom"); }, "boom."},
        {"anything else", [] { throw 42; }, "Unknown error."},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        ErrorBoxRecorder recorder;
        Dispatch(row.handler);
        ASSERT_EQ(recorder.Boxes().size(), 1u);
        const auto& box = recorder.Boxes().front();
        EXPECT_EQ(box.title, "Kursofon");
        EXPECT_EQ(box.text, row.shown);
        EXPECT_EQ(box.icon, QMessageBox::Critical);
        EXPECT_EQ(box.buttons, QMessageBox::Ok);
        EXPECT_EQ(box.modality, Qt::ApplicationModal);
        EXPECT_EQ(box.format, Qt::PlainText);
        EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    }
}

TEST(Dispatch, HandlerCutShortByTheStopShowsNoBox) {
    ErrorBoxRecorder recorder;
    Dispatch([] { throw ECutShort(); });
    QApplication::processEvents();
    EXPECT_TRUE(recorder.Boxes().empty());
}

TEST(Dispatch, HandlerWithoutErrorShowsNoBox) {
    ErrorBoxRecorder recorder;
    bool ran = false;
    Dispatch([&] { ran = true; });
    QApplication::processEvents();
    EXPECT_TRUE(ran);
    EXPECT_TRUE(recorder.Boxes().empty());
}

// A failing tick opens a box; the ticks go on inside it, each failing one opening another on top.
TEST(Dispatch, TicksRunInsideAnOpenBoxAndTheirBoxesPileUp) {
    ErrorBoxRecorder recorder;
    recorder.HoldBoxes(true);
    // Should the ticks stop inside the box, let go after a while so that the test fails, not hangs.
    QTimer::singleShot(5000, [&] { recorder.HoldBoxes(false); });
    QTimer timer;
    timer.setInterval(1);
    int ticks = 0;
    RunOnTimeout(timer, [&] {
        ++ticks;
        if (ticks == 3) {
            timer.stop();
            recorder.HoldBoxes(false);
        }
        throw Exception("Tick " + std::to_string(ticks));
    });
    QEventLoop loop;
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, [&] {
        if (recorder.Boxes().size() == 3)
            loop.quit();
    });
    watch.start(1);
    timer.start();
    loop.exec();

    EXPECT_EQ(ticks, 3);
    std::vector<std::string> texts;
    for (const auto& box : recorder.Boxes())
        texts.push_back(box.text);
    EXPECT_EQ(texts, (std::vector<std::string>{"Tick 3.", "Tick 2.", "Tick 1."}));
}

// A handler that runs for many periods is followed by one overdue tick at most: the next comes a
// full period after that one fell due, never as a backlog.
TEST(Dispatch, OverdueTicksMergeIntoOne) {
    using Clock = std::chrono::steady_clock;
    constexpr auto period = std::chrono::milliseconds(20);
    QTimer timer;
    timer.setTimerType(Qt::PreciseTimer);
    timer.setInterval(period);
    std::vector<Clock::time_point> starts;
    Clock::time_point longRunEnded;
    QEventLoop loop;
    RunOnTimeout(timer, [&] {
        starts.push_back(Clock::now());
        if (starts.size() == 1) {
            while (Clock::now() - starts[0] < 10 * period) {
            }
            longRunEnded = Clock::now();
        } else if (starts.size() == 3) {
            timer.stop();
            loop.quit();
        }
    });
    timer.start();
    loop.exec();

    ASSERT_EQ(starts.size(), 3u);
    EXPECT_GE(starts[2] - longRunEnded, period - std::chrono::milliseconds(2));
}

} // namespace
} // namespace kursofon
