/*
 * Builds the settings form, fills it from data.dat, and runs saving and checks on two workers.
 * Load fills the fields once, before the change signals are connected; after that each edit passes
 * through ShowHints, which only advises and never blocks a save. A save or a check first copies
 * the fields with Values on the window's thread, then hands the copy to a worker that touches no
 * widget. Finish and ShowCheck take the workers' results back into the dialog. The password field
 * starts empty, and empty means unchanged throughout.
 */
#include "window/SettingsDialog.h"

#include "base/CaughtError.h"
#include "base/Errors.h"
#include "base/EscapedText.h"
#include "base/SettingsFile.h"
#include "base/StrToInt.h"
#include "cycle/PollCycle.h"
#include "quotes/FetchQuoteReport.h"
#include "quotes/RawData.h"
#include "secret/SecretStore.h"
#include "sms/RecipientAddress.h"
#include "smtp/ServerAddress.h"
#include "smtp/TIdSMTP.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>

#include <cerrno>
#include <climits>

namespace kursofon {
namespace {

constexpr int MinuteMs = 60'000;
constexpr int ShortestMinutes = 10;

// Encodes in the locale's 8-bit encoding, the reverse of Shown. Lengths taken from the result
// count bytes, not characters.
std::string Bytes(const QString& text) {
    const QByteArray bytes = text.toLocal8Bit();
    return {bytes.constData(), static_cast<std::size_t>(bytes.size())};
}

QString Shown(const std::string& bytes) {
    return QString::fromLocal8Bit(bytes.data(), static_cast<qsizetype>(bytes.size()));
}

// The empty test comes first because front and back need at least one character.
bool SpacesAtAnEnd(const QString& text) {
    return !text.isEmpty() && (text.front().isSpace() || text.back().isSpace());
}

// A hint under a field, read by screen readers as the field's description too.
QLabel* Hint(QWidget* parent) {
    auto* hint = new QLabel(parent);
    // One line each: the dialog is as wide as its longest hint, and no row is ever squeezed.
    hint->setTextFormat(Qt::PlainText);
    QFont small = hint->font();
    small.setPointSizeF(small.pointSizeF() * 0.9);
    hint->setFont(small);
    return hint;
}

// An empty text hides the label, so its row takes no room, and clears the description a screen
// reader would otherwise still read.
void SetHint(QLabel* hint, QWidget* field, const QString& text) {
    hint->setText(text);
    hint->setVisible(!text.isEmpty());
    field->setAccessibleDescription(text);
}

// The password of line 19 as the file holds it now; empty when there is no file.
SecretText PasswordInTheFile() {
    try {
        SettingsFile file;
        file.SkipLines(18);
        return file.ReadSecretLine();
    } catch (const EInOutError& error) {
        if (error.ErrorCode() == ENOENT)
            return {};
        throw;
    }
}

} // namespace

SettingsDialog::SettingsDialog(QWidget* parent)
    : QDialog(parent), saving_([this](const SaveOutcome& outcome) { Finish(outcome); }),
      checking_([this](const std::string& result) { ShowCheck(result); }) {
    setWindowTitle(QStringLiteral("Kursofon: ustawienia"));
    auto* form = new QFormLayout(this);
    form->setFieldGrowthPolicy(QFormLayout::ExpandingFieldsGrow);

    // Each row: the caption as the field's buddy (Alt and the underlined letter reach it), the
    // field named after it for screen readers, and a hint under it.
    const auto addRow = [this, form](const QString& caption, QWidget* field) {
        auto* label = new QLabel(caption, this);
        label->setBuddy(field);
        // "&Numer telefonu:" becomes "Numer telefonu": the shortcut mark and the colon are for the
        // eye only.
        field->setAccessibleName(
            QString(caption).remove(QLatin1Char('&')).remove(QLatin1Char(':')));
        form->addRow(label, field);
    };
    const auto addHint = [this, form] {
        QLabel* hint = Hint(this);
        // rowCount() is the first row not yet used, so the hint lands in a new row right under the
        // field added last, in the field column.
        form->setWidget(form->rowCount(), QFormLayout::FieldRole, hint);
        return hint;
    };
    const auto addLine = [&](const QString& caption) {
        auto* field = new QLineEdit(this);
        addRow(caption, field);
        return field;
    };

    Telephone = addLine(QStringLiteral("&Numer telefonu:"));
    Telephone->setPlaceholderText(QStringLiteral("+48601234567"));
    telephoneHint_ = addHint();

    IntervalMinutes = new QSpinBox(this);
    // INT_MAX / 60000 is 35791, and 35791 minutes are 2147460000 ms, so the multiplication in
    // Values cannot overflow an int.
    IntervalMinutes->setRange(1, INT_MAX / MinuteMs);
    IntervalMinutes->setSuffix(QStringLiteral(" min"));
    addRow(QStringLiteral("&Interwał:"), IntervalMinutes);
    intervalHint_ = addHint();

    MailAddress = addLine(QStringLiteral("&Adres e-mail nadawcy:"));
    // Fields paired here have no hint but the one about spaces. The telephone and the server have
    // fuller hints of their own, to which ShowHints adds that warning.
    spacesHints_.emplace_back(MailAddress, addHint());
    SmtpServer = addLine(QStringLiteral("&Serwer SMTP:"));
    SmtpServer->setPlaceholderText(QStringLiteral("smtp.example.pl:587"));
    serverHint_ = addHint();
    SmtpUser = addLine(QStringLiteral("&Użytkownik:"));
    spacesHints_.emplace_back(SmtpUser, addHint());

    Password = addLine(QStringLiteral("&Hasło:"));
    Password->setEchoMode(QLineEdit::Password);
    Password->setPlaceholderText(QStringLiteral("bez zmian"));
    PasswordInFile =
        new QCheckBox(QStringLiteral("Hasło w pliku data.dat (&linia 19, jawnym tekstem)"), this);
    form->setWidget(form->rowCount(), QFormLayout::FieldRole, PasswordInFile);
    passwordHint_ = addHint();

    // The captions count from 1 while the slots count from 0, so Alt+1 reaches Symbols[0].
    for (std::size_t slot = 0; slot < Symbols.size(); ++slot) {
        Symbols[slot] = addLine(QStringLiteral("Symbol &%1:").arg(slot + 1));
        spacesHints_.emplace_back(Symbols[slot], addHint());
    }

    CheckResult = new QPlainTextEdit(this);
    CheckResult->setReadOnly(true);
    CheckResult->setAccessibleName(QStringLiteral("Wynik sprawdzenia"));
    CheckResult->setMinimumHeight(fontMetrics().lineSpacing() * 6);
    CheckResult->hide();
    form->addRow(CheckResult);

    Status = new QLabel(this);
    Status->setWordWrap(true);
    Status->setTextFormat(Qt::PlainText);
    form->addRow(Status);
    buttons_ = new QDialogButtonBox(QDialogButtonBox::Save | QDialogButtonBox::Cancel, this);
    buttons_->button(QDialogButtonBox::Save)->setText(QStringLiteral("Zapisz"));
    buttons_->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("Anuluj"));
    // A button with the action role emits neither accepted nor rejected, so a check leaves the
    // dialog open and needs its own connection to clicked.
    CheckData = buttons_->addButton(QStringLiteral("Sp&rawdź dane"), QDialogButtonBox::ActionRole);
    SendTest =
        buttons_->addButton(QStringLiteral("&Wyślij próbny SMS"), QDialogButtonBox::ActionRole);
    connect(CheckData, &QPushButton::clicked, this, [this] { RunCheck(false); });
    connect(SendTest, &QPushButton::clicked, this, [this] { RunCheck(true); });
    connect(buttons_, &QDialogButtonBox::accepted, this, &SettingsDialog::accept);
    connect(buttons_, &QDialogButtonBox::rejected, this, &SettingsDialog::reject);
    form->addRow(buttons_);

