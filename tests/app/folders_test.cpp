/*
 * Tests the folder rules. The data folder comes from XDG_DATA_HOME, then HOME, then the
 * application folder. Fixed paths hang off the data and application folders, and the profile file
 * sits under the config base. Cleaning the temporary folder removes files whose names start with
 * "~". Each case builds a FolderEnv of data base, config base and home, in that order.
 */
#include "app/folders.h"
#include "support/test_support.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

namespace fs = std::filesystem;
using lumivo::FolderEnv;
using lumivo::Folders;
using lumivo::test::TempDir;
using lumivo::test::writeFile;

namespace {

// Returns 0 when stat fails, so a missing folder fails the mode checks instead of reading an unset
// value.
mode_t modeOf(const fs::path& p) {
    struct stat st {};
    return ::stat(p.c_str(), &st) == 0 ? st.st_mode : 0;
}

TEST(Folders, ProgramDataFolderFollowsXdgThenHome) {
    TempDir tmp;
    writeFile(tmp / "a-file", "x");
    const fs::path app = "/opt/lumivo/bin";
    const struct {
        const char* name;
        FolderEnv env;
        fs::path expected;
    } cases[] = {
        {"XDG_DATA_HOME",
         {(tmp / "xdg").string(), "", (tmp / "home").string()},
         tmp / "xdg/Orivane/bin"},
        {"HOME fallback", {"", "", (tmp / "home").string()}, tmp / "home/.local/share/Orivane/bin"},
        {"relative XDG ignored",
         {"rel/xdg", "", (tmp / "home").string()},
         tmp / "home/.local/share/Orivane/bin"},
        {"no base folder", {"", "", ""}, app},
        {"cannot create", {(tmp / "a-file").string(), "", ""}, app},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(lumivo::programDataFolder(app, c.env), c.expected);
    }
    // Created folders must have the group read, write and execute bits set, which are the 0070
    // mask.
    EXPECT_EQ(modeOf(tmp / "xdg/Orivane") & 0070, 0070u);
    EXPECT_EQ(modeOf(tmp / "xdg/Orivane/bin") & 0070, 0070u);
    // A trailing separator does not change the last component.
    EXPECT_EQ(lumivo::programDataFolder("/opt/lumivo/bin/", {(tmp / "xdg").string(), "", ""}),
              tmp / "xdg/Orivane/bin");
}

TEST(Folders, OverridesAndFixedPaths) {
    TempDir tmp;
    // The fields are the application folder, the data folder given on the command line and an
    // empty environment.
    Folders f = Folders::compute({tmp / "app", tmp / "data/sub", FolderEnv{}});
    EXPECT_EQ(f.appFolder(), tmp / "app");
    EXPECT_EQ(f.dataFolder(), tmp / "data/sub");
    EXPECT_TRUE(fs::is_directory(tmp / "data/sub")); // --data is created when missing
    EXPECT_EQ(f.workFolder(), tmp / "data/sub/work");
    EXPECT_EQ(f.diskFolder(), tmp / "data/sub/work/a32sd");
    EXPECT_EQ(f.tempFolder(), tmp / "data/sub/work/tmpfile");
    EXPECT_EQ(f.settingsFile(), tmp / "data/sub/Lumivox.ini");
    EXPECT_EQ(f.screenTable(), tmp / "data/sub/screen.cfg");
    EXPECT_EQ(f.wizardOutput(), tmp / "data/sub/screen.cf_");
    EXPECT_EQ(f.languageFolder(), tmp / "app/language");
    EXPECT_EQ(f.backgroundImage(), tmp / "app/appbkgnd.jpg");
    EXPECT_EQ(f.workPath("av0001.ldt"), tmp / "data/sub/work/av0001.ldt");
    EXPECT_TRUE(f.createWorkFolders());
    EXPECT_TRUE(fs::is_directory(f.diskFolder()));
    EXPECT_TRUE(fs::is_directory(f.tempFolder()));

    // Without --data and with no usable base folder, the data folder is the application folder.
    Folders g = Folders::compute({tmp / "app", {}, FolderEnv{}});
    EXPECT_EQ(g.dataFolder(), tmp / "app");
}

TEST(Folders, ProfileStorePath) {
    EXPECT_EQ(lumivo::profileStorePath({"", "/x/cfg", "/home/u"}),
              fs::path("/x/cfg/Orivane/Lumivo/profile.ini"));
    // The config base is used first, then HOME/.config; with neither, the result is an empty path.
    EXPECT_EQ(lumivo::profileStorePath({"", "", "/home/u"}),
              fs::path("/home/u/.config/Orivane/Lumivo/profile.ini"));
    EXPECT_TRUE(lumivo::profileStorePath({"", "", ""}).empty());
}

TEST(Folders, ExitCleanUpOfTheTemporaryFolder) {
    const struct {
        const char* name;
        std::vector<const char*> files;
        bool folderGone;
        std::vector<const char*> kept;
    } cases[] = {
        {"every file matches", {"~a.tmp", "~b.bmp", "~nodot"}, true, {}},
        {"another name keeps the folder", {"~a.tmp", "keep.txt"}, false, {"keep.txt"}},
        {"empty folder", {}, true, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir tmp;
        fs::path t = tmp / "tmpfile";
        fs::create_directories(t);
        for (auto* n : c.files)
            writeFile(t / n, "x");
        // The return value is true only when the folder itself was removed.
        EXPECT_EQ(lumivo::cleanTemporaryFolder(t), c.folderGone);
        EXPECT_EQ(!fs::exists(t), c.folderGone);
        for (auto* n : c.kept)
            EXPECT_TRUE(fs::exists(t / n));
        for (auto* n : c.files) {
            if (n[0] == '~') {
                EXPECT_FALSE(fs::exists(t / n));
            }
        }
    }
    TempDir tmp;
    fs::create_directories(tmp / "t/~sub");
    // A subfolder named with "~" is not removed, so the folder stays and the result is false.
    EXPECT_FALSE(lumivo::cleanTemporaryFolder(tmp / "t")); // folders are not files
    // A folder that does not exist counts as already cleaned.
    EXPECT_TRUE(lumivo::cleanTemporaryFolder(tmp / "missing"));
}

} // namespace
