#pragma once

#include "base/SettingsReader.h"
#include "quotes/RawData.h"
#include "smtp/TIdMessage.h"
#include "smtp/TIdSMTP.h"
#include "window/TLabel.h"
#include "window/TRichEdit.h"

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
class TForm1 : public QWidget {
    Q_OBJECT
public:
    explicit TForm1(QWidget* parent = nullptr);

    // Reads the settings file into the labels, the program-wide settings and the timer's period.
    // Throws EInOutError or EConvertError, leaving what the steps before the failure had set.
    void FormCreate();
    // One poll cycle; run by every tick of Timer1 and every press of Button1.
    void Timer1Timer();
    // Opens AuthorPageAddress in the user's browser; a failure reports nothing.
    void Label9Click();
    // Whether every control exists: what runs while the window is being made (accessibility
    // events, a font change) finds some of them missing.
    bool Built() const { return built_; }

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

private:
    // Puts what the settings file gave into the labels and the program-wide settings.
    void ShowSettings(const SettingsRead& read);

    bool built_ = false; // every control exists
};

} // namespace kursofon
