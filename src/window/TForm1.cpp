#include "window/TForm1.h"

#include "base/PollInterval.h"
#include "base/Settings.h"
#include "base/SettingsReader.h"
#include "base/StopRequest.h"
#include "cycle/PollCycle.h"
#include "sms/RecipientAddress.h"
#include "window/AccessibleWindow.h"
#include "window/CaptionLayout.h"
#include "window/CaptionTime.h"
#include "window/DesktopIdentity.h"
#include "window/Dispatch.h"
#include "window/EnterClicks.h"
#include "window/SettingsDialog.h"
#include "window/StartUp.h"
#include "window/TelephoneNumberGroup.h"

#include <QAction>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QDesktopServices>
#include <QEvent>
#include <QUrl>

#include <array>
#include <memory>

namespace kursofon {
namespace {

// The design's 382 x 228 pixels include a 4-pixel sizeable border and a 19-pixel title bar; the
// controls are placed in what is left. The window manager adds its own frame around it.
constexpr QSize ClientSize(382 - 2 * 4, 228 - 2 * 4 - 19);
constexpr QPoint DesignPlace(195, 107);

// "MS Sans Serif" where it exists; otherwise Liberation Sans, which has Arial's widths, close
// enough to it that the design's captions still fit beside each other.
QFont DesignFont(int pixelHeight) {
    QFont font;
    font.setFamilies({QStringLiteral("MS Sans Serif"), QStringLiteral("Microsoft Sans Serif"),
                      QStringLiteral("Liberation Sans"), QStringLiteral("DejaVu Sans")});
    font.setStyleHint(QFont::SansSerif);
    font.setPixelSize(pixelHeight);
    return font;
}

void SetTextColour(QWidget* widget, QColor colour) {
    QPalette palette = widget->palette();
    palette.setColor(QPalette::WindowText, colour);
    widget->setPalette(palette);
}

} // namespace

TForm1::TForm1(QWidget* parent)
    : QWidget(parent),
      cycles_([this](const CycleRecord& record) { Dispatch([&] { ApplyCycle(record); }); }) {
    InstallAccessibleWindow();
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                   Qt::WindowCloseButtonHint);
    setWindowTitle(QStringLiteral("Kursofon"));
    setWindowIcon(ProgramIcon());
    setFont(DesignFont(11));
    move(DesignPlace);
    resize(ClientSize);

    // Made in the order the eye reads them, top to bottom and left to right: screen readers take
    // the window's children in the order they were made.
    Button1 = new QPushButton(QStringLiteral("Start"), this);
    Button1->setGeometry(Button1Design);
    Button1->setFont(DesignFont(13));
    connect(Button1, &QPushButton::clicked, this, [this] { Dispatch([this] { Timer1Timer(); }); });

    RichEdit1 = new TRichEdit(this, RichEdit1Design);
    RichEdit1->setAccessibleName(QStringLiteral("Raport"));
    RichEdit1->setAccessibleDescription(
        QStringLiteral("Notowania z ostatniego cyklu; tylko do odczytu"));

    CheckBox1 = new QCheckBox(QStringLiteral("Dane z Parkietu"), this);
    CheckBox1->setGeometry(CheckBox1Design);
    CheckBox1->setChecked(true);

    // Each caption is its value's buddy: screen readers read the value labelled by the caption.
    Label2 = new TLabel(this, 8, 120, "Numer telefonu:");
    // The number as one thing, its pieces in a group; LayOutCaptions places the group.
    auto* telephoneNumber = new TelephoneNumberGroup(this);
    Label2->setBuddy(telephoneNumber);
    Label6 = new TLabel(telephoneNumber, 88, 120, "aaa");
    SetTextColour(Label6, QColor(0, 0, 255));
    Label4 = new TLabel(telephoneNumber, 112, 120, "xxx");
    SetTextColour(Label4, QColor(255, 0, 0));
    Label5 = new TLabel(telephoneNumber, 136, 120, "yyyyyy");
    SetTextColour(Label5, QColor(255, 0, 255));
    telephoneNumber->Follow({Label6, Label4, Label5});

    Label1 = new TLabel(this, 8, 136, "Interval:");
    Label3 = new TLabel(this, 48, 136, "Label3");
    SetTextColour(Label3, QColor(0, 128, 0));
    Label1->setBuddy(Label3);
    Label13 = new TLabel(this, 8, 152, "Adres e-mail:");
    Label14 = new TLabel(this, 72, 152, "Label14");
    SetTextColour(Label14, QColor(128, 0, 128));
    Label13->setBuddy(Label14);
    Label7 = new TLabel(this, 8, 168, "Serwer:");
    Label10 = new TLabel(this, 48, 168, "Label10");
    SetTextColour(Label10, QColor(128, 0, 128));
    Label7->setBuddy(Label10);
    Label9 = new TLabel(this, 256, 176, std::string(AuthorPageAddress), TLabel::Kind::Link);
    SetTextColour(Label9, QColor(0, 0, 255));
    Label9->setAccessibleDescription(QStringLiteral("Strona autora, ") + Label9->text());
    connect(Label9, &TLabel::Clicked, this, [this] { Dispatch([this] { Label9Click(); }); });
    Label8 = new TLabel(this, 8, 184, "Username:");
    Label11 = new TLabel(this, 64, 184, "Label11");
    SetTextColour(Label11, QColor(128, 0, 128));
    Label8->setBuddy(Label11);