    // Loading comes before the connections below, so filling the fields does not rework the hints
    // once per field; the single ShowHints at the end does it for all of them.
    Load();
    // The search goes through all descendants, so it also finds the line edit inside the spin box.
    // A line edit added to the form later needs no connection of its own if it is made before this
    // point.
    for (QLineEdit* field : findChildren<QLineEdit*>())
        connect(field, &QLineEdit::textChanged, this, &SettingsDialog::ShowHints);
    connect(IntervalMinutes, &QSpinBox::valueChanged, this, &SettingsDialog::ShowHints);
    connect(PasswordInFile, &QCheckBox::toggled, this, &SettingsDialog::ShowHints);
    ShowHints();
}

SettingsDialog::~SettingsDialog() {
    saving_.Wait(); // the file is never left half decided
    // A test message may still be on its way; closing the dialog waits for it.
    checking_.Wait();
}

// Reads strictly forward, so the skips fix the line numbers: 4 telephone, 7 interval, 10 mail
// address, 13 server, 16 user, 19 password, 22 to 27 symbols. When reading fails part-way, the
// fields already set keep their values. Changing one skip shifts everything after it.
void SettingsDialog::Load() {
    loadedInterval_ = std::to_string(ShortestMinutes * MinuteMs);
    bool passwordInFile = false;
    try {
        SettingsFile file;
        file.SkipLines(3);
        Telephone->setText(Shown(file.ReadLine()));
        file.SkipLines(2);
        loadedInterval_ = file.ReadLine();
        file.SkipLines(2);
        MailAddress->setText(Shown(file.ReadLine()));
        file.SkipLines(2);
        SmtpServer->setText(Shown(file.ReadLine()));
        file.SkipLines(2);
        SmtpUser->setText(Shown(file.ReadLine()));
        file.SkipLines(2);
        passwordInFile = !file.ReadSecretLine().Empty();
        file.SkipLines(2);
        for (QLineEdit* symbol : Symbols)
            symbol->setText(Shown(file.ReadLine()));
    } catch (const EInOutError& error) {
        if (error.ErrorCode() != ENOENT)
            Status->setText(QStringLiteral("Nie udało się odczytać data.dat: ") +
                            Shown(error.Message()));
    }
    try {
        const std::int32_t ms = StrToInt(loadedInterval_);
        // Whole minutes, rounded down but at least 1: 90000 ms shows as 1, and so does 30000 ms.
        // "$927C0" is 600000 ms and shows as 10.
        loadedMinutes_ = std::max(1, ms / MinuteMs);
    } catch (const EConvertError&) {
        loadedMinutes_ = ShortestMinutes;
    }
    // loadedMinutes_ is within the spin box's range, so the box takes it unclamped and Values can
    // compare the two to tell whether the user changed it.
    IntervalMinutes->setValue(loadedMinutes_);
    PasswordInFile->setChecked(passwordInFile);
    PasswordInFile->setVisible(passwordInFile);
}

