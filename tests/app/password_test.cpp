/*
 * Tests fix the 36-byte password record and the code built on it: the record layout and checksum,
 * the exact bytes of a stored record, matching, and the Passwords store with its defaults, dialog
 * rules and start-up check. They also cover the screen-settings lock and the password subcommands
 * of the command-line tool. PasswordsTest hands Passwords a callback that returns 0, 1, 2 and so
 * on. Each reload goes through a fresh ProfileStore on the same file, so what is checked is what
 * was written.
 */
#include "app/password.h"
#include "app/settings.h"
#include "base/data_paths.h"
#include "base/texts.h"
#include "support/test_support.h"

#include <gtest/gtest.h>
#include <set>

using namespace lumivo;
using lumivo::test::runCli;
using lumivo::test::TempDir;

namespace {

// Gives two hex digits per byte, so a full record prints as 72 characters.
std::string hexOf(const PasswordRecord& r) {
    return hexEncode(std::string_view(reinterpret_cast<const char*>(r.data()), r.size()));
}

// Byte 32 keeps the start byte as given and byte 33 the text length capped at 32. Bytes 34 and 35
// hold a little-endian 16-bit sum of bytes 0 to 33. The same text and start always give the same
// record. PasswordText reads back at most 32 characters, zero and high bytes included. For
// example, "38215" with start 40 gives byte 32 = 40 and byte 33 = 5.
TEST(PasswordRecord, LayoutAndCheckValue) {
    const struct {
        std::string text;
        int start;
        int expectedLength;
        int expectedByte32;
    } cases[] = {
        {"38215", 40, 5, 40},
        {"", 32, 0, 32},
        {"abc", 7, 3, 7}, // a given start byte below 32 is stored as given
        {"abc", 255, 3, 255},
        {std::string(40, 'x'), 63, 32, 63}, // cut to 32 bytes
        {std::string("\0\xff\x80", 3), 50, 3, 50},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text.size());
        PasswordRecord r = MakePasswordRecord(c.text, static_cast<uint8_t>(c.start));
        EXPECT_EQ(r[32], c.expectedByte32);
        EXPECT_EQ(r[33], c.expectedLength);
        unsigned sum = r[32] + r[33];
        for (std::size_t k = 0; k < 32; ++k)
            sum += r[k];
        EXPECT_EQ(r[34] | r[35] << 8, static_cast<int>(sum & 0xFFFF));
        EXPECT_EQ(PasswordText(r), c.text.substr(0, 32));
        EXPECT_EQ(MakePasswordRecord(c.text, static_cast<uint8_t>(c.start)), r);
        EXPECT_TRUE(PasswordMatches(r, c.text));
    }
}

// With an empty text, the 32 text bytes come from state = state * 214013 + 2531011 in 32-bit
// arithmetic, starting from 0. Each byte is bits 16 to 23 of the new state. The first state is
// 2531011, and 2531011 >> 16 = 38, so r[0] is 38.
TEST(PasswordRecord, EmptyTextFillsWithTheGeneratorSeededWithZero) {
    PasswordRecord r = MakePasswordRecord("", 32);
    uint32_t state = 0;
    for (std::size_t k = 0; k < 32; ++k) {
        state = state * 214013u + 2531011u;
        EXPECT_EQ(r[k], ((state >> 16) & 0x7FFF) & 0xFF) << k;
    }
}

TEST(PasswordRecord, StoredRecordsStayReadable) {
    // A record as stored by an earlier run: the key table and the scrambler must not change.
    EXPECT_EQ(hexOf(MakePasswordRecord("38215", 40)),
              "0e90403ed4ea02a7a0e9a22c1c986f766b5d47b889971de727824fbea15b33042805740e");
}

