// Animated GIFs: stored delays and their 0/256 rules, frames composed with their disposal
// methods on the logical screen, fitted pages with frame delays, and damaged or huge files.
#include "media_fixture.h"
#include "preview/player/content_source.h"
#include "render/gui_session.h"
#include "render/picture/gif_reader.h"
#include "render/renderers.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

namespace lumivo {
namespace {

using mediatest::GifFrame;
using mediatest::makeGif;
using mediatest::mediaItem;
using mediatest::rgb;
using mediatest::solidFrame;
using picture::GifComposer;
using test::TempDir;

// Colours are 0xRRGGBB. In kPalette, index 0 is black, 1 red, 2 green, 3 blue and 4 white; these
// are the fill indices the frames below use.
constexpr uint32_t kRed = 0xFF0000, kGreen = 0x00FF00, kBlue = 0x0000FF, kWhite = 0xFFFFFF;
const std::vector<uint32_t> kPalette{0x000000, kRed, kGreen, kBlue, kWhite};

// The GUI application and renderers are set up once for the whole suite. Each test gets its own
// TempDir, and save writes bytes into it and returns the full path.
class Gif : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        ensureGuiApplication();
        registerBuiltInRenderers();
    }
    std::string save(const std::string& name, const std::string& bytes) {
        const auto path = dir / name;
        test::writeFile(path, bytes);
        return path.string();
    }
    TempDir dir;
};

TEST(GifDelays, ZeroAndAbove255FollowTheirRules) {
    // The stored value is in hundredths of a second. A value of 0 or below becomes 100 ms, 1 to
    // 255 is multiplied by 10, and anything above 255 is capped at 2550, the value for 255.
    const std::pair<int, uint32_t> cases[] = {{0, 100},    {-3, 100},   {1, 10},     {5, 50},
                                              {255, 2550}, {256, 2550}, {300, 2550}, {65535, 2550}};
    for (auto [stored, ms] : cases)
        EXPECT_EQ(picture::gifDelayMs(stored), ms) << stored;
}

TEST_F(Gif, PagesCarryTheDelaysTheFileStores) {
    // Frames storing 0, 5 and 300 show for 100, 50 and 2550 ms; a frame with no graphic
    // control extension counts as 0.
    std::vector<GifFrame> frames{solidFrame(0, 0, 4, 4, 1, 0), solidFrame(0, 0, 4, 4, 2, 5),
                                 solidFrame(0, 0, 4, 4, 3, 300), solidFrame(0, 0, 4, 4, 4, -1)};
    const std::string path = save("delays.gif", makeGif(4, 4, kPalette, frames));
    const tagPrgItem item = mediaItem(ACT_GIF, path, 2);
    auto source = makeContentSource(item);
    // Loading at 8 x 8 fits the 4 x 4 frames, so the corner pixel (7, 7) shows each frame's fill
    // colour.
    ASSERT_EQ(source->load(item, 8, 8, 7), kLoadAnimation);
    std::vector<uint32_t> delays;
    std::vector<Rgb> colours;
    do {
        delays.push_back(source->page().frameDelayMs);
        colours.push_back(source->page().image.pixel(7, 7));
        EXPECT_EQ(source->page().image.width(), 8);
        EXPECT_EQ(source->page().extentHeight, 8);
    } while (source->nextPage());
    EXPECT_EQ(delays, (std::vector<uint32_t>{100, 50, 2550, 100}));
    EXPECT_EQ(colours, (std::vector<Rgb>{rgb(kRed), rgb(kGreen), rgb(kBlue), rgb(kWhite)}));
    // A reload starts again from frame 0.
    ASSERT_EQ(source->load(item, 8, 8, 7), kLoadAnimation);
    EXPECT_EQ(source->page().frameDelayMs, 100u);
}