SettingsValues SettingsDialog::Values() const {
    SettingsValues values;
    values.telephone = Bytes(Telephone->text());
    // Line 7 as it was while the minutes are untouched and it reads as a number.
    bool keep = IntervalMinutes->value() == loadedMinutes_;
    try {
        StrToInt(loadedInterval_);
    } catch (const EConvertError&) {
        keep = false;
    }
    values.interval = keep ? loadedInterval_ : std::to_string(IntervalMinutes->value() * MinuteMs);
    values.mailAddress = Bytes(MailAddress->text());
    values.smtpServer = Bytes(SmtpServer->text());
    values.smtpUser = Bytes(SmtpUser->text());
    values.smtpPassword = Bytes(Password->text());
    for (std::size_t slot = 0; slot < Symbols.size(); ++slot)
        values.tickers[slot] = Bytes(Symbols[slot]->text());
    return values;
}

// Works out every hint anew on each change, whichever field changed, because some depend on more
// than one widget.
void SettingsDialog::ShowHints() {
    const std::string telephone = Bytes(Telephone->text());
    // substr throws when the start lies beyond the end, so a short number gives empty pieces
    // instead. "+48601234567" splits into "+48", "601" and "234567"; "+4860" into "+48", "60" and
    // nothing.
    const auto piece = [&](std::size_t first, std::size_t count) {
        return first > telephone.size() ? std::string() : telephone.substr(first, count);
    };
    QString text = QStringLiteral("Wiadomości trafią na adres %1.")
                       .arg(Shown(ComposeRecipientAddress(piece(0, 3), piece(3, 3), piece(6, 6))));
    if (telephone.size() != 12)
        text = QStringLiteral("Numer ma %1 znaków, a bramka potrzebuje 12 (np. +48601234567). ")
                   .arg(telephone.size()) +
               text;
    if (SpacesAtAnEnd(Telephone->text()))
        text += QStringLiteral(" Spacje na początku lub końcu są częścią numeru.");
    SetHint(telephoneHint_, Telephone, text);

    const int minutes = IntervalMinutes->value();
    text = minutes < ShortestMinutes
               ? QStringLiteral("Krócej niż 10 minut: program i tak sprawdza co 10 minut.")
               : QString();
    // Taken from Values, so the hint shows exactly the text a save would write, the original
    // spelling included. The leading space is trimmed off below when no warning comes before it.
    text += QStringLiteral(" W pliku: %1 ms.").arg(Shown(Values().interval));
    SetHint(intervalHint_, IntervalMinutes, text.trimmed());

    const std::string server = Bytes(SmtpServer->text());
    const ServerAddress address = SplitServerAddress(server, DefaultSmtpPort);
    // The order matters: the empty case comes first, so front() has a character to read. The
    // second case is a line with exactly one colon that came back whole as the host, meaning no
    // port was split off. A line such as "::1" has several colons and goes on to the port hints.
    if (server.empty())
        text = QStringLiteral("Podaj serwer poczty wychodzącej.");
    else if (address.host == server && server.find(':') != std::string::npos &&
             server.find(':') == server.rfind(':') && server.front() != '[')
        text = QStringLiteral("Po dwukropku nie ma portu od 1 do 65535: cała linia zostanie "
                              "wzięta za nazwę serwera.");
    else if (address.port == DefaultImplicitTlsPort)
        text = QStringLiteral("Port 465: TLS od pierwszego bajtu.");
    else
        text = QStringLiteral("Port %1: STARTTLS, gdy serwer go oferuje.").arg(address.port);
    if (SpacesAtAnEnd(SmtpServer->text()))
        text += QStringLiteral(" Spacje na początku lub końcu są częścią nazwy.");
    SetHint(serverHint_, SmtpServer, text);

    for (const auto& [field, hint] : spacesHints_)
        SetHint(hint, field,
                SpacesAtAnEnd(field->text())
                    ? QStringLiteral("Spacje na początku lub końcu są częścią wartości.")
                    : QString());

    // The check box is tested first, so the plain-text warning shows even while the password field
    // is empty.
    if (PasswordInFile->isChecked())
        text = QStringLiteral("Uwaga: hasło zostanie zapisane w pliku data.dat jawnym tekstem.");
    else if (Password->text().isEmpty())
        text = QStringLiteral("Puste pole: hasło zostaje bez zmian.");
    else
        text = QStringLiteral("Hasło trafi do magazynu haseł pulpitu; linia 19 zostanie pusta.");
    SetHint(passwordHint_, Password, text);
}