// For each start from 32 to 63 the record matches only its exact text. A prefix, a longer text and
// the empty text all fail.
TEST(PasswordRecord, Matching) {
    for (int start = 32; start < 64; ++start) {
        PasswordRecord r = MakePasswordRecord("38215", static_cast<uint8_t>(start));
        EXPECT_TRUE(PasswordMatches(r, "38215"));
        EXPECT_FALSE(PasswordMatches(r, "3821"));
        EXPECT_FALSE(PasswordMatches(r, "382150"));
        EXPECT_FALSE(PasswordMatches(r, ""));
    }
    // Different random starts give different records, each matching the text.
    std::set<PasswordRecord> seen;
    // The 32 starts give 32 distinct records, so the start byte changes the stored bytes. Without
    // a start, MakePasswordRecord picks one itself, and every such record still matches its text.
    for (int start = 32; start < 64; ++start)
        seen.insert(MakePasswordRecord("61742", static_cast<uint8_t>(start)));
    EXPECT_EQ(seen.size(), 32u);
    for (int i = 0; i < 8; ++i)
        EXPECT_TRUE(PasswordMatches(MakePasswordRecord("61742"), "61742"));
    // Only the first 32 bytes count.
    const std::string longText(40, 'p');
    // A 40-character text is stored cut to 32, and the record then matches those first 32
    // characters.
    EXPECT_TRUE(PasswordMatches(MakePasswordRecord(longText), longText.substr(0, 32)));
    // No password matches nothing.
    EXPECT_FALSE(PasswordMatches(kNoPassword, ""));
    // IsPasswordSet is false for kNoPassword, the same record that removing the start-up password
    // stores.
    EXPECT_FALSE(IsPasswordSet(kNoPassword));
}

// A length byte above 32 still reads only 32 characters, and matching then fails.
// PasswordRecordFromBytes refuses fewer than 36 bytes, and from a longer input it keeps the first
// 36 bytes and drops the tail.
TEST(PasswordRecord, DamagedRecordsReadWithinBounds) {
    PasswordRecord r = MakePasswordRecord("secret", 33);
    r[33] = 200; // more characters than the record holds
    EXPECT_EQ(PasswordText(r).size(), 32u);
    EXPECT_FALSE(PasswordMatches(r, "secret"));
    EXPECT_FALSE(PasswordRecordFromBytes(std::string(35, 'a')));
    auto longer = PasswordRecordFromBytes(std::string(36, 'a') + "tail");
    ASSERT_TRUE(longer);
    EXPECT_EQ((*longer)[35], 'a');
}

// Members are built in declaration order, so tmp and file exist before store and passwords use
// them. Each test gets its own profile.ini in a fresh temporary folder.
class PasswordsTest : public ::testing::Test {
protected:
    TempDir tmp;
    std::filesystem::path file = tmp / "profile.ini";
    ProfileStore store{file};
    unsigned next = 0;
    Passwords passwords{store, [this] { return next++; }};
};

// On a first start, Load stores only the screen record under SetScrPass and the advance record
// under SetScrPass1, each 36 bytes, for "38215" and "61742". Without a SoftwarePass key no
// start-up password is needed, so even a cancelled prompt gives NoPassword.
TEST_F(PasswordsTest, FirstStartWritesTheTwoDefaultsOnly) {
    passwords.Load();
    EXPECT_TRUE(PasswordMatches(passwords.screenRecord(), "38215"));
    EXPECT_TRUE(PasswordMatches(passwords.advanceRecord(), "61742"));
    EXPECT_FALSE(passwords.StartupPasswordNeeded());
    EXPECT_EQ(passwords.CheckStartup(std::nullopt), Passwords::StartupResult::NoPassword);
    ProfileStore again(file);
    EXPECT_EQ(again.GetProfileBinary("User", "SetScrPass").value_or("").size(), 36u);
    EXPECT_EQ(again.GetProfileBinary("User", "SetScrPass1").value_or("").size(), 36u);
    EXPECT_FALSE(again.GetProfileBinary("User", "SoftwarePass"));
    EXPECT_EQ(passwords.ScreenPasswordText(), "38215");
    EXPECT_EQ(passwords.AdvancePasswordText(), "61742");

    // A second start reads the same records back.
    Passwords second(again);
    second.Load();
    EXPECT_EQ(second.screenRecord(), passwords.screenRecord());
}

