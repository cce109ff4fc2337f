// Pictures as play items: extension matching, the four fit modes, inversion, the colour key,
// "Compress image data", program backgrounds and bad input.
#include "media_fixture.h"
#include "preview/player/content_source.h"
#include "render/gui_session.h"
#include "render/picture/picture_source.h"
#include "render/picture_io.h"
#include "render/renderers.h"
#include "support/test_support.h"

#include <QImage>
#include <gtest/gtest.h>
#include <set>

namespace lumivo {
namespace {

using mediatest::mediaItem;
using mediatest::patternImage;
using mediatest::writeImage;
using test::TempDir;

// Each picture test gets its own temporary folder. The suite set-up runs once, so a GUI
// application exists and the built-in renderers are registered before any content source is made.
class Media : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        ensureGuiApplication();
        registerBuiltInRenderers();
    }
    TempDir dir;
};

struct ExtensionCase {
    const char* path;
    std::string_view list;
    bool matches;
};

// The table expects matching on the text after the last dot of the file name, without regard to
// letter case. So ".jpeg" and ".tiff" miss kPictureExtensions, a name with no dot misses, a dot in
// a folder name does not count, and either slash ends the folder part.
TEST(MediaExtensions, MatchAnEntryUpToLetterCaseOnly) {
    using namespace picture;
    const ExtensionCase cases[] = {
        {"a.jpg", kPictureExtensions, true},
        {"A.JPG", kPictureExtensions, true},
        {"a.Bmp", kPictureExtensions, true},
        {"a.tif", kPictureExtensions, true},
        {"a.png", kPictureExtensions, true},
        {"a.gif", kPictureExtensions, true},
        {"a.jpeg", kPictureExtensions, false},
        {"a.tiff", kPictureExtensions, false},
        {"a.jp", kPictureExtensions, false},
        {"jpg", kPictureExtensions, false},
        {"dir.jpg/file", kPictureExtensions, false},
        {"dir.x\\a.PNG", kPictureExtensions, true},
        {"a.png.txt", kPictureExtensions, false},
        {"a.", kPictureExtensions, false},
        {"a.gif", kGifExtensions, true},
        {"a.GIF", kGifExtensions, true},
        {"a.png", kGifExtensions, false},
        {"a.doc", kOfficeExtensions, true},
        {"a.XLS", kOfficeExtensions, true},
        {"a.rtf", kOfficeExtensions, true},
        {"a.docx", kOfficeExtensions, false},
        {"a.xlsx", kOfficeExtensions, false},
    };
    for (const ExtensionCase& c : cases)
        EXPECT_EQ(extensionMatches(c.path, c.list), c.matches) << c.path << " in " << c.list;
}

// The bounding box of the non-black pixels of a page.
struct Box {
    // An all-black page leaves left and top at -1 with zero size, so it compares equal to Box{}.
    int left = -1, top = -1, width = 0, height = 0;
    friend bool operator==(const Box&, const Box&) = default;
};
// Lets gtest print both boxes when an EXPECT_EQ on Box fails.
std::ostream& operator<<(std::ostream& o, const Box& b) {
    return o << "(" << b.left << ", " << b.top << ", " << b.width << " x " << b.height << ")";
}
Box contentBox(const Surface& s) {
    // Starts with an inverted box (x0 at the width, x1 at -1), so the first non-black pixel sets
    // all four edges.
    int x0 = s.width(), y0 = s.height(), x1 = -1, y1 = -1;
    for (int y = 0; y < s.height(); ++y)
        for (int x = 0; x < s.width(); ++x)
            if (!(s.pixel(x, y) == Rgb{})) {
                x0 = std::min(x0, x);
                y0 = std::min(y0, y);
                x1 = std::max(x1, x);
                y1 = std::max(y1, y);
            }
    // x1 still at -1 means no pixel differed from black.
    if (x1 < 0) return {};
    // Edges are inclusive, hence the +1: non-black columns 33 to 66 give width 34.
    return {x0, y0, x1 - x0 + 1, y1 - y0 + 1};
}

// sw and sh are the source picture size, w and h the page size, mode the item's SHOWMODE, and box
// the expected non-black area of the page.
struct FitCase {
    int sw, sh, w, h, mode;
    Box box;
    // A page pixel and the source pixel it shows.
    int px, py, sx, sy;
};

