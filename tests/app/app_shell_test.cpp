/*
 * Tests AppShell start-up against temporary home and application folders. A sink records every
 * message shown, and a counter stands in for powering off. Each test builds a shell from the same
 * options, including a fixed detected language. Some tests first write profile and settings files
 * through ProfileStore and SettingsFile, so the shell finds stored values when it starts.
 */
#include "app/app_shell.h"
#include "base/texts.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

namespace fs = std::filesystem;
using namespace lumivo;
using lumivo::test::TempDir;
using lumivo::test::writeFile;

namespace {

struct RecordingSink final : MessageSink {
    std::vector<std::pair<std::string, std::string>> shown;
    // Keeps the text and title of each message so tests can check what would have been shown.
    void showMessage(std::string_view t, std::string_view title, MessageIcon) override {
        shown.emplace_back(std::string(t), std::string(title));
    }
};

class AppShellTest : public ::testing::Test {
protected:
    TempDir home, app;
    RecordingSink sink;
    int powerOffs = 0;

    AppShellOptions options(std::vector<std::string> args = {}) {
        AppShellOptions o;
        o.folders.appDir = app / "bin";
        // The fields are the data base folder, the config base folder and the home folder, all
        // inside the temporary home.
        o.folders.env =
            FolderEnv{(home / "share").string(), (home / "config").string(), home.path().string()};
        o.args = std::move(args);
        o.detectLanguage = [] { return 1033; };
        // Counting calls lets a test check that auto shutdown fires exactly once.
        o.powerOff = [this] { ++powerOffs; };
        return o;
    }
};

TEST_F(AppShellTest, FirstStartOnACleanMachine) {
    // The "-s2" argument sets the screen switch to 2, as checked below.
    AppShell shell(options({"-s2"}), sink);
    EXPECT_EQ(shell.folders().dataFolder(), home / "share/Orivane/bin");
    EXPECT_EQ(shell.profile().file(), home / "config/Orivane/Lumivo/profile.ini");
    EXPECT_EQ(shell.screenSwitch(), 2);
    EXPECT_EQ(shell.settings().Get(setting::kMainWindowLeft), 220);
    // The two default passwords are stored; no start-up password is asked.
    ProfileStore stored(home / "config/Orivane/Lumivo/profile.ini");
    EXPECT_TRUE(stored.GetProfileBinary("User", "SetScrPass"));
    EXPECT_TRUE(stored.GetProfileBinary("User", "SetScrPass1"));
    EXPECT_FALSE(stored.GetProfileBinary("User", "SoftwarePass"));
    bool asked = false;
    // The asker must not be called when no startup password is stored.
    EXPECT_TRUE(shell.PassStartupPassword([&] {
        asked = true;
        return std::optional<std::string>();
    }));
    EXPECT_FALSE(asked);
    shell.ApplyStoredLanguage();
    // With no stored language, the shell uses the detected 1033.
    EXPECT_EQ(shell.languages().current(), 1033);
    EXPECT_TRUE(sink.shown.empty());
}

TEST_F(AppShellTest, StartupPasswordIsAskedOnce) {
    {
        AppShell shell(options(), sink);
        auto out = shell.passwords()
                       .DialogRules(PasswordCommand::StartupPassword)
                       .Submit("40317", "open sesame", "open sesame");
        ASSERT_TRUE(out.accepted);
        ASSERT_TRUE(shell.passwords().Apply(PasswordCommand::StartupPassword, out.record));
    }
    const struct {
        const char* name;
        std::optional<std::string> typed;
        bool goesOn;
        size_t messages;
    } cases[] = {
        {"right", "open sesame", true, 0},
        {"cancel", std::nullopt, false, 0},
        {"wrong", "open", false, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        sink.shown.clear();
        AppShell shell(options(), sink);
        int asked = 0;
        // Each case checks that the asker is called exactly once. Cancelling stops start-up
        // silently, and a wrong password stops it and shows one message.
        EXPECT_EQ(shell.PassStartupPassword([&] {
            ++asked;
            return c.typed;
        }),
                  c.goesOn);
        EXPECT_EQ(asked, 1);
        ASSERT_EQ(sink.shown.size(), c.messages);
        if (c.messages) {
            EXPECT_EQ(sink.shown[0].first, "Password incorrect");
            EXPECT_EQ(sink.shown[0].second, "Prompt");
        }
    }
}

TEST_F(AppShellTest, OverridesLanguageShutdownAndExit) {
    AppShellOptions o = options();
    o.folders.dataDir = home / "data";
    // The language file sits in the application's language folder and gives text 401 a
    // translation.
    fs::create_directories(app / "bin/language");
    writeFile(app / "bin/language/lang1031.txt",
              "[Texts]\n317=LUMIVOX_060200\n401=Falsches Passwort\n");
    {
        ProfileStore p(home / "config/Orivane/Lumivo/profile.ini");
        ASSERT_TRUE(p.Put(setting::kLanguage, 1031));
        SettingsFile s(home / "data/Lumivox.ini");
        ASSERT_TRUE(s.Put(setting::kAutoShutdown, 1));
        ASSERT_TRUE(s.Put(setting::kShutdownTime, ShutdownTimeValue(18, 30)));
    }
    AppShell shell(o, sink);
    EXPECT_EQ(shell.folders().dataFolder(), home / "data");
    // With a data folder given, the folder under the share base is never created.
    EXPECT_FALSE(fs::exists(home / "share/Orivane")); // --data replaces the rule entirely

    // Before the stored language is applied, the built-in text is used.
    EXPECT_EQ(LocalText(text::kPasswordIncorrect), "Password incorrect");
    shell.ApplyStoredLanguage();
    EXPECT_EQ(shell.languages().current(), 1031);
    shell.Show(Passwords::IncorrectMessage());
    ASSERT_EQ(sink.shown.size(), 1u);
    EXPECT_EQ(sink.shown[0].first, "Falsches Passwort");
    // The core's rules follow the shell's language.
    EXPECT_EQ(LocalText(text::kPasswordIncorrect), "Falsches Passwort");

    // Started at 18:29 with 18:30 stored, so the first idle check at 18:29 does nothing and the
    // check at 18:30 powers off.
    shell.StartAutoShutdown(18, 29);
    EXPECT_FALSE(shell.autoShutdown().OnIdle(18, 29));
    EXPECT_TRUE(shell.autoShutdown().OnIdle(18, 30));
    EXPECT_EQ(powerOffs, 1);

    ASSERT_TRUE(shell.folders().createWorkFolders());
    writeFile(shell.folders().tempFolder() / "~page1.bmp", "x");
    // Exit removes the temporary folder and its "~" files but keeps the disk folder beside it.
    EXPECT_TRUE(shell.Exit());
    EXPECT_FALSE(fs::exists(shell.folders().tempFolder()));
    EXPECT_TRUE(fs::exists(shell.folders().diskFolder()));
}

} // namespace
