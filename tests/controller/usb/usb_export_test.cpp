// ExportToUsbDisk on real folders standing in for a USB disk: the script it writes, what an
// earlier export leaves to remove, scripts that name files outside the disk, and failed copies.
#include "controller/files/program_list.h"
#include "controller/send/file_details.h"
#include "controller/send/usb_export.h"
#include "support/test_support.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

using namespace lumivo;
namespace fs = std::filesystem;

namespace {

// Each test gets a fresh temporary folder with two subfolders. `disk` holds the files the export
// copies from, and `stick` is the folder passed as the drive root. Both are made in SetUp, so
// every test starts with an empty stick.
struct UsbFixture : ::testing::Test {
    test::TempDir dir;
    fs::path disk = dir / "disk";   // the made files
    fs::path stick = dir / "stick"; // the drive root
    void SetUp() override {
        fs::create_directories(disk);
        fs::create_directories(stick);
    }
    // Writes `bytes` to `name` inside `disk` and returns the full path, so a test can build its
    // input list and its file contents in one expression.
    fs::path made(const std::string& name, const std::string& bytes) {
        test::writeFile(disk / name, bytes);
        return disk / name;
    }
    // A list file, one program file and a schedule for screen 3, in that order. The export names
    // the list `playbill.lpp` and the schedule `playbill.rsf` on the stick; the upper-case RSF
    // comes out in lower case. The program keeps its own name.
    std::vector<fs::path> threeFiles() {
        return {made("0003.lpp", "list"), made("00030000.lpb", "program 0"),
                made("0003.RSF", "schedule")};
    }
};

} // namespace

// Runs both hint settings against the same stick; the second export also checks that a rerun
// overwrites the first. The hint only adds a leading `appdisp` line. Every line ends in CRLF,
// files are copied in input order, and `reset` is always last.
TEST_F(UsbFixture, ScriptNamesEveryFileByItsControllerName) {
    struct Case {
        bool hint;
        std::string script;
    } cases[] = {
        {true, "appdisp\r\nformat\r\ncopy playbill.lpp\r\ncopy 00030000.lpb\r\n"
               "copy playbill.rsf\r\nreset\r\n"},
        {false, "format\r\ncopy playbill.lpp\r\ncopy 00030000.lpb\r\ncopy playbill.rsf\r\n"
                "reset\r\n"},
    };
    for (const Case& c : cases) {
        send::UsbExportOutcome out;
        // The return is the number of files written, counting the script: three copies plus
        // `usbscp.txt` give 4.
        EXPECT_EQ(send::ExportToUsbDisk(stick, threeFiles(), c.hint, &out), 4) << out.error;
        EXPECT_EQ(test::readFile(stick / "usbscp.txt"), c.script) << "hint " << c.hint;
        EXPECT_EQ(test::readFile(stick / "playbill.lpp"), "list");
        EXPECT_EQ(test::readFile(stick / "00030000.lpb"), "program 0");
        EXPECT_EQ(test::readFile(stick / "playbill.rsf"), "schedule");
    }
}

TEST_F(UsbFixture, ASecondExportRemovesTheFilesOfTheFirst) {
    // The first export leaves a script naming its three files. The next export reads that script
    // to know what to remove. `photos.jpg` is not named in it, so it must survive.
    ASSERT_EQ(send::ExportToUsbDisk(stick, threeFiles(), true), 4);
    test::writeFile(stick / "photos.jpg", "the user's own file");
    // The second screen's set shares no name with the first but the fixed ones.
    const std::vector<fs::path> second = {made("0009.lpp", "list 9"),
                                          made("00090000.lpb", "program 9")};
    send::UsbExportOutcome out;
    // Two copies plus the script give 3.
    ASSERT_EQ(send::ExportToUsbDisk(stick, second, true, &out), 3) << out.error;
    // Removal lists every name from the old script in script order, including `playbill.lpp`. That
    // name is then written again with the new list's contents.
    EXPECT_EQ(out.removed,
              (std::vector<std::string>{"playbill.lpp", "00030000.lpb", "playbill.rsf"}));
    EXPECT_FALSE(fs::exists(stick / "00030000.lpb"));
    EXPECT_FALSE(fs::exists(stick / "playbill.rsf"));
    EXPECT_EQ(test::readFile(stick / "playbill.lpp"), "list 9");
    EXPECT_EQ(test::readFile(stick / "photos.jpg"), "the user's own file");
    EXPECT_EQ(test::readFile(stick / "usbscp.txt"),
              "appdisp\r\nformat\r\ncopy playbill.lpp\r\ncopy 00090000.lpb\r\nreset\r\n");
}