// A stored value shorter than 36 bytes, or one that is not hex, falls back to the default record.
// A longer value is cut to its first 36 bytes and kept, here as the start-up password.
TEST_F(PasswordsTest, ShortOrDamagedStoredValuesGiveDefaults) {
    PasswordRecord mine = MakePasswordRecord("mine", 45);
    std::string longer(reinterpret_cast<const char*>(mine.data()), 36);
    longer += "extra";
    store.WriteProfileText("User", "SetScrPass", hexEncode(std::string(35, 'a')));
    store.WriteProfileText("User", "SetScrPass1", "not hex");
    store.WriteProfileBinary("User", "SoftwarePass", longer);
    passwords.Load();
    EXPECT_TRUE(PasswordMatches(passwords.screenRecord(), "38215"));
    EXPECT_TRUE(PasswordMatches(passwords.advanceRecord(), "61742"));
    EXPECT_EQ(passwords.startupRecord(), mine);
    // With a start-up password set, a cancelled prompt gives Cancelled, a wrong text Incorrect and
    // the exact text Accepted.
    EXPECT_EQ(passwords.CheckStartup(std::nullopt), Passwords::StartupResult::Cancelled);
    EXPECT_EQ(passwords.CheckStartup("min"), Passwords::StartupResult::Incorrect);
    EXPECT_EQ(passwords.CheckStartup("mine"), Passwords::StartupResult::Accepted);
    // The message carries text and title ids; builtinText turns them into the built-in strings.
    const PasswordMessage m = Passwords::IncorrectMessage();
    EXPECT_EQ(builtinText(m.textId), "Password incorrect");
    EXPECT_EQ(builtinText(m.titleId), "Prompt");
    EXPECT_EQ(m.icon, MessageIcon::Warning);
}

// OkEnabled needs an old text, a new text and a confirmation. While it is false, Submit refuses
// without a message or focus. Submit compares new and confirm first, case-sensitively, so wrong
// old text with differing new texts reports the mismatch and focuses NewPassword. Only matching
// new texts lead to the old-password check. An accepted submit carries a record for the new text.
TEST_F(PasswordsTest, ChangeDialogChecksInOrder) {
    passwords.Load();
    auto rules = passwords.DialogRules(PasswordCommand::ChangePassword);
    using F = ChangePasswordRules::Field;
    const struct {
        const char *oldText, *newText, *confirm;
        bool okEnabled, accepted;
        const char* message;
        F focus;
    } cases[] = {
        {"", "a", "a", false, false, nullptr, F::None},
        {"38215", "", "", false, false, nullptr, F::None},
        {"38215", "a", "", false, false, nullptr, F::None},
        {"wrong", "a", "b", true, false, "Diffenent new passwords, please reenter.",
         F::NewPassword},
        {"38215", "a", "A", true, false, "Diffenent new passwords, please reenter.",
         F::NewPassword},
        {"wrong", "a", "a", true, false, "The old password incorrect, please reenter.",
         F::OldPassword},
        {"38215", "new pass", "new pass", true, true, nullptr, F::None},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.oldText) + "/" + c.newText + "/" + c.confirm);
        EXPECT_EQ(rules.OkEnabled(c.oldText, c.newText, c.confirm), c.okEnabled);
        auto out = rules.Submit(c.oldText, c.newText, c.confirm);
        EXPECT_EQ(out.accepted, c.accepted);
        EXPECT_EQ(out.focus, c.focus);
        if (c.message) {
            ASSERT_TRUE(out.message);
            EXPECT_EQ(builtinText(out.message->textId), c.message);
            EXPECT_EQ(builtinText(out.message->titleId), "Prompt");
        } else {
            EXPECT_FALSE(out.message);
        }
        if (c.accepted) {
            EXPECT_TRUE(PasswordMatches(out.record, c.newText));
            // Apply stores the record, as the reload below shows. The advance record is left
            // alone.
            ASSERT_TRUE(passwords.Apply(PasswordCommand::ChangePassword, out.record));
        }
    }
    ProfileStore again(file);
    Passwords reloaded(again);
    reloaded.Load();
    EXPECT_TRUE(PasswordMatches(reloaded.screenRecord(), "new pass"));
    EXPECT_TRUE(PasswordMatches(reloaded.advanceRecord(), "61742"));
}