TEST_F(Media, FitModesPlaceThePictureExactly) {
    // Worked cases: with mode 0, 30 x 20 on 64 x 32 sits at ((64 - 30) / 2, (32 - 20) / 2) = (17,
    // 6). With mode 1, the scale min(64 / 30, 32 / 20) = 1.6 gives 48 x 32 at left (64 - 48) / 2 =
    // 8. With mode 3, page pixel (60, 20) is source (0, 0), two tiles across and one down. An
    // unknown mode 7 puts the picture unscaled at the origin.
    const FitCase cases[] = {
        // 200 x 100 into 100 x 100: the middle 100 columns; zoom at top 25, 50 high; stretch
        // squeezes; tile shows the left half.
        {200, 100, 100, 100, 0, {0, 0, 100, 100}, 0, 0, 50, 0},
        {200, 100, 100, 100, 1, {0, 25, 100, 50}, 99, 25, 198, 0},
        {200, 100, 100, 100, 2, {0, 0, 100, 100}, 99, 99, 198, 99},
        {200, 100, 100, 100, 3, {0, 0, 100, 100}, 99, 50, 99, 50},
        // 100 x 300 with zoom: left margin (100 - 100 / 3) x 0.5 = 33, width 34.
        {100, 300, 100, 100, 1, {33, 0, 34, 100}, 33, 0, 0, 0},
        // Smaller than the page: centred, tiled, zoomed up, and at (0, 0) for other modes.
        {30, 20, 64, 32, 0, {17, 6, 30, 20}, 17, 6, 0, 0},
        {30, 20, 64, 32, 3, {0, 0, 64, 32}, 60, 20, 0, 0},
        {30, 20, 64, 32, 1, {8, 0, 48, 32}, 8, 0, 0, 0},
        {30, 20, 64, 32, 7, {0, 0, 30, 20}, 29, 19, 29, 19},
        // Same aspect: zoom is stretch.
        {32, 16, 64, 32, 1, {0, 0, 64, 32}, 63, 31, 31, 15},
    };
    for (const FitCase& c : cases) {
        const auto path =
            dir / ("fit-" + std::to_string(c.sw) + "x" + std::to_string(c.sh) + ".png");
        writeImage(path, patternImage(c.sw, c.sh));
        // The fit mode travels as the item's SHOWMODE.
        const tagPrgItem item = mediaItem(ACT_IMAGE, path.string(), static_cast<uint16_t>(c.mode));
        auto source = makeContentSource(item);
        ASSERT_EQ(source->load(item, c.w, c.h, 7), kLoadPages) << c.mode;
        const ContentPage& page = source->page();
        EXPECT_EQ(page.image.width(), c.w);
        EXPECT_EQ(page.image.height(), c.h);
        EXPECT_EQ(page.extentWidth, c.w);
        EXPECT_EQ(page.extentHeight, c.h);
        EXPECT_EQ(contentBox(page.image), c.box) << c.sw << "x" << c.sh << " mode " << c.mode;
        // A pattern pixel is (x mod 256, y mod 256, 200). Each checked source pixel lies below 256
        // in both axes, so its colour names exactly which source pixel the page shows.
        EXPECT_EQ(page.image.pixel(c.px, c.py), (Rgb{uint8_t(c.sx), uint8_t(c.sy), 200}))
            << c.sw << "x" << c.sh << " mode " << c.mode;
        EXPECT_FALSE(source->nextPage()) << "a picture has one page";
    }
}

TEST_F(Media, InversionFlipsEveryBitAndTheColourKeyComesFromTransp) {
    const auto path = dir / "p.bmp";
    writeImage(path, patternImage(8, 8));
    tagPrgItem item = mediaItem(ACT_IMAGE, path.string());
    item.actor.NEGATIVE = 1;
    // The key is expected as 0xFF00FF even with NEGATIVE set: inversion changes the pixels but not
    // the colour key.
    item.actor.TRANSP = 0x80 | 0x10 | 0x40; // magenta
    auto source = makeContentSource(item);
    ASSERT_EQ(source->load(item, 8, 8, 7), kLoadPages);
    // Pattern pixel (3, 5) is (3, 5, 200), and inversion turns each channel c into 255 - c.
    EXPECT_EQ(source->page().image.pixel(3, 5), (Rgb{255 - 3, 255 - 5, 255 - 200}));
    EXPECT_EQ(source->colorKey(), 0xFF00FF);
    item.actor.TRANSP = 0;
    // The same source is loaded again, which must drop the key from the earlier load.
    ASSERT_EQ(source->load(item, 8, 8, 7), kLoadPages);
    EXPECT_EQ(source->colorKey(), -1);
}