// The old script is the only source of names to delete, so each line is checked. Only a plain name
// directly in the drive root is removed. Surrounding spaces are trimmed, as with `trimmed.lpb`.
// Paths that climb out, absolute paths and names with either slash must leave their targets alone,
// and a folder named by a line must stay.
TEST_F(UsbFixture, AnOldScriptCannotDeleteAnythingOutsideTheDriveRoot) {
    // Files beside and below the stick, and a script written by someone else naming them.
    test::writeFile(dir / "x", "outside");
    fs::create_directories(stick / "sub");
    test::writeFile(stick / "sub" / "y", "in a folder");
    fs::create_directories(stick / "folder");
    fs::create_symlink(dir / "x", stick / "link");
    test::writeFile(stick / "trimmed.lpb", "old");
    test::writeFile(stick / "usbscp.txt", "copy ../x\r\ncopy " + (dir / "x").string() +
                                              "\r\ncopy sub/y\r\ncopy sub\\y\r\ncopy ..\r\n"
                                              "copy folder\r\ncopy link\r\n"
                                              "copy   trimmed.lpb  \r\nCOPY x\r\n");
    send::UsbExportOutcome out;
    // One copied file plus the script.
    EXPECT_EQ(send::ExportToUsbDisk(stick, {made("0001.lpp", "l")}, false, &out), 2);
    EXPECT_EQ(test::readFile(dir / "x"), "outside");
    EXPECT_EQ(test::readFile(stick / "sub" / "y"), "in a folder");
    EXPECT_TRUE(fs::is_directory(stick / "folder"));
    // The link itself was a plain name in the root: it goes, what it pointed at stays.
    EXPECT_FALSE(fs::exists(fs::symlink_status(stick / "link")));
    EXPECT_FALSE(fs::exists(stick / "trimmed.lpb"));
    // Five of the script's lines are counted as refused; the other lines are either deleted, left
    // alone or name nothing on the stick.
    EXPECT_EQ(out.refused.size(), 5u);
}

// A symlink already sitting at a destination name must be removed and replaced by a regular file.
// Writing through it would overwrite `victim` outside the stick.
TEST_F(UsbFixture, ALinkOnTheStickIsReplacedNotWrittenThrough) {
    test::writeFile(dir / "victim", "keep me");
    fs::create_symlink(dir / "victim", stick / "playbill.lpp");
    ASSERT_EQ(send::ExportToUsbDisk(stick, {made("0001.lpp", "list")}, true), 2);
    EXPECT_EQ(test::readFile(dir / "victim"), "keep me");
    EXPECT_FALSE(fs::is_symlink(stick / "playbill.lpp"));
    EXPECT_EQ(test::readFile(stick / "playbill.lpp"), "list");
}

// Each case plants an old script and the file it names, then makes one copy fail. Two things are
// checked. The old file is gone, so removal of the previous export's files happens before copying.
// No script is left, so the controller gets no partial `usbscp.txt`.
TEST_F(UsbFixture, AFailingCopyEndsTheExportWithoutAScript) {
    struct Case {
        const char* what;
        // A function rather than a list, so the files (and the folder in the second case) are made
        // inside the loop, after the stick is prepared.
        std::function<std::vector<fs::path>()> files;
    } cases[] = {
        {"a file of the set is gone",
         [&] {
             // The program path is named but never written, so its copy has no source.
             return std::vector<fs::path>{made("0001.lpp", "l"), disk / "00010000.lpb"};
         }},
        {"a folder stands where a file goes",
         [&] {
             // A directory with the destination's name blocks the copy of that file.
             fs::create_directories(stick / "00010001.lpb");
             return std::vector<fs::path>{made("0001.lpp", "l"), made("00010001.lpb", "p")};
         }},
    };
    for (const Case& c : cases) {
        // Rewritten on every pass because the previous pass's failure removed both files.
        test::writeFile(stick / "usbscp.txt", "format\r\ncopy old.lpb\r\nreset\r\n");
        test::writeFile(stick / "old.lpb", "old");
        send::UsbExportOutcome out;
        EXPECT_EQ(send::ExportToUsbDisk(stick, c.files(), true, &out), -1) << c.what;
        EXPECT_FALSE(out.error.empty()) << c.what;
        EXPECT_FALSE(fs::exists(stick / "usbscp.txt")) << c.what;
        EXPECT_FALSE(fs::exists(stick / "old.lpb")) << c.what;
    }
    // The drive root itself is missing.
    EXPECT_EQ(send::ExportToUsbDisk(dir / "unplugged", {made("0001.lpp", "l")}, true), -1);
}

