/*
 * Reads the settings into the main window through Dispatch and logs each reading, whether it
 * succeeded or failed; the two public functions differ only in the SettingsReading they pass on.
 */
#include "window/StartUp.h"

#include "base/CaughtError.h"
#include "base/SettingsFile.h"
#include "cycle/CycleLog.h"
#include "window/Dispatch.h"
#include "window/TForm1.h"

#include <filesystem>

namespace kursofon {
namespace {

void ReadSettings(TForm1& Form1, SettingsReading reading) {
    Dispatch([&Form1, reading] {
        const std::string folder = std::filesystem::current_path().string();
        try {
            Form1.FormCreate();
        } catch (...) {
            // Logged before the rethrow, so the line is written before Dispatch gets the error.
            LogStartUp(folder, Form1.Timer1->interval(), CaughtSettingsErrorMessage(), reading);
            throw;
        }
        LogStartUp(folder, Form1.Timer1->interval(), std::nullopt, reading);
    });
}

} // namespace

void ReadSettingsAtStartUp(TForm1& Form1) {
    ReadSettings(Form1, SettingsReading::AtStart);
}

void ReadSettingsAgain(TForm1& Form1) {
    ReadSettings(Form1, SettingsReading::Again);
}

} // namespace kursofon
