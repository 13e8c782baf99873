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

    TLabel* Label1;
    TLabel* Label2;
    TLabel* Label3;
    TLabel* Label4;
    TLabel* Label5;
    TLabel* Label6;
    TLabel* Label7;
    TLabel* Label8;
    TLabel* Label10;
    TLabel* Label11;
    TLabel* Label13;
    TLabel* Label14;
    TLabel* Label9;
    QPushButton* Button1;
    TRichEdit* RichEdit1;
    QCheckBox* CheckBox1;
    // The raw data of the last cycle that fetched; never shown.
    RawData RichEdit2;
    QTimer* Timer1;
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
