#pragma once
// The application object without its windows: it owns the folders, both settings stores, the
// languages and the three passwords for the whole run, and runs the start-up and exit steps
// that need no window in their order. The editor adds its windows between these steps. Its
// languages are the process language that LocalText() follows.
#include "app/folders.h"
#include "base/language.h"
#include "base/messages.h"
#include "app/password.h"
#include "app/settings.h"
#include "app/startup.h"

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace lumivo {

struct AppShellOptions {
    FolderOptions folders;             // --app and --data
    std::filesystem::path profileFile; // empty: the per-user store of the folder environment
    std::vector<std::string> args;     // the command line, for the screen switch
    std::function<unsigned()> random;  // random starts of new password records; empty: system
    std::function<int()> detectLanguage = detectUserLanguage;
    std::function<void()> powerOff = RequestSystemPowerOff;
};

class AppShell {
public:
    // Opens the per-user store, reads the three passwords (writing the two defaults on a first
    // start), computes the folders and reads the command line, in that order.
    AppShell(AppShellOptions options, MessageSink& messages);

    const Folders& folders() const { return folders_; }
    SettingsFile& settings() { return settings_; }
    ProfileStore& profile() { return profile_; }
    Passwords& passwords() { return passwords_; }
    Languages& languages() { return languages_; }
    AutoShutdown& autoShutdown() { return shutdown_; }
    std::optional<int> screenSwitch() const { return screenSwitch_; }

    // Asks for the start-up password through `ask` (nullopt = cancel) when one is set. False
    // means the program ends: cancelled, or wrong ("Password incorrect" has been shown).
    bool PassStartupPassword(const std::function<std::optional<std::string>()>& ask);
    // Reads "Auto Shutdown" and "Shutdown Time" and takes hour:minute as the start time.
    void StartAutoShutdown(int hour, int minute);
    // Applies the stored "Settings"/"Language".
    void ApplyStoredLanguage();
    // Shows a message in the current language.
    void Show(const PasswordMessage& message);

    // Exit clean-up: removes the "~*" files of the temporary folder and the folder when empty.
    bool Exit();

private:
    MessageSink& messages_;
    ProfileStore profile_;
    Passwords passwords_;
    Folders folders_;
    SettingsFile settings_;
    Languages languages_;
    AutoShutdown shutdown_;
    std::optional<int> screenSwitch_;
};

} // namespace lumivo
