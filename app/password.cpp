/*
 * Builds and checks the 36-byte password records and applies the password commands' rules.
 * MakePasswordRecord is the single scrambling path: PasswordMatches rebuilds a record from typed
 * text and compares it, and every new record in the dialog rules and in Passwords comes from it
 * with a random start. Passwords reads the three records from the per-user store once in Load,
 * hands copies to ChangePasswordRules through DialogRules, and writes accepted records back
 * through Apply. ScreenSettingsLock only holds whether one right screen password has been typed.
 */
#include "app/password.h"

#include "app/settings.h"
#include "base/texts.h"

#include <algorithm>
#include <random>

namespace lumivo {

namespace {

// The key table. Changing it makes every stored password unreadable.
constexpr std::uint8_t kKey[32] = {
    0x5a, 0x17, 0xc3, 0x8e, 0x21, 0xf4, 0x6b, 0x90, 0x3d, 0xa8, 0x72, 0x0f, 0xe1, 0x46, 0xb9, 0x2c,
    0x97, 0x58, 0x0b, 0xd6, 0x63, 0xfa, 0x34, 0x81, 0xce, 0x1d, 0x79, 0xa2, 0x45, 0xeb, 0x10, 0xbf,
};

// The scrambler's generator: 32-bit state, draws (state >> 16) & 0x7FFF.
struct Lcg {
    // The generator's whole state; it is seeded from the scrambled text, so the filler bytes are
    // fixed by text and start.
    std::uint32_t state;
    unsigned draw() {
        // One linear congruential step with 32-bit wrap-around; the draw keeps 15 bits, and only
        // the low byte is stored.
        state = state * 214013u + 2531011u;
        return (state >> 16) & 0x7FFF;
    }
};

// One static device for the whole run, used only when no random function was given.
unsigned systemRandom() {
    static std::random_device device;
    return device();
}

unsigned drawWith(const std::function<unsigned()>& random) {
    return random ? random() : systemRandom();
}

// Always 32 to 63: a draw of 70 gives 70 % 32 + 32 = 38, whose low five bits (6) are the table
// offset.
std::uint8_t randomStart(const std::function<unsigned()>& random) {
    return static_cast<std::uint8_t>(drawWith(random) % 32 + 32);
}

} // namespace

// Example with "ab" and start 40: c = 8, bytes 0 and 1 are the text XORed with key entries 8 and
// 9, bytes 2 to 31 are generator filler, byte 32 is 40, byte 33 is 2, and bytes 34-35 hold the low
// 16 bits of the sum of bytes 0 to 33.
PasswordRecord MakePasswordRecord(std::string_view text, std::uint8_t start) {
    PasswordRecord r{};
    // Text beyond 32 bytes is dropped, so two texts that agree in their first 32 bytes give the
    // same record.
    const std::size_t n = std::min(text.size(), kPasswordMaxLength);
    // Only the low five bits of the start choose the table offset, so starts 8 and 40 scramble
    // alike but still give different records through byte 32 and the check.
    const unsigned c = start & 31u;
    r[32] = start;
    r[33] = static_cast<std::uint8_t>(n);
    std::uint32_t seed = 0;
    for (std::size_t k = 0; k < n; ++k) {
        const std::uint8_t key = kKey[(c + k) % 32];
        r[k] = static_cast<std::uint8_t>(static_cast<std::uint8_t>(text[k]) ^ key);
        // The seed sums each key byte and its scrambled byte, so the filler depends on both the
        // text and the start.
        seed += std::uint32_t{key} + r[k];
    }
    Lcg lcg{seed};
    for (std::size_t k = n; k < 32; ++k)
        r[k] = static_cast<std::uint8_t>(lcg.draw());
    // The check starts from the length and start bytes, then adds every one of bytes 0 to 31,
    // filler included.
    std::uint32_t check = r[33] + r[32];
    for (std::size_t k = 0; k < 32; ++k)
        check += r[k];
    r[34] = static_cast<std::uint8_t>(check & 0xFF);
    r[35] = static_cast<std::uint8_t>((check >> 8) & 0xFF);
    return r;
}

PasswordRecord MakePasswordRecord(std::string_view text) {
    return MakePasswordRecord(text, randomStart({}));
}

bool PasswordMatches(const PasswordRecord& record, std::string_view text) {
    // Rebuilding with the stored start byte is what makes the comparison possible; any changed
    // byte, the check bytes included, fails the match.
    return MakePasswordRecord(text, record[32]) == record;
}

std::string PasswordText(const PasswordRecord& record) {
    // Filler bytes after the length are never read back.
    const std::size_t n = std::min<std::size_t>(record[33], kPasswordMaxLength);
    std::string out(n, '\0');
    // Byte 32 is the start index plus 32; a given start byte below 32 must not index before
    // the table, so the index is taken modulo 32 as an unsigned value.
    for (std::size_t k = 0; k < n; ++k)
        out[k] = static_cast<char>(record[k] ^ kKey[(record[32] + k) & 31u]);
    return out;
}

bool IsPasswordSet(const PasswordRecord& record) {
    return record != kNoPassword;
}

std::optional<PasswordRecord> PasswordRecordFromBytes(std::string_view bytes) {
    // Longer values are accepted and only their first 36 bytes are used.
    if (bytes.size() < 36) return std::nullopt;
    PasswordRecord r{};
    std::copy_n(reinterpret_cast<const std::uint8_t*>(bytes.data()), 36, r.begin());
    return r;
}

ChangePasswordRules::ChangePasswordRules(const PasswordRecord& current, bool newRequired,
                                         std::function<unsigned()> random)
    : current_(current), newRequired_(newRequired), random_(std::move(random)) {}

bool ChangePasswordRules::OkEnabled(std::string_view oldText, std::string_view newText,
                                    std::string_view confirmText) const {
    // The old field is needed even when no password is set, since the dialog then checks against a
    // fixed text's record.
    if (oldText.empty()) return false;
    return !newRequired_ || (!newText.empty() && !confirmText.empty());
}

ChangePasswordRules::Outcome ChangePasswordRules::Submit(std::string_view oldText,
                                                         std::string_view newText,
                                                         std::string_view confirmText) const {
    Outcome out;
    // A default Outcome: not accepted, no message, focus None.
    if (!OkEnabled(oldText, newText, confirmText)) return out;
    if (newText != confirmText) {
        out.message =
            PasswordMessage{text::kNewPasswordsDiffer, text::kPrompt, MessageIcon::Warning};
        out.focus = Field::NewPassword;
        return out;
    }
    if (!PasswordMatches(current_, oldText)) {
        out.message =
            PasswordMessage{text::kOldPasswordIncorrect, text::kPrompt, MessageIcon::Warning};
        out.focus = Field::OldPassword;
        return out;
    }
    out.accepted = true;
    // An empty new password is only reachable with newRequired_ false and gives the all-zero
    // record, which removes the password.
    out.record = newText.empty() ? kNoPassword : MakePasswordRecord(newText, randomStart(random_));
    return out;
}

Passwords::Passwords(ProfileStore& store, std::function<unsigned()> random)
    : store_(store), random_(std::move(random)) {}

PasswordRecord Passwords::loadOrDefault(std::string_view key, std::string_view fallback) {
    // Each record found with at least 36 bytes is taken as stored, without checking its check
    // bytes.
    if (auto bytes = store_.GetProfileBinary("User", key))
        if (auto r = PasswordRecordFromBytes(*bytes)) return *r;
    PasswordRecord r = MakePasswordRecord(fallback, randomStart(random_));
    // The default is stored at once so later runs read the same record; the write's result is
    // ignored.
    store_.WriteProfileBinary("User", key,
                              std::string_view(reinterpret_cast<const char*>(r.data()), r.size()));
    return r;
}

void Passwords::Load() {
    screen_ = loadOrDefault(setting::kScreenPassword.key, kDefaultScreenPassword);
    advance_ = loadOrDefault(setting::kAdvancePassword.key, kDefaultAdvancePassword);
    // Reset first so a missing or short stored value leaves no start-up password from an earlier
    // Load.
    startup_ = kNoPassword;
    if (auto bytes = store_.GetProfileBinary("User", setting::kStartupPassword.key))
        if (auto r = PasswordRecordFromBytes(*bytes)) startup_ = *r;
}

Passwords::StartupResult Passwords::CheckStartup(const std::optional<std::string>& typed) const {
    if (!StartupPasswordNeeded()) return StartupResult::NoPassword;
    // Cancel is only reported when a password is actually set; with none the answer is NoPassword
    // even for nullopt.
    if (!typed) return StartupResult::Cancelled;
    return PasswordMatches(startup_, *typed) ? StartupResult::Accepted : StartupResult::Incorrect;
}

PasswordMessage Passwords::IncorrectMessage() {
    return PasswordMessage{text::kPasswordIncorrect, text::kPrompt, MessageIcon::Warning};
}

bool Passwords::CommandOffered(PasswordCommand command, const SettingsFile& settings) {
    if (command == PasswordCommand::SetAdvancePassword)
        return settings.Get(setting::kPanelkitPassword) != 0;
    return true;
}

ChangePasswordRules Passwords::DialogRules(PasswordCommand command) const {
    switch (command) {
    case PasswordCommand::ChangePassword:
        return ChangePasswordRules(screen_, true, random_);
    case PasswordCommand::SetAdvancePassword:
        return ChangePasswordRules(advance_, true, random_);
    case PasswordCommand::StartupPassword:
        break;
    }
    // A fresh record with a new random start on each call; matching ignores the start, so typing
    // the fixed text still passes.
    const PasswordRecord current =
        IsPasswordSet(startup_) ? startup_
                                : MakePasswordRecord(kNoStartupPasswordOld, randomStart(random_));
    // false: the start-up dialog may leave the new fields empty to remove the password.
    return ChangePasswordRules(current, false, random_);
}

bool Passwords::Apply(PasswordCommand command, const PasswordRecord& record) {
    std::string_view key;
    switch (command) {
    case PasswordCommand::ChangePassword:
        // Each case changes the record in memory before the write, so a failed write still affects
        // the rest of the run.
        screen_ = record;
        key = setting::kScreenPassword.key;
        break;
    case PasswordCommand::SetAdvancePassword:
        advance_ = record;
        key = setting::kAdvancePassword.key;
        break;
    case PasswordCommand::StartupPassword:
        startup_ = record;
        key = setting::kStartupPassword.key;
        break;
    }
    return store_.WriteProfileBinary(
        "User", key, std::string_view(reinterpret_cast<const char*>(record.data()), record.size()));
}

ScreenSettingsLock::Result ScreenSettingsLock::Check(const PasswordRecord& screenRecord,
                                                     const std::optional<std::string>& typed) {
    // Once unlocked, the record and `typed` are no longer looked at.
    if (unlocked_) return Result::Allowed;
    if (!typed) return Result::Cancelled;
    // A wrong password leaves the lock closed, so the next change command asks again.
    if (!PasswordMatches(screenRecord, *typed)) return Result::Incorrect;
    unlocked_ = true;
    return Result::Allowed;
}

} // namespace lumivo
