/*
 * Tests show that every typed key of SettingsFile and ProfileStore has a default, returned
 * whenever the file is missing, is a folder or is garbled. A write goes straight to the file and
 * creates its folder. ProfileStore keeps binary values as hex text. A failed write comes back as
 * false from Put.
 */
#include "app/settings.h"
#include "playbill/document/document_settings.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

namespace fs = std::filesystem;
using namespace lumivo;
using lumivo::test::TempDir;
using lumivo::test::writeFile;

namespace {

// dir.ini is a folder, and garbled.ini holds a NUL, a 0xFF byte, an unclosed section and an empty
// key. All three read as the same defaults. The length of 10 is passed so that the embedded NUL is
// kept in the string.
TEST(Settings, MissingUnreadableOrGarbledFilesReadAsDefaults) {
    TempDir tmp;
    fs::create_directories(tmp / "dir.ini");
    writeFile(tmp / "garbled.ini", std::string("\0\xff[ENV\n\n=\n", 10));
    for (const fs::path& p : {tmp / "missing.ini", tmp / "dir.ini", tmp / "garbled.ini"}) {
        SCOPED_TRACE(p.string());
        SettingsFile s(p);
        const struct {
            IntSetting key;
            int expected;
        } cases[] = {
            {setting::kPreviewShow, 1},
            {setting::kPreviewTopmost, 0},
            {setting::kPreviewAlign, 1},
            {setting::kPreviewZoom, 0},
            {setting::kMinimizeToTray, 0},
            {setting::kMainWindowLeft, 220},
            {setting::kMainWindowTop, 400},
            {setting::kPreviewWindowLeft, 0},
            {setting::kPreviewWindowTop, 0},
            {setting::kPanelkitPassword, 0},
            {setting::kAutoShutdown, 0},
            {setting::kShutdownTime, 23 * 256},
            {setting::kDefaultTextMode, 1},
            {setting::kDefaultTextSize, -1},
            {setting::kDefaultEffect, 0x8000},
            {setting::kDefaultClockFormat, 0},
            {setting::kDefaultClockFormatOnOptions, 1},
            {setting::kOneButtonSend, 0},
            {setting::kPackProgramFiles, 0},
            {setting::kConvertVideo, 1},
            {setting::kProgramCloneType, 0},
            {setting::kRunschBlank, 0},
        };
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(c.key.key));
            EXPECT_EQ(s.Get(c.key), c.expected);
        }
        // String keys default to empty text.
        for (const auto& t : {setting::kAppTitle, setting::kAboutImage, setting::kAboutTitle,
                              setting::kExtendedAsciiName})
            EXPECT_EQ(s.Get(t), "");
    }
}

TEST(Settings, WritesThroughToTheFile) {
    TempDir tmp;
    const fs::path file = tmp / "data/Lumivox.ini"; // the folder is created on the first write
    {
        SettingsFile s(file);
        ASSERT_TRUE(s.Put(setting::kShutdownTime, 22 * 256 + 59));
        ASSERT_TRUE(s.Put(setting::kAppTitle, "Shop window"));
    }
    // Only the keys that were put appear, in the order they were put, under [OPTION] with CRLF
    // line ends. Defaults are not written.
    EXPECT_EQ(test::readFile(file), "[OPTION]\r\nShutdown Time=5691\r\nApp title=Shop window\r\n");
    SettingsFile again(file);
    EXPECT_EQ(again.Get(setting::kShutdownTime), 5691);
    EXPECT_EQ(again.Get(setting::kAppTitle), "Shop window");
    // A key absent from the file reads as its default.
    EXPECT_EQ(again.Get(setting::kAutoShutdown), 0);
}

// Binary values are written as lowercase hex, two digits per byte, so 00 01 fe ff becomes
// 0001feff. The profile's defaults are language 1033 and 1 for both ports.
TEST(Settings, ProfileStoreKeepsBinaryAsHex) {
    TempDir tmp;
    const fs::path file = tmp / "cfg/Orivane/Lumivo/profile.ini";
    const std::string record("\x00\x01\xfe\xff", 4);
    {
        ProfileStore p(file);
        EXPECT_EQ(p.Get(setting::kLanguage), 1033);
        EXPECT_EQ(p.Get(setting::kAutoPort), 1);
        EXPECT_EQ(p.Get(setting::kSerialPort), 1);
        EXPECT_EQ(p.Get(setting::kOpenFilePreview), 0);
        EXPECT_FALSE(p.GetProfileBinary("User", "SetScrPass"));
        ASSERT_TRUE(p.WriteProfileBinary("User", "SetScrPass", record));
        ASSERT_TRUE(p.WriteProfileInt("Settings", "Language", 2052));
    }
    EXPECT_NE(test::readFile(file).find("SetScrPass=0001feff\r\n"), std::string::npos);
    ProfileStore p(file);
    EXPECT_EQ(p.GetProfileBinary("User", "SetScrPass"), record);
    EXPECT_EQ(p.Get(setting::kLanguage), 2052);

    // A value with a non-hex digit ("0g") or an odd number of digits ("abc") reads as absent.
    writeFile(file, "[User]\nSetScrPass=0g\nSoftwarePass=abc\n");
    ProfileStore bad(file);
    EXPECT_FALSE(bad.GetProfileBinary("User", "SetScrPass"));
    EXPECT_FALSE(bad.GetProfileBinary("User", "SoftwarePass"));
}

TEST(Settings, WriteFailureIsReported) {
    TempDir tmp;
    writeFile(tmp / "file", "x");
    // A path whose parent is a regular file cannot be written, and Put returns false. A
    // default-constructed SettingsFile also returns false.
    SettingsFile s(tmp / "file/Lumivox.ini"); // its folder is a file
    EXPECT_FALSE(s.Put(setting::kAutoShutdown, 1));
    EXPECT_FALSE(SettingsFile().Put(setting::kAutoShutdown, 1));
}

} // namespace