TEST_F(UsbFixture, NothingToCopyWritesNoScript) {
    // An empty set returns 0 and writes no script, rather than a script that only formats and
    // resets.
    EXPECT_EQ(send::ExportToUsbDisk(stick, {}, true), 0);
    EXPECT_FALSE(fs::exists(stick / "usbscp.txt"));
}

TEST(UsbDrives, OnlyMountsUnderMediaCount) {
    // The table uses the mount-table format: device, mount point, type and options per line.
    const std::string table = "sysfs /sys sysfs rw 0 0\n"
                              "/dev/sda2 / ext4 rw 0 0\n"
                              "/dev/sdb1 /media/ann/KINGSTON vfat rw 0 0\n"
                              "/dev/sdc1 /run/media/bob/My\\040Stick exfat rw 0 0\n"
                              "tmpfs /media tmpfs rw 0 0\n"
                              "/dev/sdd1 /mediation ext4 rw 0 0\n"
                              "/dev/sde1 /mnt/usb vfat rw 0 0\n"
                              "broken-line\n";
    const auto drives = send::RemovableDrivesIn(table);
    // Only `/media/...` and `/run/media/...` mount points below a user folder are kept. `/media`
    // itself, `/mediation`, `/mnt/usb`, system mounts and the malformed last line are all dropped.
    ASSERT_EQ(drives.size(), 2u);
    EXPECT_EQ(drives[0].root, "/media/ann/KINGSTON");
    EXPECT_EQ(drives[0].device, "/dev/sdb1");
    // The mount table escapes a space as `\040`; the parsed root has it decoded back to a space.
    EXPECT_EQ(drives[1].root, "/run/media/bob/My Stick");
    // The real table can be read (whatever it holds on this machine).
    (void)send::RemovableDrives();
    // An unreadable table gives an empty list rather than an error.
    EXPECT_TRUE(send::RemovableDrives("/nonexistent/mounts").empty());
}