// Reads the surface's bytes in steps of three, taking each triple as one r, g, b colour, and
// counts the distinct ones.
size_t colourCount(const Surface& s) {
    std::set<uint32_t> colours;
    for (size_t i = 0; i < s.sizeBytes(); i += 3)
        colours.insert(uint32_t{s.data()[i]} << 16 | uint32_t{s.data()[i + 1]} << 8 |
                       s.data()[i + 2]);
    return colours.size();
}

TEST_F(Media, EveryFormatDecodesAndCompressionLeavesAtMost256Colours) {
    // A picture of many colours in each format; JPEG is lossy, the others exact.
    const QImage image = patternImage(64, 48);
    for (const char* name : {"p.bmp", "p.jpg", "p.png", "p.tif"}) {
        const auto path = dir / name;
        writeImage(path, image);
        tagPrgItem item = mediaItem(ACT_IMAGE, path.string(), 0);
        auto source = makeContentSource(item);
        ASSERT_EQ(source->load(item, 64, 48, 7), kLoadPages) << name;
        // A 64 x 48 pattern holds 3072 distinct colours, since x and y stay below 256. So every
        // exact decoder, and JPEG near enough, yields more than 256.
        EXPECT_GT(colourCount(source->page().image), 256u) << name;
        if (std::string(name) != "p.jpg") {
            EXPECT_EQ(source->page().image.pixel(40, 30), (Rgb{40, 30, 200})) << name;
        }
        // For a picture item, VWASTEXT turns on "Compress image data", and the same source reloads
        // with it.
        item.actor.VWASTEXT = 1;
        ASSERT_EQ(source->load(item, 64, 48, 7), kLoadPages) << name;
        EXPECT_LE(colourCount(source->page().image), 256u) << name;
        // A useful palette: every channel stays close to the picture's own.
        int64_t error = 0;
        const Surface& reduced = source->page().image;
        for (int y = 0; y < 48; ++y)
            for (int x = 0; x < 64; ++x) {
                const QRgb want = image.pixel(x, y);
                const Rgb got = reduced.pixel(x, y);
                error += std::abs(got.r - qRed(want)) + std::abs(got.g - qGreen(want)) +
                         std::abs(got.b - qBlue(want));
            }
        // The sum of absolute channel errors is divided by the 3072 pixels. A bound of 12 per
        // pixel allows about 4 per channel on average.
        EXPECT_LT(error / (64 * 48), 12) << name;
    }
    // A 256-colour GIF is shown unchanged with or without compression.
    std::vector<uint32_t> palette;
    // Red is i in entry i, so all 256 palette entries differ. The 16 x 16 frame has exactly 256
    // pixels, one per index.
    mediatest::GifFrame frame = mediatest::solidFrame(0, 0, 16, 16, 0);
    for (uint32_t i = 0; i < 256; ++i) {
        palette.push_back(i << 16 | (255 - i) << 8 | ((i * 7) & 255));
        frame.indices[i] = static_cast<uint8_t>(i);
    }
    const auto gif = dir / "256.gif";
    test::writeFile(gif, mediatest::makeGif(16, 16, palette, {frame}));
    tagPrgItem item = mediaItem(ACT_IMAGE, gif.string());
    auto plain = makeContentSource(item);
    ASSERT_EQ(plain->load(item, 16, 16, 7), kLoadPages);
    item.actor.VWASTEXT = 1;
    auto reduced = makeContentSource(item);
    ASSERT_EQ(reduced->load(item, 16, 16, 7), kLoadPages);
    // Already at 256 colours, the reduced page must equal the plain one pixel for pixel.
    EXPECT_EQ(plain->page().image, reduced->page().image);
    EXPECT_EQ(colourCount(plain->page().image), 256u);
    // An animated GIF as a picture: its first frame, one page.
    const auto anim = dir / "anim.gif";
    // Two full-size frames, red then green, each with delay 5. Loaded as ACT_IMAGE, only the red
    // first frame is expected, and no second page.
    test::writeFile(anim, mediatest::makeGif(16, 16, {0, 0xFF0000, 0x00FF00},
                                             {mediatest::solidFrame(0, 0, 16, 16, 1, 5),
                                              mediatest::solidFrame(0, 0, 16, 16, 2, 5)}));
    const tagPrgItem still = mediaItem(ACT_IMAGE, anim.string());
    auto first = makeContentSource(still);
    ASSERT_EQ(first->load(still, 16, 16, 7), kLoadPages);
    EXPECT_EQ(first->page().image, Surface(16, 16, Rgb{255, 0, 0}));
    EXPECT_FALSE(first->nextPage());
    // A truecolour picture of few colours keeps them exactly.
    Surface few(10, 10, Rgb{1, 2, 3});
    few.fillRect(0, 0, 5, 5, Rgb{250, 10, 20});
    Surface copy = few;
    ASSERT_TRUE(picture::reduceTo256Colours(copy));
    EXPECT_EQ(copy, few);
}