// The start-up dialog does not require a new text. While no start-up password is set, only "40317"
// is accepted as the old password, and the screen password is refused.
TEST_F(PasswordsTest, StartupPasswordSetAndRemoved) {
    passwords.Load();
    auto rules = passwords.DialogRules(PasswordCommand::StartupPassword);
    EXPECT_FALSE(rules.newRequired());
    // None set: "40317" is the old password, anything else is refused.
    for (const char* wrong : {"40318", "4031", "38215"}) {
        auto out = rules.Submit(wrong, "open", "open");
        EXPECT_FALSE(out.accepted);
        ASSERT_TRUE(out.message);
        EXPECT_EQ(out.message->textId, text::kOldPasswordIncorrect);
    }
    auto set = rules.Submit("40317", "open", "open");
    ASSERT_TRUE(set.accepted);
    ASSERT_TRUE(passwords.Apply(PasswordCommand::StartupPassword, set.record));
    EXPECT_TRUE(passwords.StartupPasswordNeeded());

    // Now the old password is the start-up password; an empty new one removes it.
    rules = passwords.DialogRules(PasswordCommand::StartupPassword);
    // Once a start-up password exists, "40317" no longer counts. OK is enabled with an empty new
    // text, and submitting the current password with it gives kNoPassword.
    EXPECT_FALSE(rules.Submit("40317", "", "").accepted);
    EXPECT_TRUE(rules.OkEnabled("open", "", ""));
    auto removed = rules.Submit("open", "", "");
    ASSERT_TRUE(removed.accepted);
    EXPECT_EQ(removed.record, kNoPassword);
    ASSERT_TRUE(passwords.Apply(PasswordCommand::StartupPassword, removed.record));
    ProfileStore again(file);
    // Removing stores 36 zero bytes under SoftwarePass instead of deleting the key. The next run's
    // Load reads that as no start-up password.
    EXPECT_EQ(again.GetProfileBinary("User", "SoftwarePass"), std::string(36, '\0'));
    Passwords nextRun(again);
    nextRun.Load();
    EXPECT_FALSE(nextRun.StartupPasswordNeeded());
}

// SetAdvancePassword is offered with kPanelkitPassword at 1 but not at its default 0.
// ChangePassword and StartupPassword are offered either way. The advance dialog takes the advance
// password as its old one and changes only the advance record.
TEST_F(PasswordsTest, AdvancePasswordCommandNeedsTheSwitch) {
    SettingsFile settings(DataPaths{tmp.path()}.settingsFile());
    EXPECT_FALSE(Passwords::CommandOffered(PasswordCommand::SetAdvancePassword, settings));
    EXPECT_TRUE(Passwords::CommandOffered(PasswordCommand::ChangePassword, settings));
    EXPECT_TRUE(Passwords::CommandOffered(PasswordCommand::StartupPassword, settings));
    ASSERT_TRUE(settings.Put(setting::kPanelkitPassword, 1));
    EXPECT_TRUE(Passwords::CommandOffered(PasswordCommand::SetAdvancePassword, settings));

    passwords.Load();
    auto out = passwords.DialogRules(PasswordCommand::SetAdvancePassword).Submit("61742", "x", "x");
    ASSERT_TRUE(out.accepted);
    ASSERT_TRUE(passwords.Apply(PasswordCommand::SetAdvancePassword, out.record));
    EXPECT_EQ(passwords.AdvancePasswordText(), "x");
    EXPECT_EQ(passwords.ScreenPasswordText(), "38215");
}

