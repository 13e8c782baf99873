#include "window/StartUp.h"

#include "base/CaughtError.h"
#include "base/SettingsFile.h"
#include "cycle/CycleLog.h"
#include "window/Dispatch.h"
#include "window/TForm1.h"

#include <filesystem>

namespace kursofon {

void ReadSettingsAtStartUp(TForm1& Form1) {
    Dispatch([&Form1] {
        const std::string folder = std::filesystem::current_path().string();
        try {
            Form1.FormCreate();
        } catch (...) {
            LogStartUp(folder, Form1.Timer1->interval(), CaughtSettingsErrorMessage());
            throw;
        }
        LogStartUp(folder, Form1.Timer1->interval(), std::nullopt);
    });
}

} // namespace kursofon
