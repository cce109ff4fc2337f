// Every writer of the system on a disk that fills up halfway: the failure is reported and the
// file that was there before is left byte for byte as it was, with no temporary beside it.
#include "base/file_access.h"
#include "base/ini.h"
#include "base/language.h"
#include "controller/schedule/play_schedule.h"
#include "playbill/playbill_file.h"
#include "playbill/prg_item.h"
#include "render/picture_io.h"
#include "screens/screen_data.h"
#include "support/test_support.h"
#include "tools/fontbuild/font_builder.h"

#include <filesystem>
#include <functional>
#include <ostream>
#include <gtest/gtest.h>
#include <sys/stat.h>

namespace lumivo {
namespace {

namespace fs = std::filesystem;
using test::readFile;
using test::TempDir;
using test::writeFile;

// Screen description handed to the playbill writer both to build its list and to save it. Only the
// type and the 64 x 16 size are set; every other field keeps tagScreenInfo's default.
tagScreenInfo kestrel() {
    tagScreenInfo s;
    s.TYPE = 6;
    s.WIDTH = 64;
    s.HEIGHT = 16;
    return s;
}

// A schedule with a program count of 2 and one entry whose flag vector also has two elements. Both
// schedule writers in the table save this same content.
PlaySchedule oneEntry() {
    PlaySchedule s;
    s.SetProgramCount(2);
    s.AddScheduleEntry('1', "+_12345_", ScheduleDate{2024, 1, 1}, ScheduleDate{2099, 12, 31},
                       ScheduleTime{8, 0, 0}, ScheduleTime{18, 0, 0},
                       std::vector<bool>{true, false});
    return s;
}

struct Writer {
    const char* name;
    // Writes the file at the path; true when it reports success.
    std::function<bool(const std::string&)> write;
};

// Each lambda builds its content afresh, so repeated calls with one path write the same bytes; the
// test's last comparison with the first output relies on this. Every writer must produce a
// nonempty file, because the test derives the old content from it.
const Writer kWriters[] = {
    {"settings (INI)",
     [](const std::string& p) {
         IniFile ini;
         ini.setInt("CUSTOM", "Runsch Blank", 1);
         return ini.save(p);
     }},
    {"language file",
     [](const std::string& p) { return writeSharedFile(p, englishLanguageFile()).ok; }},
    {"screen table",
     [](const std::string& p) {
         CScreenData table;
         table.CreateDefault();
         return table.Save(p);
     }},
    {"playbill",
     [](const std::string& p) {
         const tagScreenInfo screen = kestrel();
         // Only SaveResult::Written counts as success; any other result is treated as a failed
         // write.
         return SaveListToFile(p, NewPlayList(&screen), screen) == SaveResult::Written;
     }},
    {"schedule (.rsh)", [](const std::string& p) { return oneEntry().SaveSchedule(p) == 0; }},
    {"controller schedule file",
     [](const std::string& p) { return oneEntry().WriteScheduleFile(p) == 0; }},
    {"PPM picture", [](const std::string& p) { return writePpm(p, Surface(40, 30)).ok; }},
    {"animated GIF",
     [](const std::string& p) {
         return writeAnimatedGif(p, {Surface(40, 30), Surface(40, 30, Rgb{9, 9, 9})}, 40).ok;
     }},
    {"font build PPM",
     [](const std::string& p) {
         // 40 * 30 * 3 bytes: three per pixel of the 40 x 30 image, all set to 7.
         return fontbuild::writePpm(p, 40, 30, std::vector<uint8_t>(40 * 30 * 3, 7));
     }},
    {"font build PNG",
     [](const std::string& p) {
         return fontbuild::writePng(p, 40, 30, std::vector<uint8_t>(40 * 30 * 3, 7));
     }},
};

// googletest finds this overload through Writer's namespace and prints the row's name in failure
// messages, instead of the struct's raw bytes.
void PrintTo(const Writer& w, std::ostream* os) {
    *os << w.name;
}

class FailedSave : public testing::TestWithParam<Writer> {};

TEST_P(FailedSave, LeavesTheTargetByteIdentical) {
    const Writer& w = GetParam();
    TempDir dir;
    const std::string path = (dir / "target").string();
    // The writer works when the disk does, and keeps the file's mode.
    ASSERT_TRUE(w.write(path));
    const std::string good = readFile(path);
    ASSERT_FALSE(good.empty());
    // The old content differs from the new in both length and bytes. For a 300-byte output it is
    // 18 bytes of text plus the first 100 output bytes, so a partly written file cannot match it
    // by chance.
    const std::string before = "the previous file\n" + good.substr(0, good.size() / 3);
    writeFile(path, before);
    // This mode differs from the one a new file would get, so the later check shows the target was
    // not replaced by a freshly created file.
    ASSERT_EQ(::chmod(path.c_str(), 0640), 0);

    // The first write of the next save fails. Injection is switched off before any expectation
    // runs, so a failed check cannot leave it on for later writes or tests.
    failNthWriteForTests(1);
    const bool reported = w.write(path);
    failNthWriteForTests(0);
    EXPECT_FALSE(reported) << "the failed write was reported as success";
    EXPECT_EQ(readFile(path), before);
    struct stat st {};
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0640u);
    // Only the target may remain; a leftover temporary would raise the count.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 1);

    // With writes working again, the same writer succeeds and restores the first output, so the
    // failure left nothing that blocks a later save.
    ASSERT_TRUE(w.write(path));
    EXPECT_EQ(readFile(path), good);
}

INSTANTIATE_TEST_SUITE_P(EveryWriter, FailedSave, testing::ValuesIn(kWriters),
                         [](const testing::TestParamInfo<Writer>& i) {
                             // googletest names may hold only letters, digits and underscores, so
                             // everything else is dropped: "schedule (.rsh)" becomes
                             // "schedulersh". The stripped names must stay distinct.
                             std::string n;
                             for (const char* c = i.param.name; *c; ++c)
                                 if (std::isalnum(static_cast<unsigned char>(*c))) n += *c;
                             return n;
                         });

} // namespace
} // namespace lumivo
