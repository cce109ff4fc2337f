/*
 * Tests the language layer. LanguageFile parses numbered texts from a [Texts] section,
 * builtinTexts holds the English defaults, and FillPlaceholders substitutes values. Languages
 * switches between files in a folder and reports problems through a MessageSink. Once a Languages
 * object is made the process language, the free function LocalText follows that object's switches.
 * The fixture gives each test a fresh temporary folder, a recording sink and a detector whose
 * answer the test sets, so no result depends on the machine's locale or files.
 */
#include "app/language_choice.h"
#include "app/settings.h"
#include "base/texts.h"
#include "support/test_support.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <thread>
#include <vector>

namespace fs = std::filesystem;
using namespace lumivo;
using lumivo::test::TempDir;
using lumivo::test::writeFile;

namespace {

// One message the sink received, kept so tests can check its text, title and icon.
struct Shown {
    std::string text, title;
    MessageIcon icon;
};
// Records every message Languages shows instead of displaying it.
struct RecordingSink final : MessageSink {
    std::vector<Shown> shown;
    void showMessage(std::string_view t, std::string_view title, MessageIcon icon) override {
        shown.push_back({std::string(t), std::string(title), icon});
    }
};

// Builds a minimal language file. Text 317 carries the version mark that switching compares, and
// text 401 is the password-incorrect text.
std::string languageFile(std::string_view version, std::string_view passwordText) {
    return "[Texts]\r\n317=" + std::string(version) + "\r\n401=" + std::string(passwordText) +
           "\r\n";
}

TEST(LanguageFile, ReadsNumbersEscapesAndSkipsTheRest) {
    auto f = LanguageFile::parse("[Other]\n1=no\n[Texts]\n317=LUMIVOX_060200\n"
                                 "2=a\\nb\\r\\tc\\\\d\\q\\\n3=\" padded \"\n0004=four\n4=dup\n"
                                 "x1=bad\n-5=bad\n65536=bad\n65535=last\n=empty");
    EXPECT_EQ(f.texts.size(), 5u);
    EXPECT_EQ(f.texts[317], "LUMIVOX_060200");
    EXPECT_EQ(f.texts[2], "a\nb\r\tc\\d\\q\\");
    EXPECT_EQ(f.texts[3], " padded ");
    EXPECT_EQ(f.texts[4], "four");
    EXPECT_EQ(f.texts[65535], "last");
}

TEST(LanguageFile, EnglishFileCarriesEveryBuiltInText) {
    auto f = LanguageFile::parse(englishLanguageFile());
    // The English file must hold exactly one line per built-in text, with the same wording, so
    // loading it loses no text.
    EXPECT_EQ(f.texts.size(), builtinTexts().size());
    for (const auto& [id, t] : builtinTexts())
        EXPECT_EQ(f.texts[id], t) << id;
    EXPECT_EQ(f.texts[317], "LUMIVOX_060200");
}

TEST(Texts, NumbersAreUniqueAndNoneIsEmpty) {
    const auto& t = builtinTexts();
    // Strictly increasing ids show the table is sorted and has no duplicates.
    for (std::size_t i = 1; i < t.size(); ++i)
        EXPECT_LT(t[i - 1].first, t[i].first) << "text " << t[i].first << " is listed twice";
    for (const auto& [id, s] : t)
        EXPECT_FALSE(s.empty()) << id;
    EXPECT_STREQ(builtinCText(text::kFailed), "Failed");
    // An unknown id gives an empty string rather than failing.
    EXPECT_STREQ(builtinCText(99999), "");
}

TEST(Texts, FillPlaceholders) {
    struct Case {
        const char* pattern;
        std::initializer_list<std::string_view> values;
        const char* want;
    };
    // Each %d or %s takes the next value in order, and %% gives one %. A placeholder with no value
    // left, an unknown letter or a lone % stays as written.
    const Case cases[] = {
        {"You can define maxinum %d LED screens.",
         {"520"},
         "You can define maxinum 520 LED screens."},
        {"%s : %d", {"10.0.0.1", "5002"}, "10.0.0.1 : 5002"},
        {"100%% of %d", {"7"}, "100% of 7"},
        // A translation with more placeholders than values, or fewer, or odd ones.
        {"%d and %d", {"1"}, "1 and %d"},
        {"no number", {"1"}, "no number"},
        {"%x, %", {"1"}, "%x, %"},
        {"%", {}, "%"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FillPlaceholders(c.pattern, c.values), c.want) << c.pattern;
}

TEST(LanguageFile, TheBuildPutsEnglishBesideTheExecutables) {
    // LUMIVO_BINARY_DIR is the build folder, given at compile time. The build must place
    // lang1033.txt there with the same bytes englishLanguageFile returns.
    const fs::path file = fs::path(LUMIVO_BINARY_DIR) / "bin/language/lang1033.txt";
    ASSERT_TRUE(fs::exists(file));
    EXPECT_EQ(test::readFile(file), englishLanguageFile());
}

class LanguagesTest : public ::testing::Test {
protected:
    TempDir tmp;
    fs::path folder = tmp / "language";
    RecordingSink sink;
    int detected = 1033;
    bool detectCalled = false;
    // The detector records that it ran and returns detected, so tests steer automatic detection
    // (id 0) without reading the real locale.
    Languages languages{folder, sink, [this] {
                            detectCalled = true;
                            return detected;
                        }};
    // The members above are built before SetUp runs, so the folder is created after Languages has
    // been given its path.
    void SetUp() override { fs::create_directories(folder); }
};

TEST_F(LanguagesTest, StartsInEnglishWithoutLookingAtTheFolder) {
    // With the folder gone and no stored choice, English must come from the built-in texts, and
    // the empty sink shows that no error was reported.
    fs::remove_all(folder);
    TempDir cfg;
    ProfileStore profile(cfg / "profile.ini");
    applyStoredLanguage(languages, profile);
    EXPECT_EQ(languages.current(), 1033);
    EXPECT_FALSE(languages.fileLoaded());
    EXPECT_EQ(languages.text(text::kPasswordIncorrect), "Password incorrect");
    EXPECT_TRUE(sink.shown.empty());
}

TEST_F(LanguagesTest, SwitchingAndItsFallbacks) {
    writeFile(folder / "lang1036.txt", languageFile("LUMIVOX_060200", "Mot de passe incorrect"));
    writeFile(folder / "lang2052.txt", languageFile("LUMIVOX_050000", "x"));

    // A good file: its texts replace the built-in ones; texts it lacks stay English.
    ASSERT_TRUE(languages.SwitchLanguage(1036));
    EXPECT_EQ(languages.current(), 1036);
    EXPECT_EQ(languages.text(text::kPasswordIncorrect), "Mot de passe incorrect");
    // kPrompt is not in this small file, so it keeps the built-in English text.
    EXPECT_EQ(languages.text(text::kPrompt), "Prompt");

    // Another version: refused with the message, the previous language stays.
    EXPECT_FALSE(languages.SwitchLanguage(2052));
    EXPECT_EQ(languages.current(), 1036);
    ASSERT_EQ(sink.shown.size(), 1u);
    // The message is the fixed mismatch sentence, an empty line, and then the path of the refused
    // file.
    EXPECT_EQ(sink.shown[0].text, "Language resource version mismatch, can't switch language.\n\n" +
                                      (folder / "lang2052.txt").string());

    // A missing language without an English file fails silently.
    EXPECT_FALSE(languages.SwitchLanguage(1041));
    EXPECT_EQ(languages.current(), 1036);
    // Still one message: this failure adds none.
    EXPECT_EQ(sink.shown.size(), 1u);

    // With the English file, a missing language falls back to it.
    writeFile(folder / "lang1033.txt", englishLanguageFile());
    EXPECT_TRUE(languages.SwitchLanguage(1041));
    // The fallback reports 1033, not the id that was asked for.
    EXPECT_EQ(languages.current(), 1033);
    EXPECT_TRUE(languages.fileLoaded());

    // English itself drops any file.
    ASSERT_TRUE(languages.SwitchLanguage(1036));
    EXPECT_TRUE(languages.SwitchLanguage(1033));
    EXPECT_FALSE(languages.fileLoaded());
    EXPECT_EQ(languages.text(text::kPasswordIncorrect), "Password incorrect");
}

TEST_F(LanguagesTest, LocalTextFollowsTheProcessLanguage) {
    writeFile(folder / "lang1036.txt", languageFile("LUMIVOX_060200", "Mot de passe incorrect") +
                                           "505=Au plus %d écrans.\r\n");
    // Switching an object that is not the process language changes nothing for LocalText.
    ASSERT_TRUE(languages.SwitchLanguage(1036));
    EXPECT_EQ(LocalText(text::kPasswordIncorrect), "Password incorrect");

    languages.MakeProcessLanguage();
    // After MakeProcessLanguage, LocalText reads this object's current texts.
    EXPECT_EQ(LocalText(text::kPasswordIncorrect), "Mot de passe incorrect");
    EXPECT_EQ(LocalText(text::kScreensAtMost, {"520"}), "Au plus 520 écrans.");
    EXPECT_EQ(LocalText(text::kPrompt), "Prompt"); // not in the file
    ASSERT_TRUE(languages.SwitchLanguage(1033));
    // The English pattern is filled as well, so LocalText applies the values after choosing the
    // text.
    EXPECT_EQ(LocalText(text::kScreensAtMost, {"520"}), "You can define maxinum 520 LED screens.");
    ASSERT_TRUE(languages.SwitchLanguage(1036));
    EXPECT_EQ(LocalText(text::kPasswordIncorrect), "Mot de passe incorrect");

    // Another object takes over; once it is gone the texts are English again, and the first
    // object's switches no longer count.
    {
        Languages other(folder, sink);
        other.MakeProcessLanguage();
        EXPECT_EQ(LocalText(text::kPasswordIncorrect), "Password incorrect");
        ASSERT_TRUE(other.SwitchLanguage(1036));
        EXPECT_EQ(LocalText(text::kPasswordIncorrect), "Mot de passe incorrect");
    }
    // With other destroyed there is no process language, and LocalText falls back to built-in
    // English.
    EXPECT_EQ(LocalText(text::kPasswordIncorrect), "Password incorrect");
    ASSERT_TRUE(languages.SwitchLanguage(1033));
    ASSERT_TRUE(languages.SwitchLanguage(1036));
    EXPECT_EQ(LocalText(text::kPasswordIncorrect), "Password incorrect");
}

TEST_F(LanguagesTest, LocalTextWhileAnotherThreadSwitches) {
    writeFile(folder / "lang1036.txt", languageFile("LUMIVOX_060200", "Mot de passe incorrect"));
    languages.MakeProcessLanguage();
    // A second thread alternates French and English 200 times while this thread reads. Each read
    // must be one whole text and never a mix, which needs switching and reading to be
    // synchronised.
    std::thread switcher([this] {
        for (int i = 0; i < 200; ++i)
            languages.SwitchLanguage(i % 2 ? 1033 : 1036);
    });
    for (int i = 0; i < 2000; ++i) {
        const std::string t = LocalText(text::kPasswordIncorrect);
        ASSERT_TRUE(t == "Password incorrect" || t == "Mot de passe incorrect") << t;
    }
    switcher.join();
    // The last switch is i = 199, which is odd and so picks 1033; that is why English is expected
    // after the join.
    EXPECT_EQ(LocalText(text::kPasswordIncorrect), "Password incorrect");
}

TEST_F(LanguagesTest, UnreadableFileShowsTheLoadMessage) {
    fs::create_directories(folder / "lang1031.txt"); // a folder cannot be read as a file
    EXPECT_FALSE(languages.SwitchLanguage(1031));
    ASSERT_EQ(sink.shown.size(), 1u);
    EXPECT_EQ(sink.shown[0].text,
              "Fail to load language resource!\n" + (folder / "lang1031.txt").string());
    // A failed load keeps the language in use before it, here the starting English.
    EXPECT_EQ(languages.current(), 1033);
}

TEST_F(LanguagesTest, AutoDetects) {
    writeFile(folder / "lang1031.txt", languageFile("LUMIVOX_060200", "Falsches Passwort"));
    detected = 1031;
    // Id 0 asks the detector, and a detected 1031 loads lang1031.txt.
    EXPECT_TRUE(languages.SwitchLanguage(0));
    EXPECT_EQ(languages.current(), 1031);
    detected = 1033;
    // Detected English needs no file, so fileLoaded is false.
    EXPECT_TRUE(languages.SwitchLanguage(0));
    EXPECT_EQ(languages.current(), 1033);
    EXPECT_FALSE(languages.fileLoaded());
}

TEST_F(LanguagesTest, StoredLanguageAndTheDialogChoice) {
    writeFile(folder / "lang1031.txt", languageFile("LUMIVOX_060200", "Falsches Passwort"));
    writeFile(folder / "lang2052.txt", languageFile("bad", "x"));
    TempDir cfg;
    ProfileStore profile(cfg / "profile.ini");

    // lang2052.txt has a bad version, so the switch fails and the profile keeps its default of
    // 1033.
    EXPECT_FALSE(chooseLanguage(languages, profile, 2052));
    EXPECT_EQ(profile.Get(setting::kLanguage), 1033); // nothing stored on failure
    EXPECT_TRUE(chooseLanguage(languages, profile, 1031));
    // A new ProfileStore on the same path reads 1031, which shows the choice was written to the
    // file.
    EXPECT_EQ(ProfileStore(cfg / "profile.ini").Get(setting::kLanguage), 1031);

    RecordingSink sink2;
    Languages next(folder, sink2, [] { return 1033; });
    // applyStoredLanguage uses the stored 1031 rather than the detector's 1033.
    applyStoredLanguage(next, ProfileStore(cfg / "profile.ini"));
    EXPECT_EQ(next.current(), 1031);
    EXPECT_EQ(next.text(text::kPasswordIncorrect), "Falsches Passwort");
}

TEST_F(LanguagesTest, LanguageList) {
    for (const char* name :
         {"lang2052.txt", "LANG1041.dll", "Lang1031.", "lang0.txt", "lang1033.txt", "lang9999.txt",
          "lang.txt", "lang12a.txt", "lang1036", "xlang1049.txt", "lang99999999999999.txt"})
        writeFile(folder / name, "");
    fs::create_directories(folder / "lang1049.d");
    auto list = languages.LanguageList();
    std::vector<std::pair<std::string, int>> got;
    for (const auto& e : list)
        got.emplace_back(e.name, e.id);
    // Auto comes first, then the found languages by id, and English last. lang1033.txt does not
    // add a second English, and lang0, lang9999, non-numeric and overlong ids give no entry.
    const std::vector<std::pair<std::string, int>> expected = {{"Auto", 0},
                                                               {"German", 1031},
                                                               {"Japanese", 1041},
                                                               {"Russian", 1049},
                                                               {"Chinese (Simplified)", 2052},
                                                               {"English", 1033}};
    EXPECT_EQ(got, expected);
}

TEST(Languages, LocaleNames) {
    // The language and region give the id, and the encoding and modifier are ignored. A region
    // without an id of its own, such as de_AT, takes the language's id. C, POSIX, empty and
    // unknown locales give English, 1033.
    const struct {
        const char* locale;
        int id;
    } cases[] = {{"zh_CN.UTF-8", 2052},
                 {"zh_TW", 1028},
                 {"de_AT.UTF-8", 1031},
                 {"fr", 1036},
                 {"C", 1033},
                 {"POSIX", 1033},
                 {"", 1033},
                 {"xx_YY", 1033},
                 {"en_GB@euro", 2057}};
    for (const auto& c : cases)
        EXPECT_EQ(languageFromLocale(c.locale), c.id) << c.locale;
}

} // namespace
