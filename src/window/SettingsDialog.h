#pragma once

#include "base/SettingsWriter.h"
#include "window/WorkerThread.h"

#include <QDialog>

#include <array>
#include <optional>
#include <string>
#include <vector>

class QCheckBox;
class QDialogButtonBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QSpinBox;

namespace kursofon {

// The settings dialog: edits data.dat in the working folder, the file the program reads, and
// writes it back so that the reader reads exactly what was entered (SettingsWriter). Each field
// says what is wrong with its value before it is saved, but what the file can hold is saved. A
// new password goes to the desktop's secret store, line 19 left empty; where no store answers,
// the dialog says so and offers line 19. Saving runs off the window's thread; Saved follows.
class SettingsDialog : public QDialog {
    Q_OBJECT
public:
    explicit SettingsDialog(QWidget* parent = nullptr);
    ~SettingsDialog() override;

    // What the fields hold now, as the file would get it; the password as typed.
    SettingsValues Values() const;

    QLineEdit* Telephone = nullptr;
    QSpinBox* IntervalMinutes = nullptr;
    QLineEdit* MailAddress = nullptr;
    QLineEdit* SmtpServer = nullptr;
    QLineEdit* SmtpUser = nullptr;
    QLineEdit* Password = nullptr;
    QCheckBox* PasswordInFile = nullptr; // line 19 in place of the secret store
    std::array<QLineEdit*, 6> Symbols = {};
    QLabel* Status = nullptr;
    // The checks, run off the window's thread with the settings as the fields hold them: the day's
    // files fetched and, per symbol, its last line there (a symbol never found is most likely
    // misspelt); a test message sent, the exchange shown with the password hidden.
    QPushButton* CheckData = nullptr;
    QPushButton* SendTest = nullptr;
    QPlainTextEdit* CheckResult = nullptr;

signals:
    // The file has been written; the running program reads it again.
    void Saved();

public slots:
    // Saves, off the window's thread; the dialog closes once the file is written.
    void accept() override;

private:
    struct SaveOutcome {
        std::vector<std::string> changes; // what had to change beyond the values
        std::optional<std::string> error;
        bool storeFailed = false; // the password could not go to the secret store
    };

    void Load();
    void ShowHints();
    void Finish(const SaveOutcome& outcome);
    void RunCheck(bool send);
    void ShowCheck(const std::string& result);

    // Line 7 as the file had it, written back as it was while the minutes stay untouched, so
    // that "$927C0" stays "$927C0".
    std::string loadedInterval_;
    int loadedMinutes_ = 10;
    QLabel* telephoneHint_ = nullptr;
    QLabel* intervalHint_ = nullptr;
    QLabel* serverHint_ = nullptr;
    QLabel* passwordHint_ = nullptr;
    std::vector<std::pair<QLineEdit*, QLabel*>> spacesHints_;
    QDialogButtonBox* buttons_ = nullptr;
    WorkerThread<SaveOutcome> saving_;
    WorkerThread<std::string> checking_;
};

} // namespace kursofon
