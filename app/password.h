#pragma once
// The three access passwords: scrambled 36-byte records kept per user, and the rules of the
// commands that check and change them. The dialogs only collect text and show what these
// rules answer.
#include "base/messages.h"

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace lumivo {

class ProfileStore;
class SettingsFile;

// Bytes 0-31 scrambled text and filler, 32 start index + 32, 33 length, 34-35 check value (LE).
// 36 zero bytes: no password.
using PasswordRecord = std::array<std::uint8_t, 36>;
inline constexpr std::size_t kPasswordMaxLength = 32;
inline constexpr PasswordRecord kNoPassword{};

// Builds the record of `text` (cut to 32 bytes) with the given start byte; the same text and
// start always give the same record.
PasswordRecord MakePasswordRecord(std::string_view text, std::uint8_t start);
// The same with a random start (32 to 63).
PasswordRecord MakePasswordRecord(std::string_view text);
// True when the record of `text` with the record's own start byte equals it in all 36 bytes.
bool PasswordMatches(const PasswordRecord& record, std::string_view text);
// The plain text; a length above 32 reads as 32.
std::string PasswordText(const PasswordRecord& record);
bool IsPasswordSet(const PasswordRecord& record);

// From stored bytes: the first 36 when there are at least 36, else nothing.
std::optional<PasswordRecord> PasswordRecordFromBytes(std::string_view bytes);

inline constexpr std::string_view kDefaultScreenPassword = "38215";
inline constexpr std::string_view kDefaultAdvancePassword = "61742";
// The old password to give while no start-up password is set.
inline constexpr std::string_view kNoStartupPasswordOld = "40317";

enum class PasswordCommand {
    ChangePassword,     // the screen-settings (administrator) password
    SetAdvancePassword, // the advance password handed to the controller-settings tool
    StartupPassword,    // asked once at start; may be removed
};

// What a password dialog is told to show, as text numbers of the string table.
struct PasswordMessage {
    int textId = 0;
    int titleId = 0;
    MessageIcon icon = MessageIcon::Warning;
};

// The rules of "Enter password" (one field, OK only while it is not empty).
struct EnterPasswordRules {
    static bool OkEnabled(std::string_view typed) { return !typed.empty(); }
};

// The rules of "Input/Modify password" for one current record.
class ChangePasswordRules {
public:
    enum class Field { None, OldPassword, NewPassword };
    struct Outcome {
        bool accepted = false;
        PasswordRecord record{};                // the new record when accepted
        std::optional<PasswordMessage> message; // shown when refused
        Field focus = Field::None;              // where the focus goes when refused
    };

    ChangePasswordRules(const PasswordRecord& current, bool newRequired,
                        std::function<unsigned()> random = {});

    bool newRequired() const { return newRequired_; }
    const PasswordRecord& current() const { return current_; }
    bool OkEnabled(std::string_view oldText, std::string_view newText,
                   std::string_view confirmText) const;
    // OK: the new fields are compared first, then the old password is checked. A refused OK
    // keeps the dialog open. Submitting while OK is disabled is refused without a message.
    Outcome Submit(std::string_view oldText, std::string_view newText,
                   std::string_view confirmText) const;

private:
    PasswordRecord current_;
    bool newRequired_;
    std::function<unsigned()> random_;
};

// The three records of the application, read from the per-user store at start and kept for the
// whole run; the password commands change them and write them back.
class Passwords {
public:
    // `random` draws the random starts; empty means the system's random source.
    explicit Passwords(ProfileStore& store, std::function<unsigned()> random = {});

    // Reads "User"/"SetScrPass", "SetScrPass1" and "SoftwarePass". The first two get their
    // default records (written to the store) when missing or shorter than 36 bytes; a missing
    // start-up password means none, and nothing is written.
    void Load();

    const PasswordRecord& screenRecord() const { return screen_; }
    const PasswordRecord& advanceRecord() const { return advance_; }
    const PasswordRecord& startupRecord() const { return startup_; }

    // Start-up check. `typed` is what "Enter password" returned, nullopt for cancel. With no
    // start-up password set the program goes on without asking.
    enum class StartupResult { NoPassword, Accepted, Cancelled, Incorrect };
    bool StartupPasswordNeeded() const { return IsPasswordSet(startup_); }
    StartupResult CheckStartup(const std::optional<std::string>& typed) const;
    // "Password incorrect", title "Prompt", warning icon: for a wrong start-up or admin password.
    static PasswordMessage IncorrectMessage();

    // Whether the command is offered: "Set advance password" only while "Panelkit password"
    // is not 0.
    static bool CommandOffered(PasswordCommand command, const SettingsFile& settings);
    // The rules the dialog of the command works with (the "40317" record when no start-up
    // password is set).
    ChangePasswordRules DialogRules(PasswordCommand command) const;
    // Takes the accepted record of the command's dialog and stores it. Returns false when the
    // store could not be written (the record in memory changes anyway, as for the run).
    bool Apply(PasswordCommand command, const PasswordRecord& record);

    // The plain texts handed to the controller-settings tool, in this order.
    std::string ScreenPasswordText() const { return PasswordText(screen_); }
    std::string AdvancePasswordText() const { return PasswordText(advance_); }

private:
    PasswordRecord loadOrDefault(std::string_view key, std::string_view fallback);

    ProfileStore& store_;
    std::function<unsigned()> random_;
    PasswordRecord screen_{};
    PasswordRecord advance_{};
    PasswordRecord startup_{};
};

// The screen manager's lock: the first change command asks the screen-settings password; a
// right one unlocks the manager until it closes.
class ScreenSettingsLock {
public:
    enum class Result { Allowed, Incorrect, Cancelled };
    bool unlocked() const { return unlocked_; }
    bool NeedsPassword() const { return !unlocked_; }
    // `typed`: what "Enter password" returned (nullopt for cancel); ignored once unlocked.
    Result Check(const PasswordRecord& screenRecord, const std::optional<std::string>& typed);

private:
    bool unlocked_ = false;
};

} // namespace lumivo