// The content source centres the 20 x 10 picture in 40 x 20 at ((40 - 20) / 2, (20 - 10) / 2) =
// (10, 5). loadBackgroundPicture instead applies SHOWMODE 2 and covers all 40 x 20.
TEST_F(Media, ProgramBackgroundIsCentredAndThePlayerFitsItsOwnMode) {
    const auto path = dir / "back.png";
    writeImage(path, patternImage(20, 10));
    tagPrgItem program(LEVEL_PROGRAM);
    SetFieldText(program.program.BACKGRD, path.string());
    program.program.SHOWMODE = 2;
    auto source = makeContentSource(program);
    ASSERT_EQ(source->load(program, 40, 20, 7), kLoadPages);
    EXPECT_EQ(contentBox(source->page().image), (Box{10, 5, 20, 10}))
        << "centred whatever SHOWMODE";
    Surface out(40, 20);
    ASSERT_TRUE(loadBackgroundPicture(program, out));
    EXPECT_EQ(contentBox(out), (Box{0, 0, 40, 20})) << "the player stretches by SHOWMODE 2";
    // The program's own source takes pictures by extension; the player takes what loads.
    SetFieldText(program.program.BACKGRD, (dir / "back.jpeg").string());
    std::filesystem::copy_file(path, dir / "back.jpeg");
    EXPECT_EQ(makeContentSource(program)->load(program, 40, 20, 7), kLoadNothing);
    EXPECT_TRUE(loadBackgroundPicture(program, out));
    SetFieldText(program.program.BACKGRD, (dir / "missing.png").string());
    EXPECT_FALSE(loadBackgroundPicture(program, out));
}

// Each file fails for its own reason: missing, a folder, empty, cut to a third, 5000 bytes of one
// repeated value, a PNG claiming zero size, a BMP header claiming a huge size, and a good PNG
// under an unlisted extension.
TEST_F(Media, BadPicturesLoadNothing) {
    const auto good = dir / "good.png";
    writeImage(good, patternImage(32, 32));
    const std::string png = test::readFile(good);
    std::filesystem::create_directory(dir / "folder.png");
    test::writeFile(dir / "empty.png", "");
    test::writeFile(dir / "cut.png", png.substr(0, png.size() / 3));
    test::writeFile(dir / "noise.jpg", std::string(5000, '\x5a'));
    std::string header = png;
    // After the 8-byte PNG signature come the IHDR chunk's 4-byte length and 4-byte type, so bytes
    // 16 to 23 hold its width and height.
    for (size_t at = 16; at < 24; ++at)
        header[at] = '\0'; // IHDR width and height 0
    test::writeFile(dir / "zero.png", header);
    // A header that claims 60000 x 60000 pixels: refused before decoding.
    QImage big(1, 1, QImage::Format_RGB888);
    big.fill(Qt::red);
    const auto bigPath = dir / "big.bmp";
    writeImage(bigPath, big);
    std::string bmp = test::readFile(bigPath);
    // A BMP's info header stores width at byte 18 and height at byte 22 as little-endian 32-bit
    // values. For a 1 x 1 picture, writing 0x60, 0xEA into the low two bytes of each gives 0xEA60
    // = 60000.
    for (int at : {18, 22}) {
        bmp[size_t(at)] = char(0x60);
        bmp[size_t(at) + 1] = char(0xEA);
    }
    test::writeFile(bigPath, bmp);
    std::filesystem::copy_file(good, dir / "good.jpeg");
    for (const char* name : {"missing.png", "folder.png", "empty.png", "cut.png", "noise.jpg",
                             "zero.png", "big.bmp", "good.jpeg"}) {
        const tagPrgItem item = mediaItem(ACT_IMAGE, (dir / name).string());
        auto source = makeContentSource(item);
        EXPECT_EQ(source->load(item, 32, 32, 7), kLoadNothing) << name;
    }
    // Blanks and non-ASCII letters in the path are fine.
    std::filesystem::create_directory(dir / "my pictures ä");
    // The capital ".PNG" also checks case-blind extension matching in a real load, not just in
    // extensionMatches.
    const auto odd = dir / "my pictures ä" / "Grüße 1.PNG";
    std::filesystem::copy_file(good, odd);
    const tagPrgItem item = mediaItem(ACT_IMAGE, odd.string());
    EXPECT_EQ(makeContentSource(item)->load(item, 32, 32, 7), kLoadPages);
}

