/*
 * Tests DefineDefaultScreen. It writes a one-screen table to the data folder, copies the
 * application folder's default.ldt to work/av0001.ldt, and copies the media files that playbill
 * names under the data folder from the same relative place in the application folder. The test
 * playbill is built in memory with one item for each copy rule. The tests then check which files
 * the data folder ends up with.
 */
#include "app/default_screen.h"
#include "playbill/playbill_file.h"
#include "screens/screen_data.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

namespace lumivo {
namespace {

using test::readFile;
using test::TempDir;

// Creates the parent folders first, because the media paths are nested.
void writeFile(const std::filesystem::path& p, const std::string& bytes) {
    std::filesystem::create_directories(p.parent_path());
    test::writeFile(p, bytes);
}

// A shipped playbill naming media under `data`: a background, an image, a movie beside the data
// folder (not copied), a clock (no file) and a file that already exists (not overwritten).
std::string ShippedPlaybill(const std::filesystem::path& data, const std::filesystem::path& other) {
    tagScreenInfo screen;
    PlayList list = NewPlayList(&screen);
    // The playbill names files inside the data folder, but they exist only in the application
    // folder. Copying maps each path from one folder to the other.
    SetFieldText(list[0].program.BACKGRD, (data / "pics" / "bg.bmp").string());
    tagPrgItem image = NewElement(LEVEL_ACTOR, &screen);
    image.actor.ACTTYPE = ACT_IMAGE;
    SetFieldText(image.actor.MEDIA, (data / "pics" / "deep" / "a.png").string());
    tagPrgItem movie = NewElement(LEVEL_ACTOR, &screen);
    movie.actor.ACTTYPE = ACT_MOVIE;
    SetFieldText(movie.actor.MEDIA, (other / "film.avi").string());
    tagPrgItem clock = NewElement(LEVEL_ACTOR, &screen);
    clock.actor.ACTTYPE = ACT_CLOCK;
    SetFieldText(clock.actor.MEDIA, (data / "pics" / "clock.png").string());
    tagPrgItem kept = NewElement(LEVEL_ACTOR, &screen);
    kept.actor.ACTTYPE = ACT_GIF;
    SetFieldText(kept.actor.MEDIA, (data / "kept.gif").string());
    tagPrgItem escape = NewElement(LEVEL_ACTOR, &screen);
    escape.actor.ACTTYPE = ACT_IMAGE;
    // The ".." path points outside the data folder; the test checks that nothing is written there.
    SetFieldText(escape.actor.MEDIA, (data / ".." / "outside.png").string());
    for (tagPrgItem* e : {&image, &movie, &clock, &kept, &escape})
        list.push_back(*e);
    std::string out;
    EXPECT_TRUE(WritePlaybill(out, list, screen, -1, ""));
    return out;
}

TEST(DefaultScreen, TableShippedPlaybillAndMissingMedia) {
    TempDir dir;
    const auto data = dir / "data";
    const auto app = dir / "app";
    std::filesystem::create_directories(data);
    writeFile(app / "default.ldt", ShippedPlaybill(data, dir / "elsewhere"));
    writeFile(app / "pics" / "bg.bmp", "background");
    writeFile(app / "pics" / "deep" / "a.png", "image");
    writeFile(app / "pics" / "clock.png", "not a file of a clock");
    writeFile(app / "kept.gif", "shipped gif");
    writeFile(data / "kept.gif", "the user's gif");
    writeFile(app / "outside.png", "outside");

    const DefaultScreenResult r = DefineDefaultScreen(data, app);
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_TRUE(r.playbillCopied);
    // Only bg.bmp and a.png count. The clock's file is skipped, the movie lies outside the data
    // folder, kept.gif already exists, and the ".." path is not copied.
    EXPECT_EQ(r.mediaCopied, 2);
    CScreenData table;
    table.Load((data / "screen.cfg").string(), false);
    CScreenData expected;
    expected.CreateDefault();
    ASSERT_EQ(table.Count(), 1);
    // The table written matches a default table made by CScreenData itself.
    EXPECT_EQ(table.Screen(0), expected.Screen(0));
    EXPECT_EQ(readFile(data / "work" / "av0001.ldt"), readFile(app / "default.ldt"));
    EXPECT_EQ(readFile(data / "pics" / "bg.bmp"), "background");
    EXPECT_EQ(readFile(data / "pics" / "deep" / "a.png"), "image");
    EXPECT_FALSE(std::filesystem::exists(data / "pics" / "clock.png"));
    // A file the user already has is left as it is.
    EXPECT_EQ(readFile(data / "kept.gif"), "the user's gif");
    EXPECT_FALSE(std::filesystem::exists(dir / "outside.png"));
}

TEST(DefaultScreen, SameFolderOrNoShippedPlaybill) {
    TempDir dir;
    const auto folder = dir / "Both";
    writeFile(folder / "default.ldt", ShippedPlaybill(folder, dir / "elsewhere"));
    // The application folder named in other case is the data folder: the playbill is taken,
    // and there is nothing to copy beside it.
    std::filesystem::create_directory_symlink(folder, dir / "both");
    // The folders compare equal only after resolving the link. The playbill is still copied, but
    // no media is copied over itself.
    const DefaultScreenResult same = DefineDefaultScreen(folder, dir / "both");
    EXPECT_TRUE(same.ok);
    EXPECT_TRUE(same.playbillCopied);
    EXPECT_EQ(same.mediaCopied, 0);

    TempDir bare;
    // With no shipped playbill, the table is still written and the call succeeds.
    const DefaultScreenResult none = DefineDefaultScreen(bare.path(), bare / "app");
    EXPECT_TRUE(none.ok);
    EXPECT_FALSE(none.playbillCopied);
    EXPECT_TRUE(std::filesystem::exists(bare / "screen.cfg"));
    EXPECT_FALSE(std::filesystem::exists(bare / "work" / "av0001.ldt"));

    // A data folder that cannot hold the table fails with the reason.
    writeFile(bare / "file", "x");
    // The path goes under a regular file, so the folder cannot be created and the error text is
    // set.
    const DefaultScreenResult blocked = DefineDefaultScreen(bare / "file" / "data", bare / "app");
    EXPECT_FALSE(blocked.ok);
    EXPECT_FALSE(blocked.error.empty());
}

} // namespace
} // namespace lumivo