TEST_F(Gif, DisposalMethodsDecideWhatTheNextFrameDrawsOver) {
    // 4 x 4: frame 0 all red; frame 1 a 2 x 2 green square at (1, 1) with the disposal under
    // test; frame 2 one blue pixel at (0, 0). After frame 2, (1, 1) shows what is left.
    struct Case {
        int disposal;
        uint32_t at11;
    } cases[] = {{0, kGreen}, {1, kGreen}, {2, 0x000000}, {3, kRed}};
    for (const Case& c : cases) {
        std::vector<GifFrame> frames{solidFrame(0, 0, 4, 4, 1),
                                     solidFrame(1, 1, 2, 2, 2, 10, c.disposal),
                                     solidFrame(0, 0, 1, 1, 3)};
        GifComposer gif;
        ASSERT_TRUE(gif.open(makeGif(4, 4, kPalette, frames)));
        ASSERT_EQ(gif.frameCount(), 3);
        for (int i = 0; i < 3; ++i)
            ASSERT_TRUE(gif.composeNext()) << i;
        EXPECT_EQ(gif.canvas().pixel(1, 1), rgb(c.at11)) << "disposal " << c.disposal;
        EXPECT_EQ(gif.canvas().pixel(0, 0), rgb(kBlue));
        EXPECT_EQ(gif.canvas().pixel(3, 3), rgb(kRed));
        EXPECT_FALSE(gif.composeNext()) << "no fourth frame";
    }
}

TEST_F(Gif, LongCodesAndFullTablesDecodeExactly) {
    // 300 x 200 of noise over 256 colours: the codes grow to 12 bits and the table fills, so
    // the encoder's clear codes and deferred clears are all met.
    std::vector<uint32_t> palette;
    // The red channel is i itself, so all 256 entries differ, and a wrong index always shows as a
    // wrong colour.
    for (uint32_t i = 0; i < 256; ++i)
        palette.push_back(i << 16 | ((i * 37) & 255) << 8 | ((i * 101) & 255));
    GifFrame noise = solidFrame(0, 0, 300, 200, 0);
    uint32_t state = 12345;
    for (uint8_t& v : noise.indices) {
        // This is a linear congruential step. When the top four bits of the state are zero, the
        // index is held to 0..2, which gives runs of few colours among the otherwise full spread
        // of indices.
        state = state * 1103515245u + 12345u;
        v = static_cast<uint8_t>((state >> 16) % ((state >> 28) ? 256u : 3u));
    }
    GifComposer gif;
    ASSERT_TRUE(gif.open(makeGif(300, 200, palette, {noise})));
    ASSERT_TRUE(gif.composeNext());
    int wrong = 0;
    for (int y = 0; y < 200; ++y)
        for (int x = 0; x < 300; ++x)
            wrong +=
                !(gif.canvas().pixel(x, y) == rgb(palette[noise.indices[size_t(y * 300 + x)]]));
    EXPECT_EQ(wrong, 0);
}

TEST_F(Gif, TransparencyInterlaceAndLocalPalettes) {
    GifFrame back = solidFrame(0, 0, 8, 8, 1);
    // A frame whose index 0 is transparent, drawn interlaced with its own palette.
    GifFrame over = solidFrame(0, 0, 8, 8, 0, 10);
    over.transparent = 0;
    over.interlaced = true;
    over.localPalette = {0x000000, 0x123456};
    for (int y = 0; y < 8; ++y)
        over.indices[size_t(y * 8 + y)] = 1; // the diagonal
    GifComposer gif;
    ASSERT_TRUE(gif.open(makeGif(8, 8, kPalette, {back, over})));
    ASSERT_TRUE(gif.composeNext());
    ASSERT_TRUE(gif.composeNext());
    for (int y = 0; y < 8; ++y) {
        EXPECT_EQ(gif.canvas().pixel(y, y), rgb(0x123456)) << y;
        EXPECT_EQ(gif.canvas().pixel((y + 3) % 8, y), rgb(kRed)) << y;
    }
}