TEST(UsbCli, SendUsbExportsTheScreensMadeFiles) {
    test::TempDir dir;
    const std::string data = (dir / "data").string();
    const fs::path stick = dir / "stick";
    fs::create_directories(stick);
    // Screen 5 is created and given a new document so that there are made files to send.
    auto r = test::runCli({"--data", data, "screens", "add", "--NUMBER", "5"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    r = test::runCli({"--data", data, "doc", "--screen", "5", "new"});
    ASSERT_EQ(r.exitCode, 0) << r.err;

    r = test::runCli({"--data", data, "send", "--screens", "5", "--usb", stick.string()});
    ASSERT_EQ(r.exitCode, 0) << r.err << r.out;
    const std::string script = test::readFile(stick / "usbscp.txt");
    // `rfind(prefix, 0) == 0` is a starts-with test: the script opens with the hint line, then
    // `format`, then the list.
    EXPECT_EQ(script.rfind("appdisp\r\nformat\r\ncopy playbill.lpp\r\n", 0), 0u) << script;
    EXPECT_NE(script.find("copy 00050000.lpb\r\n"), std::string::npos) << script;
    // The stick's `playbill.lpp` is a byte copy of screen 5's made list `0005.lpp` in the data
    // folder.
    EXPECT_EQ(test::readFile(stick / "playbill.lpp"),
              test::readFile(dir / "data/work/a32sd/0005.lpp"));
    EXPECT_NE(r.out.find("\"result\""), std::string::npos);

    r = test::runCli(
        {"--data", data, "send", "--screens", "5", "--no-hint", "--usb", stick.string()});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    // With `--no-hint` the script starts directly with `format`.
    EXPECT_EQ(test::readFile(stick / "usbscp.txt").rfind("format\r\n", 0), 0u);

    // A drive that is not there: a failure, exit 1.
    r = test::runCli({"--data", data, "send", "--screens", "5", "--usb", (dir / "none").string()});
    // Exit codes: 0 success, 1 a failed export with an `error: Failed` message, 2 a usage mistake.
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_NE(r.err.find("error: Failed"), std::string::npos) << r.err;
    // More than one screen is a usage mistake.
    r = test::runCli({"--data", data, "send", "--screens", "5,5", "--usb", stick.string()});
    // `--usb` takes exactly one screen, even when the list names the same one twice.
    EXPECT_EQ(r.exitCode, 2);
}

// A list of three program entries is written. The second entry repeats the first file name, and
// the third points outside `disk` through `..`.
TEST(SendFileDetails, MadeFilesAreListedOnceAndOnlyInsideTheDiskFolder) {
    test::TempDir dir;
    const fs::path disk = dir / "a32sd";
    fs::create_directories(disk);
    ctl::ListHeader header;
    header.programs = 3;
    // The second entry repeats the first (identical programs); the third climbs out.
    ASSERT_TRUE(ctl::MakeProgramList(
        disk, 3, header, {{"00030000.lpb", 0, 1}, {"00030000.lpb", 1, 1}, {"../evil.lpb", 2, 1}},
        {}));
    test::writeFile(disk / "00030000.lpb", "12345");
    test::writeFile(dir / "evil.lpb", "outside the disk folder");
    test::writeFile(disk / "0003.rsf", "0123456789");
    test::writeFile(dir / "clip.mp4", "1234567");
    // The log lists media files by absolute path; `gone.mp4` is never written, so it cannot be
    // counted.
    test::writeFile(disk / "0003.log",
                    (dir / "clip.mp4").string() + "\r\n" + (dir / "gone.mp4").string() + "\r\n");

    const send::FileDetails d = send::MadeFileDetails(disk, 3);
    ASSERT_TRUE(d.ok);
    EXPECT_EQ(d.programs, 3);
    std::vector<std::string> names;
    for (const send::FileRow& r : d.rows)
        names.push_back(r.name);
    // The order is list, schedule, media from the log, then programs. The repeated program appears
    // once, and `evil.lpb` and the missing clip are left out.
    EXPECT_EQ(names, (std::vector<std::string>{"playbill.lpp", "playbill.rsf", "clip.mp4",
                                               "00030000.lpb"}));
    // The sizes are 64 for the written program list, 10 for the schedule, 7 for the clip and 5 for
    // the program, a total of 86, as the next line's text repeats.
    EXPECT_EQ(d.totalBytes, 64u + 10u + 7u + 5u);
    EXPECT_EQ(send::TotalText(d), "Total: 86 bytes, 4 files.");
    // The modified time is formatted as a fixed 19-character date and time, the same shape the
    // controller listing below produces.
    EXPECT_EQ(d.rows[0].modified.size(), 19u) << d.rows[0].modified;

    // Screen 4 has no program list on the disk, so the details are not ok.
    EXPECT_FALSE(send::MadeFileDetails(disk, 4).ok); // no program list: "Program data error!"
}

TEST(SendFileDetails, ControllerListingLeavesOutItsKeyFiles) {
    // Both `KEY` and `Key` are dropped, so the match on the key file name ignores case.
    const std::vector<CFileInfo> listing = {
        {"KEY", 16, 0, 0},
        {"playbill.lpp", 64, (2026u << 16) | (12u << 8) | 13u, (5u << 16) | 7},
        {"Key", 16, 0, 0},
        {"00030000.lpb", 1000, 0, 0}};
    const send::FileDetails d = send::ControllerFileDetails(listing);
    ASSERT_EQ(d.rows.size(), 2u);
    EXPECT_EQ(d.rows[0].name, "playbill.lpp");
    EXPECT_EQ(d.rows[0].modified, "2026.12.13 05:00:07");
    // 64 + 1000 = 1064 bytes over the two rows that remain.
    EXPECT_EQ(send::TotalText(d), "Total: 1064 bytes, 2 files.");
}