// SHOWTYPE 0 keeps each kind's own load result. The table expects effects 12 and 15 to load every
// other listed kind as pages, while a movie loads nothing either way.
TEST_F(Media, RightwardScrollsLoadAsPagesWhateverTheKind) {
    const auto png = dir / "a.png";
    writeImage(png, patternImage(8, 8));
    test::writeFile(dir / "a.gif", mediatest::makeGif(8, 8, {0, 0xFF0000},
                                                      {mediatest::solidFrame(0, 0, 8, 8, 1)}));
    struct Case {
        uint16_t kind;
        std::string media;
        int plain, rightward;
    } cases[] = {
        {ACT_IMAGE, png.string(), kLoadPages, kLoadPages},
        {ACT_GIF, (dir / "a.gif").string(), kLoadAnimation, kLoadPages},
        {ACT_CLOCK, "", kLoadLive, kLoadPages},
        {ACT_TIMECOUNTER, "", kLoadLive, kLoadPages},
        {ACT_WORKCOUNTER, "", kLoadPages, kLoadPages},
        {ACT_MOVIE, png.string(), kLoadNothing, kLoadNothing},
    };
    for (const Case& c : cases) {
        // Starts from a fresh actor element with its content block cleared. Only kind, media and
        // SHOWTYPE then change between cases.
        tagPrgItem item = NewElement(LEVEL_ACTOR, nullptr);
        item.contentBlock.reset();
        item.actor.ACTTYPE = c.kind;
        SetFieldText(item.actor.MEDIA, c.media);
        for (uint16_t effect : {uint16_t{0}, uint16_t{12}, uint16_t{15}}) {
            item.actor.SHOWTYPE = effect;
            EXPECT_EQ(makeContentSource(item)->load(item, 8, 8, 7),
                      effect == 0 ? c.plain : c.rightward)
                << "kind " << c.kind << " effect " << effect;
        }
    }
}

TEST_F(Media, DispatchByElementAndKind) {
    const auto png = dir / "a.png";
    writeImage(png, patternImage(8, 8));
    const auto swf = dir / "film.swf";
    // The "FWS" signature, a version byte and zero padding make the file look like a Flash film by
    // content. Each kind it is listed under is expected to load nothing.
    test::writeFile(swf, "FWS\x0a" + std::string(100, '\0'));
    // A Flash film met in an old playbill, under any kind, loads nothing; so does a window.
    for (uint16_t kind : {ACT_IMAGE, ACT_GIF, ACT_OFFICE, ACT_MOVIE}) {
        const tagPrgItem item = mediaItem(kind, swf.string());
        EXPECT_EQ(makeContentSource(item)->load(item, 8, 8, 7), kLoadNothing) << kind;
    }
    // A bare area element is expected to load nothing.
    tagPrgItem area(LEVEL_AREA);
    EXPECT_EQ(makeContentSource(area)->load(area, 8, 8, 7), kLoadNothing);
    // A picture path under a kind that is not a picture's: not shown as a picture.
    for (uint16_t kind : {ACT_GIF, ACT_OFFICE, ACT_MOVIE, ACT_UNDEFINED}) {
        const tagPrgItem item = mediaItem(kind, png.string());
        EXPECT_EQ(makeContentSource(item)->load(item, 8, 8, 7), kLoadNothing) << kind;
    }
}

} // namespace
} // namespace lumivo
