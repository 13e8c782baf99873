/*
 * Checks the main window against fixed expectations: the place, caption and colour of its
 * controls, its fonts, icon and timer, and its answers to mouse and keyboard. Each test builds its
 * own TForm1 and reads the controls through the form's public pointers. The tests that open the
 * link first register a UrlRecorder as the process-wide https handler, then send events to the
 * label or its window, remove the handler and look at what was recorded. The tests about keyboard
 * focus go through ShowActive before they move the focus or send keys. UrlRecorder has a slot and
 * is declared in this source file, so its meta-object code comes from the .moc include at the end.
 */
#include "window/TForm1.h"

#include <QApplication>
#include <QDesktopServices>
#include <QMouseEvent>
#include <QSignalSpy>
#include <QTest>
#include <QUrl>
#include <QWindow>

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace kursofon {
namespace {

// An expected control. The name serves failure messages; the widget belongs to the form, so a row
// is of use only while that form lives.
struct ControlRow {
    std::string name;
    QWidget* widget;
    QPoint place;
    std::string text;
    std::optional<QColor> colour; // none: the window's text colour
};

// Gives the text as bytes, whichever kind of control holds it. The push button and the check box
// both pass through QAbstractButton. A control of a fourth kind needs its own branch here before
// it joins the rows, because the last cast takes for granted that a TRichEdit is left.
std::string TextOf(QWidget* widget) {
    if (auto* label = qobject_cast<TLabel*>(widget))
        return label->Caption();
    if (auto* button = qobject_cast<QAbstractButton*>(widget))
        return button->text().toStdString();
    return qobject_cast<TRichEdit*>(widget)->Text();
}

TEST(MainWindow, ControlsStandWhereDesignedWithTheirCaptionsAndColours) {
    TForm1 form;
    // Read from the live palette, because the default text colour depends on the platform's style;
    // a row without a colour is compared with this one.
    const QColor windowText = form.palette().color(QPalette::WindowText);
    const QColor purple(128, 0, 128);
    const std::vector<ControlRow> rows = {
        {"Label1", form.Label1, {8, 136}, "Interval:", {}},
        {"Label2", form.Label2, {8, 120}, "Numer telefonu:", {}},
        {"Label3", form.Label3, {48, 136}, "Label3", QColor(0, 128, 0)},
        {"Label4", form.Label4, {112, 120}, "xxx", QColor(255, 0, 0)},
        {"Label5", form.Label5, {136, 120}, "yyyyyy", QColor(255, 0, 255)},
        {"Label6", form.Label6, {88, 120}, "aaa", QColor(0, 0, 255)},
        {"Label7", form.Label7, {8, 168}, "Serwer:", {}},
        {"Label8", form.Label8, {8, 184}, "Username:", {}},
        {"Label10", form.Label10, {48, 168}, "Label10", purple},
        {"Label11", form.Label11, {64, 184}, "Label11", purple},
        {"Label13", form.Label13, {8, 152}, "Adres e-mail:", {}},
        {"Label14", form.Label14, {72, 152}, "Label14", purple},
        {"Label9", form.Label9, {256, 176}, std::string(AuthorPageAddress), QColor(0, 0, 255)},
        {"Button1", form.Button1, {8, 8}, "Start", {}},
        {"RichEdit1", form.RichEdit1, {64, 8}, "", {}},
        {"CheckBox1", form.CheckBox1, {8, 104}, "Dane z Parkietu", {}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // The telephone number's pieces stand in its group, the buddy of its caption.
        const bool piece =
            row.widget == form.Label6 || row.widget == form.Label4 || row.widget == form.Label5;
        // A buddy is usually the input field that a label names. Here it is the group holding the
        // three pieces, so the test finds the group without a pointer of its own.
        EXPECT_EQ(row.widget->parentWidget(), piece ? form.Label2->buddy() : &form);
        // window() climbs through all parents, so this holds for the pieces inside the group as
        // well as for direct children.
        EXPECT_EQ(row.widget->window(), &form);
        // A value label moves right of a caption wider than the design's room (CaptionLayoutTest).
        if (auto* label = qobject_cast<TLabel*>(row.widget)) {
            EXPECT_EQ(label->DesignPlace(), row.place);
        } else {
            // pos() is relative to the parent. The button, the report and the check box are direct
            // children of the form, so their position is already in window coordinates.
            EXPECT_EQ(row.widget->pos(), row.place);
        }
        EXPECT_EQ(TextOf(row.widget), row.text);
        // Buttons and the report are asked for WindowText too, so that one role serves every row.
        EXPECT_EQ(row.widget->palette().color(QPalette::WindowText),
                  row.colour.value_or(windowText));
    }
    EXPECT_EQ(form.Button1->size(), QSize(49, 25));
    EXPECT_EQ(form.RichEdit1->size(), QSize(297, 89));
    EXPECT_EQ(form.CheckBox1->size(), QSize(225, 17));
    EXPECT_TRUE(form.CheckBox1->isChecked());
}

TEST(MainWindow, WindowPlaceTitleFontsAndTitleBarButtons) {
    TForm1 form;
    EXPECT_EQ(form.windowTitle(), "Kursofon");
    EXPECT_EQ(form.pos(), QPoint(195, 107));
    // size() leaves out the window frame, so the expected value is the inner area: 382 - 2 * 4 =
    // 374 wide and 228 - 2 * 4 - 19 = 201 high.
    EXPECT_EQ(form.size(), QSize(374, 201)); // 382 x 228 with a 4-pixel border and 19-pixel title
    // pixelSize() is -1 for a font set in points, so this also proves that the size was given in
    // pixels and does not change with the screen's resolution.
    EXPECT_EQ(form.font().pixelSize(), 11);
    // The family that was asked for, whether or not it is installed. value(0) gives an empty
    // string for an empty list, so a font without families fails the comparison instead of reading
    // past the end.
    EXPECT_EQ(form.font().families().value(0), "MS Sans Serif");
    EXPECT_EQ(form.RichEdit1->font().pixelSize(), 11);
    EXPECT_EQ(form.Label1->font().pixelSize(), 11);
    EXPECT_EQ(form.Button1->font().pixelSize(), 13);
    // QFontInfo describes the font that Qt really found, whereas form.font() above repeats the
    // request; a substitute must come out at 11 pixels too.
    EXPECT_EQ(QFontInfo(form.font()).pixelSize(), 11);
    const Qt::WindowFlags flags = form.windowFlags();
    EXPECT_TRUE(flags & Qt::WindowMinimizeButtonHint);
    EXPECT_FALSE(flags & Qt::WindowMaximizeButtonHint);
    EXPECT_TRUE(flags & Qt::WindowSystemMenuHint);
    EXPECT_TRUE(flags & Qt::WindowCloseButtonHint);
}

TEST(MainWindow, IconShowsTheTwoArrowsOnCyan) {
    TForm1 form;
    const QImage icon = form.windowIcon().pixmap(48, 48).toImage();
    // Stops the test on a wrong size, since the samples below reach (46, 46) and a smaller image
    // would have no such pixel.
    ASSERT_EQ(icon.size(), QSize(48, 48));
    const QColor cyan(0, 255, 255), red(255, 0, 0), blue(0, 0, 255);
    // Two points on each arrow, and background near the corners, between the arrows and beside
    // them, so a shifted or mirrored picture fails.
    const std::vector<std::pair<QPoint, QColor>> samples = {
        {{1, 1}, cyan},  {{24, 30}, cyan}, {{46, 46}, cyan}, {{2, 40}, cyan},  {{12, 8}, red},
        {{12, 36}, red}, {{36, 10}, blue}, {{36, 40}, blue}, {{46, 30}, cyan}, {{30, 8}, cyan},
    };
    for (const auto& [point, colour] : samples) {
        // Packs the point into one number for the failure message: (12, 8) becomes 1208 and (24,
        // 30) becomes 2430. Both coordinates are below 100, so no two points share a number.
        SCOPED_TRACE(point.x() * 100 + point.y());
        // QColor equality takes in the alpha channel, so a transparent pixel would not pass for
        // cyan.
        EXPECT_EQ(icon.pixelColor(point), colour);
    }
}

// Neither show() nor FormCreate() is called here, so the constructor alone must start the timer.
// 600000 ms are 10 minutes.
TEST(MainWindow, TimerIsArmedWithTheDesignPeriodAtCreation) {
    TForm1 form;
    EXPECT_TRUE(form.Timer1->isActive());
    EXPECT_FALSE(form.Timer1->isSingleShot());
    EXPECT_EQ(form.Timer1->interval(), 600000);
    // Qt's default coarse timer may be off by up to 5 %, which would be 30 seconds in a period of
    // 600000 ms.
    EXPECT_EQ(form.Timer1->timerType(), Qt::PreciseTimer);
}

TEST(TLabel, HoldsItsCaptionByteForByteAndShowsItAsPlainText) {
    TForm1 form;
    // The literal with \x85 is split before "b" because a hex escape takes in every hex digit that
    // follows, and b is one. The last row passes its length, 5, because a conversion from a plain
    // C string would stop at the zero byte.
    const std::vector<std::pair<std::string, QString>> rows = {
        {"plain", "plain"},
        {"", ""},
        {"<b>bold</b> &amp;", "<b>bold</b> &amp;"},
        {"z\xC4\x85"
         "b",
         QString::fromUtf8("z\xC4\x85"
                           "b")},
        {"\xB1\xE6 not UTF-8", QString::fromLocal8Bit("\xB1\xE6 not UTF-8")},
        {std::string(" 2\0x ", 5), QString::fromLocal8Bit(" 2\0x ", 5)},
    };
    for (const auto& [caption, shown] : rows) {
        SCOPED_TRACE(caption);
        form.Label14->SetCaption(caption);
        // The bytes must come back even where they are not valid UTF-8. Text shown on screen
        // cannot always be turned back into them, so Caption() must not be derived from text().
        EXPECT_EQ(form.Label14->Caption(), caption);
        EXPECT_EQ(form.Label14->text(), shown);
        // Under Qt's automatic format the row with <b> would be taken for rich text and lose its
        // tags on screen.
        EXPECT_EQ(form.Label14->textFormat(), Qt::PlainText);
    }
}

TEST(TLabel, SizesItselfToItsCaptionGrowingRightWithoutWrapping) {
    TForm1 form;
    form.show();
    TLabel* label = form.Label14;
    // The geometry belongs to the starting caption, "Label14". The long caption must therefore
    // come out wider and "x" narrower, both from the same top left corner.
    const QRect design = label->geometry();
    label->SetCaption(std::string(200, 'm') + "@example.pl");
    EXPECT_EQ(label->pos(), design.topLeft());
    EXPECT_EQ(label->height(), design.height());
    EXPECT_GT(label->width(), form.width()); // the window cuts it off
    EXPECT_FALSE(label->wordWrap());
    label->SetCaption("x");
    EXPECT_LT(label->width(), design.width());
    EXPECT_EQ(label->pos(), design.topLeft());
}

TEST(TRichEdit, HoldsItsTextByteForByteAndShowsEveryLineEnd) {
    TForm1 form;
    TRichEdit* edit = form.RichEdit1;
    // The explicit length of 11 keeps the zero byte and the "e" after it: a, CR, LF, b, CR, c, LF,
    // d, B1, 0, e.
    edit->SetText(std::string("a\r\nb\rc\nd\xB1\0e", 11));
    EXPECT_EQ(edit->Text(), std::string("a\r\nb\rc\nd\xB1\0e", 11));
    // CR LF counts as one line end, and a lone CR and a lone LF as one each: three ends, so four
    // lines.
    EXPECT_EQ(edit->toPlainText().split('\n').size(), 4);
    edit->SetText("");
    // AddLine puts CR LF after the line it is given, so an empty line adds just those two bytes.
    // On screen the same ends appear as single line feeds.
    edit->AddLine("KGHM,1,20261215,093015,123.45");
    edit->AddLine("");
    edit->AddLine("PZU");
    EXPECT_EQ(edit->Text(), "KGHM,1,20261215,093015,123.45\r\n\r\nPZU\r\n");
    EXPECT_EQ(edit->toPlainText(), "KGHM,1,20261215,093015,123.45\n\nPZU\n");
    edit->SetText("<i>x</i>");
    EXPECT_EQ(edit->toPlainText(), "<i>x</i>");
}

TEST(TRichEdit, ReadOnlyWrappedWithoutScrollBarsAndSelectable) {
    TForm1 form;
    TRichEdit* edit = form.RichEdit1;
    EXPECT_TRUE(edit->isReadOnly());
    EXPECT_EQ(edit->lineWrapMode(), QTextEdit::WidgetWidth);
    EXPECT_EQ(edit->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
    EXPECT_EQ(edit->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
    EXPECT_TRUE(edit->textInteractionFlags() & Qt::TextSelectableByMouse);
    edit->SetText("copy me");
    // Selecting must still work in a read-only field. The text is one line because selectedText()
    // puts U+2029, not a line feed, between paragraphs.
    edit->selectAll();
    EXPECT_EQ(edit->textCursor().selectedText(), "copy me");
}

// Receives the addresses the desktop would open.
class UrlRecorder : public QObject {
    Q_OBJECT
public:
    // Gains one entry per opening, in order, so its size is the number of times the page was
    // opened.
    std::vector<QUrl> opened;
public slots:
    // QDesktopServices finds this by name through the meta-object, so it has to stay a slot that
    // takes one QUrl, and its name has to match the string given to setUrlHandler.
    void Open(const QUrl& url) { opened.push_back(url); }
};

// Sends a press or a release, as the type says, straight to the widget and returns once it is
// handled. As no window chooses the receiver, a release can lie outside the widget and still reach
// it. The point is in the widget's own coordinates.
void Press(QWidget* widget, QEvent::Type type, QPoint at) {
    // The buttons argument is the state after the event: the left button is down after a press,
    // and none is after a release.
    QMouseEvent event(type, at, widget->mapToGlobal(at), Qt::LeftButton,
                      type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton,
                      Qt::NoModifier);
    QApplication::sendEvent(widget, &event);
}

TEST(MainWindow, LinkLabelLooksLikeALinkAndOpensTheAuthorsPage) {
    TForm1 form;
    form.show();
    TLabel* link = form.Label9;
    EXPECT_TRUE(link->font().underline());
    EXPECT_EQ(link->cursor().shape(), Qt::PointingHandCursor);

    UrlRecorder recorder;
    // The handler is registered for the whole process and points at a local object, so it must be
    // removed before the recorder goes out of scope.
    QDesktopServices::setUrlHandler("https", &recorder, "Open");
    const QPoint inside = link->rect().center();
    Press(link, QEvent::MouseButtonPress, inside);
    Press(link, QEvent::MouseButtonRelease, inside);
    Press(link, QEvent::MouseButtonPress, inside);
    Press(link, QEvent::MouseButtonRelease, inside + QPoint(0, 100)); // let go elsewhere
    QDesktopServices::unsetUrlHandler("https");

    // The first press and release open the page; the second pair ends 100 pixels lower, off the
    // label, and must add nothing.
    ASSERT_EQ(recorder.opened.size(), 1u);
    EXPECT_EQ(recorder.opened[0].toString().toStdString(), AuthorPageAddress);
}

TEST(MainWindow, LinkOpensThePageOncePerClickAndOncePerDoubleClick) {
    TForm1 form;
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    QWindow* window = form.windowHandle();
    TLabel* link = form.Label9;
    // The same spot in two coordinate systems: the window's for gestures that go through Qt's
    // delivery, the label's for events sent to it directly.
    const QPoint inWindow = link->mapTo(&form, link->rect().center());
    const QPoint inLabel = link->rect().center();

    // Gestures through the window, as the platform delivers them: Qt's own double-click detection
    // turns a second press soon after the first into a double-click.
    const auto click = [&] { QTest::mouseClick(window, Qt::LeftButton, {}, inWindow); };
    const auto doubleClick = [&] { QTest::mouseDClick(window, Qt::LeftButton, {}, inWindow); };
    // What the label itself receives for a double-click: press, release, double-click, release.
    const auto doubleClickAtTheLabel = [&] {
        QTest::mousePress(link, Qt::LeftButton, {}, inLabel);
        QTest::mouseRelease(link, Qt::LeftButton, {}, inLabel);
        QTest::mouseDClick(link, Qt::LeftButton, {}, inLabel);
        QTest::mouseRelease(link, Qt::LeftButton, {}, inLabel);
    };
    struct Row {
        std::string name;
        std::vector<std::function<void()>> gestures;
        std::size_t opened;
    };
    // A double-click contains two presses but counts as one opening. A double-click and a click
    // therefore give 1 + 1 = 2, not 3.
    const std::vector<Row> rows = {
        {"one click", {click}, 1},
        {"double-click", {doubleClick}, 1},
        {"two separate clicks", {click, click}, 2},
        {"double-click, then a click", {doubleClick, click}, 2},
        {"two double-clicks", {doubleClick, doubleClick}, 2},
        {"double-click as the label receives it", {doubleClickAtTheLabel}, 1},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // A new recorder for each row, so that counts do not run on from one row to the next.
        UrlRecorder recorder;
        QDesktopServices::setUrlHandler("https", &recorder, "Open");
        for (const auto& gesture : row.gestures)
            gesture();
        QDesktopServices::unsetUrlHandler("https");
        EXPECT_EQ(recorder.opened.size(), row.opened);
    }
}

// The window shown and active, so that it has the keyboard.
void ShowActive(TForm1& form) {
    form.show();
    form.activateWindow();
    // ASSERT_TRUE needs a function that returns void. When it fails it leaves this helper only;
    // the failure is recorded and the calling test carries on.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
}

TEST(MainWindow, TabReachesStartTheReportTheCheckBoxAndTheLinkInThatOrder) {
    TForm1 form;
    ShowActive(form);
    form.Button1->setFocus(Qt::TabFocusReason);
    std::vector<QWidget*> reached = {QApplication::focusWidget()};
    // Four steps from the button give five entries, the last being the button again, which proves
    // that the order closes into a ring.
    for (int i = 0; i < 4; ++i) {
        // The key goes to whichever widget has the focus now, so it has to be looked up again at
        // every step.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        reached.push_back(QApplication::focusWidget());
    }
    EXPECT_EQ(reached, (std::vector<QWidget*>{form.Button1, form.RichEdit1, form.CheckBox1,
                                              form.Label9, form.Button1}));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab);
    EXPECT_EQ(QApplication::focusWidget(), form.Label9);
}

TEST(MainWindow, SpaceOrEnterActsOnTheControlThatHasTheKeyboard) {
    TForm1 form;
    ShowActive(form);
    // Unticked, a press of "Start" runs a cycle that neither fetches nor sends.
    form.CheckBox1->setChecked(false);
    const std::vector<std::pair<std::string, Qt::Key>> keys = {
        {"Space", Qt::Key_Space}, {"Return", Qt::Key_Return}, {"keypad Enter", Qt::Key_Enter}};
    for (const auto& [name, key] : keys) {
        SCOPED_TRACE(name);

        form.CheckBox1->setFocus(Qt::TabFocusReason);
        QTest::keyClick(form.CheckBox1, key);
        EXPECT_TRUE(form.CheckBox1->isChecked());
        // The second press unticks the box again. That matters for the button below, and for the
        // next key, which expects to start from an unticked box.
        QTest::keyClick(form.CheckBox1, key);
        EXPECT_FALSE(form.CheckBox1->isChecked());

        // Created anew for each key, so its count starts at zero.
        QSignalSpy pressed(form.Button1, &QPushButton::clicked);
        form.Button1->setFocus(Qt::TabFocusReason);
        QTest::keyClick(form.Button1, key);
        EXPECT_EQ(pressed.count(), 1);

        UrlRecorder recorder;
        QDesktopServices::setUrlHandler("https", &recorder, "Open");
        form.Label9->setFocus(Qt::TabFocusReason);
        QTest::keyClick(form.Label9, key);
        QDesktopServices::unsetUrlHandler("https");
        ASSERT_EQ(recorder.opened.size(), 1u);
        EXPECT_EQ(recorder.opened[0].toString().toStdString(), AuthorPageAddress);
    }
}

// Reached with Tab, each control looks different from how it looked just before.
TEST(MainWindow, TheControlThatHasTheKeyboardShowsIt) {
    TForm1 form;
    ShowActive(form);
    // Starts on the last control of the ring, so the first Tab reaches Button1. The rows must stay
    // in Tab order, because each step goes on from the control before.
    form.Label9->setFocus(Qt::OtherFocusReason);
    const std::vector<std::pair<std::string, QWidget*>> rows = {
        {"Button1", form.Button1},
        {"RichEdit1", form.RichEdit1},
        {"CheckBox1", form.CheckBox1},
        {"Label9", form.Label9},
    };
    for (const auto& [name, control] : rows) {
        SCOPED_TRACE(name);
        // Taken before the Tab, while the focus is still on the previous control.
        const QImage without = control->grab().toImage();
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        ASSERT_TRUE(control->hasFocus());
        EXPECT_NE(control->grab().toImage(), without);
    }
}

} // namespace
} // namespace kursofon

#include "MainWindowTest.moc"