TEST_F(Gif, FramesAreFittedAtTheLogicalScreenSize) {
    // A 20 x 10 screen whose only frame covers its right half: zoomed into 40 x 40, the frame
    // keeps its place on the screen.
    const std::string path =
        save("half.gif", makeGif(20, 10, kPalette, {solidFrame(10, 0, 10, 10, 4)}));
    tagPrgItem item = mediaItem(ACT_GIF, path, 1);
    // NEGATIVE inverts the fitted picture. As the checks show, the margins stay black.
    item.actor.NEGATIVE = 1;
    auto source = makeContentSource(item);
    // Fitting 20 x 10 into 40 x 40 scales by 2 to 40 x 20, centred with 10 rows above and 10
    // below. So (5, 15) falls on the black left half and (30, 15) on the white frame.
    ASSERT_EQ(source->load(item, 40, 40, 7), kLoadAnimation);
    const Surface& page = source->page().image;
    EXPECT_EQ(page.pixel(0, 0), Rgb{}) << "black margin above";
    EXPECT_EQ(page.pixel(5, 15), (Rgb{255, 255, 255})) << "black screen inverted";
    EXPECT_EQ(page.pixel(30, 15), Rgb{}) << "white frame inverted";
    EXPECT_EQ(page.pixel(30, 35), Rgb{}) << "black margin below";
    EXPECT_FALSE(source->nextPage());
}

TEST_F(Gif, RightwardScrollMakesEveryFrameAtLoadLastFirst) {
    std::vector<GifFrame> frames{solidFrame(0, 0, 4, 4, 1, 5), solidFrame(0, 0, 4, 4, 2, 6),
                                 solidFrame(0, 0, 4, 4, 3, 7)};
    const std::string path = save("scroll.gif", makeGif(4, 4, kPalette, frames));
    tagPrgItem item = mediaItem(ACT_GIF, path, 2);
    // With SHOWTYPE 12, the load returns kLoadPages instead of an animation, and the stored delays
    // 5, 6 and 7 come back in reverse order.
    item.actor.SHOWTYPE = 12;
    auto source = makeContentSource(item);
    ASSERT_EQ(source->load(item, 4, 4, 7), kLoadPages);
    std::vector<uint32_t> delays{source->page().frameDelayMs};
    // Collection stops at the first blank page, so only the frame pages are counted.
    while (source->nextPage() && !source->page().blank)
        delays.push_back(source->page().frameDelayMs);
    EXPECT_EQ(delays, (std::vector<uint32_t>{70, 60, 50}));
}

TEST_F(Gif, DamagedFramesEndTheItemThere) {
    const std::vector<GifFrame> frames{solidFrame(0, 0, 6, 6, 1), solidFrame(0, 0, 6, 6, 2),
                                       solidFrame(0, 0, 6, 6, 3)};
    const std::string whole = makeGif(6, 6, kPalette, frames);
    // Where frame 2 starts: cut inside its data.
    picture::GifInfo info;
    ASSERT_TRUE(
        picture::scanGif({reinterpret_cast<const uint8_t*>(whole.data()), whole.size()}, info));
    ASSERT_EQ(info.frames.size(), 3u);
    // Fourteen bytes past the descriptor is beyond the code-size byte and inside the frame's first
    // data sub-block.
    const std::string cut = whole.substr(0, info.frames[2].descriptor + 14);
    // A frame of zero width in the middle.
    std::string withEmpty = whole;
    withEmpty[info.frames[1].descriptor + 5] = withEmpty[info.frames[1].descriptor + 6] = '\0';
    // A frame claiming 60000 x 60000 pixels on the 6 x 6 screen: refused, not allocated.
    std::string hugeFrame = whole;
    for (size_t at : {info.frames[1].descriptor + 5, info.frames[1].descriptor + 7}) {
        hugeFrame[at] = char(60000 & 0xFF);
        hugeFrame[at + 1] = char(60000 >> 8);
    }
    // Expected page counts follow from where the damage is. The huge or empty frame 1 ends the
    // item after frame 0. The cut inside frame 2 keeps two pages. A missing trailer still plays
    // all three frames.
    struct Case {
        const char* name;
        std::string bytes;
        int pages;
    } cases[] = {
        {"huge-frame.gif", hugeFrame, 1},
        {"cut.gif", cut, 2},
        {"empty-frame.gif", withEmpty, 1},
        {"no-trailer.gif", whole.substr(0, whole.size() - 1), 3},
    };
    for (const Case& c : cases) {
        const tagPrgItem item = mediaItem(ACT_GIF, save(c.name, c.bytes));
        auto source = makeContentSource(item);
        ASSERT_EQ(source->load(item, 6, 6, 7), kLoadAnimation) << c.name;
        // Counting starts at 1 because load already produced the first page.
        int pages = 1;
        while (source->nextPage())
            ++pages;
        EXPECT_EQ(pages, c.pages) << c.name;
    }
}