void SettingsDialog::accept() {
    if (saving_.Running())
        return;
    // Disables the whole box: Cancel and both check buttons as well as Save.
    buttons_->setEnabled(false);
    Status->setText(QStringLiteral("Zapisywanie…"));
    // Read here because widgets may be used only on the window's thread. The worker gets this copy
    // and the box's state, so edits made meanwhile do not reach the save.
    auto values = std::make_shared<SettingsValues>(Values());
    const bool inFile = PasswordInFile->isChecked();
    saving_.Start([values, inFile] {
        SaveOutcome outcome;
        try {
            if (values->smtpPassword.Empty()) {
                values->smtpPassword = PasswordInTheFile(); // unchanged
            } else if (!inFile) {
                try {
                    StoreInSecretStore({values->smtpServer, values->smtpUser},
                                       values->smtpPassword.View());
                } catch (...) {
                    outcome.storeFailed = true;
                    throw;
                }
                values->smtpPassword.Clear(); // line 19 stays empty
            }
            const SecretText existing = ReadWholeSettingsFile();
            const RewrittenSettings rewritten = RewriteSettings(existing.View(), *values);
            // The file is replaced only after every earlier step has succeeded; a failure before
            // this leaves it as it was.
            ReplaceFileWhole(SettingsFileName, rewritten.text.View());
            outcome.changes = rewritten.changes;
        } catch (...) {
            outcome.error = CaughtErrorMessage();
        }
        return outcome;
    });
}