    setTabOrder(Button1, RichEdit1);
    setTabOrder(RichEdit1, CheckBox1);
    setTabOrder(CheckBox1, Label9);
    // Enter acts on the button and the check box as Space does.
    auto* enter = new EnterClicks(this);
    Button1->installEventFilter(enter);
    CheckBox1->installEventFilter(enter);

    // The settings dialog, from the window's context menu or the keyboard.
    auto* settings = new QAction(QStringLiteral("Ustawienia…"), this);
    settings->setShortcuts({QKeySequence(Qt::CTRL | Qt::Key_Comma), QKeySequence::Preferences});
    settings->setShortcutContext(Qt::WindowShortcut);
    connect(settings, &QAction::triggered, this, [this] { Dispatch([this] { OpenSettings(); }); });
    addAction(settings);
    setContextMenuPolicy(Qt::ActionsContextMenu);
    // The way there for a new user, whom the start-up box told only that data.dat is missing.
    setToolTip(QStringLiteral("Ustawienia: prawy przycisk myszy albo Ctrl+,"));

    // Armed as soon as its handler is attached: it counts from here, before any setting is read.
    Timer1 = new QTimer(this);
    Timer1->setTimerType(Qt::PreciseTimer);
    Timer1->setInterval(DesignPollPeriod);
    RunOnTimeout(*Timer1, [this] { Timer1Timer(); });
    Timer1->start();

    LayOutCaptions(*this, ClientSize);
    built_ = true;
}

TForm1::~TForm1() {
    destroying_ = true;
    cycles_.Wait();
}

// A font set later (a style sheet's, say) lays the window out again; the labels have already
// sized themselves to it.
void TForm1::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (built_ && event->type() == QEvent::FontChange)
        LayOutCaptions(*this, ClientSize);
}

void TForm1::FormCreate() {
    // What was read is shown even when reading fails part-way: the labels of the steps before
    // the failure show their settings, the later ones keep their design captions.
    SettingsRead read;
    try {
        ReadSettingsFile(read);
    } catch (...) {
        ShowSettings(read);
        throw;
    }
    ShowSettings(read);

    // Setting the interval restarts a running timer, so leave it alone when it already matches.
    const int period = PollPeriod(read.interval);
    if (Timer1->interval() != period)
        Timer1->setInterval(period);
}

void TForm1::ShowSettings(const SettingsRead& read) {
    if (read.telephonePieces) {
        Label6->SetCaption((*read.telephonePieces)[0]);
        Label4->SetCaption((*read.telephonePieces)[1]);
        Label5->SetCaption((*read.telephonePieces)[2]);
    }
    if (read.intervalText)
        Label3->SetCaption(IntervalCaption(*read.intervalText, read.interval));
    if (read.mailAddress)
        Label14->SetCaption(*read.mailAddress);
    if (read.smtpServer)
        Label10->SetCaption(*read.smtpServer);
    if (read.smtpUser)
        Label11->SetCaption(*read.smtpUser);
    LayOutCaptions(*this, ClientSize);
    SetProgramWideSettings(read);
}

// One poll cycle: the same for a tick and a press of "Start". It writes one line to the cycle
// log, also when it fails; the error then goes to the error box, or the stop ends the program.
void TForm1::Timer1Timer() {
    if (cycles_.Running()) {
        cycleHeld_ = true;
        return;
    }
    // What the cycle reads is taken now, on the window's thread, and goes with it.
    auto password = std::make_shared<const SecretText>(SmtpPassword.Copy());
    cycles_.Start([this, password, fetchingOn = CheckBox1->isChecked(),
                   recipientAddress = ComposeRecipientAddress(Label6->Caption(), Label4->Caption(),
                                                              Label5->Caption()),
                   tickers = Tickers, mail = std::array{MailAddress, SmtpServer, SmtpUser}] {
        const CycleInputs inputs{
            .fetchingOn = fetchingOn,
            .recipientAddress = recipientAddress,
            .tickers = tickers,
            .mail = {mail[0], mail[1], mail[2], *password},
        };
        return RunPollCycle(inputs, {RichEdit2, IdMessage1, IdSMTP1});
    });
}

void TForm1::ApplyCycle(const CycleRecord& record) {
    RichEdit1->SetText(record.report);
    if (record.sentAt)
        setWindowTitle(CaptionAfterSending(*record.sentAt));
    LogCycle(record);
    if (destroying_)
        return;
    if (closeAsked_) {
        QCoreApplication::quit();
        return;
    }
    // The held tick goes first: the next one may come while the error box is open.
    if (cycleHeld_ && !StopRequested()) {
        cycleHeld_ = false;
        Dispatch([this] { Timer1Timer(); });
    }
    if (record.error)
        ReportError(*record.error);
}

void TForm1::closeEvent(QCloseEvent* event) {
    if (!cycles_.Running()) {
        QWidget::closeEvent(event);
        return;
    }
    closeAsked_ = true;
    hide();
    event->ignore();
}

void TForm1::OpenSettings() {
    SettingsDialog dialog(this);
    connect(&dialog, &SettingsDialog::Saved, this, [this] { ReadSettingsAgain(*this); });
    dialog.exec();
}

void TForm1::Label9Click() {
    QDesktopServices::openUrl(QUrl(QString::fromLatin1(
        AuthorPageAddress.data(), static_cast<qsizetype>(AuthorPageAddress.size()))));
}

} // namespace kursofon
