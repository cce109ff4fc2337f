/*
 * Builds the windowless application object from its options: the profile, the passwords, the
 * folders, the settings, the languages, the auto-shutdown and the command line's screen switch.
 * The constructor loads the passwords and makes its languages the process language. The password
 * check, auto-shutdown, stored language and exit clean-up each wait for their own call.
 */
#include "app/app_shell.h"
#include "app/language_choice.h"

#include "base/texts.h"

namespace lumivo {

namespace {
// An explicit profile file wins; an empty one falls back to the per-user store path.
std::filesystem::path profileFileOf(const AppShellOptions& o) {
    return o.profileFile.empty() ? profileStorePath(o.folders.env) : o.profileFile;
}
} // namespace

// Members are built in declaration order, which this list follows: passwords_ needs profile_, and
// settings_ and languages_ need folders_.
AppShell::AppShell(AppShellOptions options, MessageSink& messages)
    : messages_(messages), profile_(profileFileOf(options)),
      passwords_(profile_, std::move(options.random)), folders_(Folders::compute(options.folders)),
      settings_(folders_.settingsFile()),
      languages_(folders_.languageFolder(), messages, std::move(options.detectLanguage)),
      shutdown_(std::move(options.powerOff)), screenSwitch_(ParseScreenSwitch(options.args)) {
    passwords_.Load();
    // The core's rules look their messages up in the language this shell switches.
    languages_.MakeProcessLanguage();
}

bool AppShell::PassStartupPassword(const std::function<std::optional<std::string>()>& ask) {
    if (!passwords_.StartupPasswordNeeded()) return true;
    // An empty ask counts as cancelling.
    switch (passwords_.CheckStartup(ask ? ask() : std::nullopt)) {
    case Passwords::StartupResult::NoPassword:
    case Passwords::StartupResult::Accepted:
        return true;
    case Passwords::StartupResult::Cancelled:
        return false;
    case Passwords::StartupResult::Incorrect:
        break;
    }
    // Only Incorrect reaches here.
    Show(Passwords::IncorrectMessage());
    return false;
}

void AppShell::StartAutoShutdown(int hour, int minute) {
    shutdown_.Configure(settings_.Get(setting::kAutoShutdown) != 0,
                        settings_.Get(setting::kShutdownTime), hour, minute);
}

void AppShell::ApplyStoredLanguage() {
    applyStoredLanguage(languages_, profile_);
}

void AppShell::Show(const PasswordMessage& m) {
    messages_.showMessage(languages_.text(m.textId), languages_.text(m.titleId), m.icon);
}

bool AppShell::Exit() {
    return cleanTemporaryFolder(folders_.tempFolder());
}

} // namespace lumivo