// One check at a time, of either kind: both buttons stay disabled until ShowCheck. It uses the
// fields as they stand, so values can be tried before they are saved.
void SettingsDialog::RunCheck(bool send) {
    if (checking_.Running())
        return;
    CheckData->setEnabled(false);
    SendTest->setEnabled(false);
    CheckResult->show();
    CheckResult->setPlainText(send ? QStringLiteral("Wysyłanie wiadomości próbnej…")
                                   : QStringLiteral("Pobieranie plików dnia…"));
    auto values = std::make_shared<SettingsValues>(Values());
    checking_.Start([values, send]() -> std::string {
        // Declared outside the try, so the lines gathered before a failure, such as half an SMTP
        // exchange, are still shown above the error.
        std::string text;
        try {
            if (!send) {
                RawData raw;
                FetchedSizes sizes;
                FetchQuoteReport(raw, values->tickers, sizes);
                text = "Pobrano " + std::to_string(sizes.contracts) + " + " +
                       std::to_string(sizes.shares) + " bajtów.\n";
                for (const std::string& ticker : values->tickers) {
                    if (ticker.empty())
                        continue;
                    // An empty result means no line contains the symbol, which is reported as a
                    // possible misspelling and not as an error.
                    const std::string_view line = raw.LastLineContaining(ticker);
                    text += EscapeControls(ticker) + ": " +
                            (line.empty() ? std::string("brak w plikach dnia; czy to dobra "
                                                        "pisownia?")
                                          : EscapeControls(line)) +
                            "\n";
                }
                return text;
            }
            if (values->smtpPassword.Empty())
                values->smtpPassword = PasswordInTheFile();
            // A message and client of its own, since those of the main window may be in use by a
            // running poll cycle.
            TIdMessage message;
            TIdSMTP client;
            client.LineObserver = [&text](SmtpLineDirection direction, std::string_view line) {
                text += (direction == SmtpLineDirection::Sent ? "C: " : "S: ") +
                        EscapeControls(line) + "\n";
            };
            const std::string& phone = values->telephone;
            // Cut the same way as in ShowHints, so the test goes to the very address the telephone
            // hint names.
            const auto piece = [&](std::size_t first, std::size_t count) {
                return first > phone.size() ? std::string() : phone.substr(first, count);
            };
            const CycleRecord record = SendNow(
                "This is a test message from Kursofon.\r\n",
                ComposeRecipientAddress(piece(0, 3), piece(3, 3), piece(6, 6)),
                {values->mailAddress, values->smtpServer, values->smtpUser, values->smtpPassword},
                message, client);
            // A failed send can come back in the record as well as by exception; both end up in
            // the text.
            if (record.error)
                text += "Nie wysłano: " + EscapeControls(record.error->message) + "\n";
            else
                text += "Serwer przyjął wiadomość.\n";
        } catch (...) {
            text += "Nie udało się: " + EscapeControls(CaughtErrorMessage()) + "\n";
        }
        return text;
    });
}

void SettingsDialog::ShowCheck(const std::string& result) {
    CheckResult->setPlainText(Shown(result));
    CheckData->setEnabled(true);
    SendTest->setEnabled(true);
}

// On failure the dialog stays open with everything as typed, ready for another try.
void SettingsDialog::Finish(const SaveOutcome& outcome) {
    buttons_->setEnabled(true);
    if (outcome.error) {
        Status->setText((outcome.storeFailed ? QStringLiteral("Magazyn haseł nie przyjął hasła: ")
                                             : QStringLiteral("Nie zapisano: ")) +
                        Shown(*outcome.error) +
                        (outcome.storeFailed
                             ? QStringLiteral(" Zaznacz „Hasło w pliku data.dat”, aby zapisać je "
                                              "w linii 19 (jawnym tekstem).")
                             : QString()));
        if (outcome.storeFailed)
            PasswordInFile->setVisible(true);
        adjustSize(); // room for the message
        return;
    }
    Status->clear();
    if (!outcome.changes.empty()) {
        QString text = QStringLiteral("Zapisano, z tą zmianą:");
        for (const std::string& change : outcome.changes)
            text += QLatin1Char('\n') + Shown(change);
        QMessageBox::information(this, QStringLiteral("Kursofon"), text);
    }
    // Saved goes out before the dialog closes, so the main window reads the file again while the
    // dialog still exists. The base class's accept is named outright because this class's own
    // would start another save.
    emit Saved();
    QDialog::accept();
}

} // namespace kursofon