// The lock starts out needing the password. A cancel or a wrong text keeps it that way. Once the
// right text is given, Check allows even a cancelled prompt, and NeedsPassword turns false.
TEST(ScreenSettingsLock, UnlocksUntilClosed) {
    const PasswordRecord admin = MakePasswordRecord("38215", 35);
    ScreenSettingsLock lock;
    EXPECT_EQ(lock.Check(admin, std::nullopt), ScreenSettingsLock::Result::Cancelled);
    EXPECT_EQ(lock.Check(admin, "0000"), ScreenSettingsLock::Result::Incorrect);
    EXPECT_TRUE(lock.NeedsPassword());
    EXPECT_EQ(lock.Check(admin, "38215"), ScreenSettingsLock::Result::Allowed);
    EXPECT_EQ(lock.Check(admin, std::nullopt), ScreenSettingsLock::Result::Allowed);
    EXPECT_FALSE(lock.NeedsPassword());
}

// make prints the record's hex plus a newline. check exits 0 on a match and 1 on a mismatch, and
// text prints the stored text. Without --start, make picks the start itself. The output is then 72
// hex digits plus a newline, 73 characters, and digits 64 and 65 are byte 32, which lies in 32 to
// 63.
TEST(PasswordCli, MakeCheckAndText) {
    auto made = runCli({"password", "make", "38215", "--start", "40"});
    ASSERT_EQ(made.exitCode, 0) << made.err;
    EXPECT_EQ(made.out, hexOf(MakePasswordRecord("38215", 40)) + "\n");
    const std::string hex = made.out.substr(0, made.out.size() - 1);

    EXPECT_EQ(runCli({"password", "check", hex, "38215"}).exitCode, 0);
    EXPECT_EQ(runCli({"password", "check", hex, "3821"}).exitCode, 1);
    auto text = runCli({"password", "text", hex});
    EXPECT_EQ(text.exitCode, 0);
    EXPECT_EQ(text.out, "38215\n");

    auto random = runCli({"password", "make", "61742"});
    ASSERT_EQ(random.exitCode, 0);
    ASSERT_EQ(random.out.size(), 73u);
    const int start = std::stoi(random.out.substr(64, 2), nullptr, 16);
    EXPECT_GE(start, 32);
    EXPECT_LT(start, 64);
    EXPECT_EQ(runCli({"password", "check", random.out.substr(0, 72), "61742"}).exitCode, 0);
}

// Usage errors exit with 2 and print nothing to standard output. They cover a start outside 0 to
// 255, a missing text, hex shorter or longer than 72 digits, non-hex digits and a missing
// subcommand.
TEST(PasswordCli, Mistakes) {
    const std::vector<std::vector<std::string>> usage = {
        {"password", "make", "x", "--start", "256"},
        {"password", "make", "x", "--start", "-1"},
        {"password", "make"},
        {"password", "check", "abcd", "x"},
        {"password", "check", std::string(72, 'g'), "x"},
        {"password", "text", std::string(74, '0')},
        {"password"},
    };
    for (const auto& args : usage) {
        auto r = runCli(args);
        EXPECT_EQ(r.exitCode, 2) << args.back();
        EXPECT_TRUE(r.out.empty());
    }
    // A record of no password reads as the empty text and matches nothing.
    auto none = runCli({"password", "text", std::string(72, '0')});
    EXPECT_EQ(none.exitCode, 0);
    EXPECT_EQ(none.out, "\n");
    // check exits 1 here: the no-password record matches not even the empty text.
    EXPECT_EQ(runCli({"password", "check", std::string(72, '0'), ""}).exitCode, 1);
}

} // namespace
