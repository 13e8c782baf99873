#include "support/GnomeKeyring.h"

#include <csignal>
#include <stdexcept>

namespace kursofon::test {
namespace {

constexpr const char* Unlocking = "keyring test password";

} // namespace

GnomeKeyring::GnomeKeyring() {
    const std::string home = home_.Path().string();
    const std::string password = home_.Write("unlock", Unlocking).string();
    std::filesystem::create_directory(home_.Path() / "run");
    std::filesystem::permissions(home_.Path() / "run", std::filesystem::perms::owner_all);
    // env and sh exec in turn, so the process started is the daemon itself. --unlock reads the
    // password from standard input, makes the login keyring with it and unlocks it.
    process_ = std::make_unique<ChildProcess>(std::vector<std::string>{
        "env", "-u", "GNOME_KEYRING_CONTROL", "-u", "DISPLAY", "-u", "WAYLAND_DISPLAY",
        "HOME=" + home, "XDG_DATA_HOME=" + home + "/data", "XDG_CONFIG_HOME=" + home + "/config",
        "XDG_RUNTIME_DIR=" + home + "/run", "sh", "-c",
        "exec gnome-keyring-daemon --unlock --components=secrets --foreground <\"$0\"", password});
    RunProgram({"gdbus", "wait", "--session", "--timeout", "20", "org.freedesktop.secrets"});
}

GnomeKeyring::~GnomeKeyring() {
    Thaw(); // a stopped process would never see the SIGTERM that ends it
    process_.reset();
    WaitUntilNoSecretService();
}

void GnomeKeyring::Lock() {
    RunProgram({"gdbus", "call", "--session", "--dest", "org.freedesktop.secrets", "--object-path",
                "/org/freedesktop/secrets", "--method", "org.freedesktop.Secret.Service.Lock",
                "['/org/freedesktop/secrets/collection/login']"});
}

void GnomeKeyring::Freeze() {
    ::kill(process_->Pid(), SIGSTOP);
}

void GnomeKeyring::Thaw() {
    ::kill(process_->Pid(), SIGCONT);
}

void WaitUntilNoSecretService() {
    // gdbus waits for a name to appear, not to go: ask the bus until it says nobody has it.
    for (int attempt = 0; attempt < 200; ++attempt) {
        try {
            RunProgram({"gdbus", "call", "--session", "--dest", "org.freedesktop.DBus",
                        "--object-path", "/org/freedesktop/DBus", "--method",
                        "org.freedesktop.DBus.GetNameOwner", "org.freedesktop.secrets"});
        } catch (const std::runtime_error&) {
            return; // "has no owner"
        }
    }
    throw std::runtime_error("the secret service stayed on the bus");
}

} // namespace kursofon::test