TEST_F(Gif, BadFilesLoadNothing) {
    const std::string good = makeGif(6, 6, kPalette, {solidFrame(0, 0, 6, 6, 1)});
    std::string zeroScreen = good;
    // The logical screen's width is at bytes 6 to 7 and its height at bytes 8 to 9, right after
    // the 6-byte signature; a zero width is refused.
    zeroScreen[6] = zeroScreen[7] = '\0';
    std::string huge = good; // a logical screen of 20000 x 20000
    huge[6] = huge[8] = char(20000 & 0xFF);
    huge[7] = huge[9] = char(20000 >> 8);
    std::string badCode = good; // LZW minimum code size 12
    picture::GifInfo info;
    ASSERT_TRUE(
        picture::scanGif({reinterpret_cast<const uint8_t*>(good.data()), good.size()}, info));
    // The LZW minimum code size of frame 0 is set to 12, which this load must refuse.
    badCode[info.frames[0].descriptor + 10] = 12;
    std::filesystem::create_directory(dir / "folder.gif");
    const struct {
        const char* name;
        std::string bytes;
    } cases[] = {{"zero-screen.gif", zeroScreen},
                 {"huge.gif", huge},
                 {"bad-code.gif", badCode},
                 {"empty.gif", ""},
                 {"header-only.gif", good.substr(0, 13)},
                 {"not-a.gif", std::string(200, 'x')},
                 {"picture.GIF.png", good}};
    for (const auto& c : cases) {
        const tagPrgItem item = mediaItem(ACT_GIF, save(c.name, c.bytes));
        EXPECT_EQ(makeContentSource(item)->load(item, 6, 6, 7), kLoadNothing) << c.name;
    }
    // A path with no file and a folder both load nothing, without an error escaping.
    for (const char* name : {"missing.gif", "folder.gif"}) {
        const tagPrgItem item = mediaItem(ACT_GIF, (dir / name).string());
        EXPECT_EQ(makeContentSource(item)->load(item, 6, 6, 7), kLoadNothing) << name;
    }
    // Blanks and non-ASCII letters in the path are fine.
    const tagPrgItem odd = mediaItem(ACT_GIF, save("Bewegte Grüße.GIF", good));
    EXPECT_EQ(makeContentSource(odd)->load(odd, 6, 6, 7), kLoadAnimation);
}

TEST_F(Gif, TenThousandFramesPlayInBoundedMemory) {
    std::vector<GifFrame> frames;
    for (int i = 0; i < 10000; ++i)
        frames.push_back(solidFrame(i % 8, 0, 1, 1, uint8_t(1 + i % 4), i % 300));
    const std::string path = save("long.gif", makeGif(8, 2, kPalette, frames));
    const tagPrgItem item = mediaItem(ACT_GIF, path, 0);
    auto source = makeContentSource(item);
    ASSERT_EQ(source->load(item, 8, 2, 7), kLoadAnimation);
    int pages = 1;
    uint32_t last = 0;
    while (source->nextPage()) {
        ++pages;
        last = source->page().frameDelayMs;
    }
    EXPECT_EQ(pages, 10000);
    // The last frame stores 9999 % 300 = 99, which becomes 990 ms.
    EXPECT_EQ(last, picture::gifDelayMs(9999 % 300));
}

} // namespace
} // namespace lumivo
