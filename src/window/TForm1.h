#pragma once

#include "base/SettingsReader.h"
#include "cycle/CycleLog.h"
#include "quotes/RawData.h"
#include "smtp/TIdMessage.h"
#include "smtp/TIdSMTP.h"
#include "window/TLabel.h"
#include "window/TRichEdit.h"
#include "window/WorkerThread.h"

#include <QCheckBox>
#include <QPushButton>
#include <QTimer>
#include <QWidget>

#include <string_view>

namespace kursofon {

// The author's web page, shown and opened by the link label Label9.
inline constexpr std::string_view AuthorPageAddress = "https://kursofon.pl/";

// The main window. It owns every control and component under its design name, public so that the
// poll cycle and the tests reach them. Its handlers are the program's only entry points; each runs
// through Dispatch, so an error that leaves one is shown in the error box.
//
// The poll cycle runs on a thread of its own (WorkerThread): the window repaints, answers the
// window manager and reacts to its controls while a cycle waits on a server. While a cycle runs,
// the cycle's components (RichEdit2, IdSMTP1, IdMessage1) are the cycle's alone.
class TForm1 : public QWidget {
    Q_OBJECT
public:
    explicit TForm1(QWidget* parent = nullptr);
    // Waits for a running cycle to end, so that a send is never cut off; its line is logged.
    ~TForm1() override;

    // Reads the settings file into the labels, the program-wide settings and the timer's period.
    // Throws EInOutError or EConvertError, leaving what the steps before the failure had set.
    void FormCreate();
    // Starts one poll cycle; run by every tick of Timer1 and every press of Button1. One runs at a
    // time: a tick or a press while a cycle runs is held, at most one, and starts the next cycle
    // as soon as this one has ended. The cycle's record is applied on the window's thread: the
    // report, the caption, the cycle's log line, then its error box.
    void Timer1Timer();
    // Opens AuthorPageAddress in the user's browser; a failure reports nothing.
    void Label9Click();
    // Opens the settings dialog (the window's context menu, Ctrl+,); what it saves is read again
    // at once, as at start-up.
    void OpenSettings();
    // From the start of a poll cycle until its record has been applied.
    bool CycleRunning() const { return cycles_.Running(); }

    TLabel* Label1 = nullptr;
    TLabel* Label2 = nullptr;
    TLabel* Label3 = nullptr;
    TLabel* Label4 = nullptr;
    TLabel* Label5 = nullptr;
    TLabel* Label6 = nullptr;
    TLabel* Label7 = nullptr;
    TLabel* Label8 = nullptr;
    TLabel* Label10 = nullptr;
    TLabel* Label11 = nullptr;
    TLabel* Label13 = nullptr;
    TLabel* Label14 = nullptr;
    TLabel* Label9 = nullptr;
    QPushButton* Button1 = nullptr;
    TRichEdit* RichEdit1 = nullptr;
    QCheckBox* CheckBox1 = nullptr;
    // The raw data of the last cycle that fetched; never shown.
    RawData RichEdit2;
    QTimer* Timer1 = nullptr;
    TIdSMTP IdSMTP1;
    TIdMessage IdMessage1;

protected:
    void changeEvent(QEvent* event) override;
    // Closing while a cycle runs hides the window at once and ends the program when the cycle
    // has ended.
    void closeEvent(QCloseEvent* event) override;

private:
    // Puts what the settings file gave into the labels and the program-wide settings.
    void ShowSettings(const SettingsRead& read);
    // What a finished cycle leaves in the window.
    void ApplyCycle(const CycleRecord& record);

    bool built_ = false;      // every control exists: a font change before lays nothing out
    bool cycleHeld_ = false;  // a tick or a press came while a cycle ran
    bool closeAsked_ = false; // closed while a cycle ran: the program ends with the cycle
    bool destroying_ = false; // the window is going: a cycle's record is only logged
    // Last, so that it goes first: its worker uses the components above.
    WorkerThread<CycleRecord> cycles_;
};

} // namespace kursofon
