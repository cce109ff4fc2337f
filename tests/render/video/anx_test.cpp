// The animation file: round trips in every colour, the frame encodings, and files that lie.
#include "render/anx/anx.h"
#include "support/test_support.h"

#include <cstring>
#include <gtest/gtest.h>
#include <zlib.h>

namespace lumivo {
namespace {

using test::TempDir;

// Channels come from x, y and the seed and wrap at 256 through uint8_t. For example, x=3, y=1,
// seed=40 gives red 88, green 32+120=152, and blue (3^1)*8+280=296, which wraps to 40, so
// neighbouring pixels and frames all differ.
Surface pattern(int w, int h, int seed) {
    Surface s(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            s.setPixel(x, y,
                       Rgb{uint8_t(x * 16 + seed), uint8_t(y * 32 + seed * 3),
                           uint8_t((x ^ y) * 8 + seed * 7)});
    return s;
}

// Fills every byte, not every pixel, so the three channels of a pixel are unrelated and no two
// neighbours repeat; writeSample relies on this to get a frame that the reader reports as Raw.
Surface noise(int w, int h, uint32_t seed) {
    Surface s(w, h);
    for (size_t i = 0; i < s.sizeBytes(); ++i) {
        // The state wraps modulo 2^32 through unsigned overflow; the top byte is taken because the
        // low bits of such a generator repeat after short cycles.
        seed = seed * 1664525u + 1013904223u;
        s.data()[i] = uint8_t(seed >> 24);
    }
    return s;
}

// Every other pixel alike: no runs, but deflate packs it well.
Surface stripes(int w, int h) {
    // Columns alternate between two colours by x parity, so no two neighbouring pixels match.
    Surface s(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            s.setPixel(x, y, x % 2 ? Rgb{10, 20, 30} : Rgb{200, 100, 50});
    return s;
}

// Frames: deflated, a repeat, raw, run-length.
std::string writeSample(const TempDir& dir, uint8_t color = 119) {
    // The frame order fixes the encodings that FramesAreStoredRawDeflatedOrAsRepeats expects by
    // index: 0 deflate, 1 repeat, 2 raw, 3 run-length.
    const std::string path = (dir / "sample.anx").string();
    anx::Writer w;
    EXPECT_TRUE(w.create(path, 12, 8, color));
    EXPECT_TRUE(w.addFrame(stripes(12, 8), 40));
    // The same picture as frame 0 with its own delay of 60, which the reader must still report for
    // frame 1.
    EXPECT_TRUE(w.addFrame(stripes(12, 8), 60));
    EXPECT_TRUE(w.addFrame(noise(12, 8, 5), 100));
    Surface flat(12, 8, Rgb{1, 2, 3});
    // Paints five red pixels at the start of row 0, so the 12 x 8 = 96 pixels form exactly two
    // runs, 5 and 91.
    flat.fillRect(0, 0, 5, 1, Rgb{200, 0, 0});
    EXPECT_TRUE(w.addFrame(flat, 30));
    EXPECT_TRUE(w.finish());
    return path;
}

// Four frames with delays 10, 20, 30 and 40 must sum to 100, and each must come back as the
// pattern reduced to the file's colour code, with the file type passed through unchanged.
TEST(AnxFile, RoundTripKeepsWhatEachScreenColourShows) {
    for (const int c : {1, 2, 3, 7, 113, 115, 119, 0}) {
        const auto color = static_cast<uint8_t>(c);
        SCOPED_TRACE(int(color));
        TempDir dir;
        const std::string path = (dir / "a.anx").string();
        anx::Writer w;
        ASSERT_TRUE(w.create(path, 16, 8, color));
        w.setFileType(2);
        for (int i = 0; i < 4; ++i)
            ASSERT_TRUE(w.addFrame(pattern(16, 8, i * 40), uint32_t(10 * (i + 1))));
        ASSERT_TRUE(w.finish());
        anx::Reader r;
        ASSERT_TRUE(r.loadFile(path));
        EXPECT_EQ(r.width(), 16);
        EXPECT_EQ(r.height(), 8);
        EXPECT_EQ(r.color(), color);
        EXPECT_EQ(r.fileType(), 2);
        ASSERT_EQ(r.frameCount(), 4u);
        EXPECT_EQ(r.totalDurationMs(), 100u);
        for (uint32_t i = 0; i < 4; ++i) {
            Surface f;
            uint32_t delay = 0;
            ASSERT_TRUE(r.frame(i, f, delay));
            EXPECT_EQ(delay, 10 * (i + 1));
            EXPECT_EQ(f, anx::reduceToColor(pattern(16, 8, int(i) * 40), color));
        }
    }
}

// The expected values pin the reduction per colour code: codes 1, 3 and 7 push each kept channel
// to 0 or 255 (127 goes to 0, 128 and 200 go to 255), while 113, 115 and 119 keep one, two or
// three channels exactly and zero the rest.
TEST(AnxFile, ReducedColoursAreThoseOfTheScreen) {
    Surface s(3, 1);
    s.setPixel(0, 0, Rgb{127, 128, 255});
    s.setPixel(1, 0, Rgb{200, 10, 90});
    s.setPixel(2, 0, Rgb{0, 0, 0});
    EXPECT_EQ(anx::reduceToColor(s, 1).pixel(0, 0), (Rgb{0, 0, 0}));
    EXPECT_EQ(anx::reduceToColor(s, 3).pixel(0, 0), (Rgb{0, 255, 0}));
    EXPECT_EQ(anx::reduceToColor(s, 7).pixel(0, 0), (Rgb{0, 255, 255}));
    EXPECT_EQ(anx::reduceToColor(s, 1).pixel(1, 0), (Rgb{255, 0, 0}));
    EXPECT_EQ(anx::reduceToColor(s, 113).pixel(1, 0), (Rgb{200, 0, 0}));
    EXPECT_EQ(anx::reduceToColor(s, 115).pixel(1, 0), (Rgb{200, 10, 0}));
    EXPECT_EQ(anx::reduceToColor(s, 119).pixel(1, 0), (Rgb{200, 10, 90}));
}

TEST(AnxFile, FramesAreStoredRawDeflatedOrAsRepeats) {
    TempDir dir;
    anx::Reader r;
    ASSERT_TRUE(r.loadFile(writeSample(dir)));
    EXPECT_EQ(r.frameEncoding(0), anx::Encoding::Deflate);
    EXPECT_EQ(r.frameEncoding(1), anx::Encoding::Repeat);
    EXPECT_EQ(r.frameEncoding(2), anx::Encoding::Raw);
    EXPECT_EQ(r.frameEncoding(3), anx::Encoding::RunLength);
    EXPECT_EQ(r.storedBytes(3), 8u); // 5 red pixels, then 91 of the other colour
    Surface a, b;
    uint32_t d = 0;
    // Reads the repeat before its source frame, so decoding a repeat does not depend on frame 0
    // having been read first.
    ASSERT_TRUE(r.frame(1, b, d));
    EXPECT_EQ(d, 60u);
    ASSERT_TRUE(r.frame(0, a, d));
    EXPECT_EQ(a, b);
    EXPECT_EQ(a, stripes(12, 8));
    ASSERT_TRUE(r.frame(2, a, d));
    EXPECT_EQ(a, noise(12, 8, 5));
    ASSERT_TRUE(r.frame(3, a, d));
    EXPECT_EQ(a.pixel(4, 0), (Rgb{200, 0, 0}));
    EXPECT_EQ(a.pixel(5, 0), (Rgb{1, 2, 3}));
    EXPECT_EQ(a.pixel(11, 7), (Rgb{1, 2, 3}));
    // An index past the last frame fails and also empties the output surface.
    EXPECT_FALSE(r.frame(4, a, d));
    EXPECT_TRUE(a.empty());
}

// A 2 x 2 frame in a 4 x 4 file keeps its pixels at the top left with black after them, and a 9 x
// 9 frame is cut to 4 x 4 rather than scaled.
TEST(AnxFile, SmallerPicturesAreDrawnOnBlackAndLargerOnesCut) {
    TempDir dir;
    const std::string path = (dir / "a.anx").string();
    anx::Writer w;
    ASSERT_TRUE(w.create(path, 4, 4, 119));
    ASSERT_TRUE(w.addFrame(Surface(2, 2, Rgb{9, 9, 9}), 10));
    ASSERT_TRUE(w.addFrame(Surface(9, 9, Rgb{7, 7, 7}), 10));
    ASSERT_TRUE(w.finish());
    anx::Reader r;
    ASSERT_TRUE(r.loadFile(path));
    Surface f;
    uint32_t d;
    ASSERT_TRUE(r.frame(0, f, d));
    EXPECT_EQ(f.pixel(1, 1), (Rgb{9, 9, 9}));
    EXPECT_EQ(f.pixel(3, 3), (Rgb{}));
    ASSERT_TRUE(r.frame(1, f, d));
    EXPECT_EQ(f, Surface(4, 4, Rgb{7, 7, 7}));
}

// ---- files that lie ----

uint32_t get32(const std::string& b, size_t at) {
    // Reads four bytes as a little-endian value, the byte order of every field these tests patch.
    return uint32_t(uint8_t(b[at])) | uint32_t(uint8_t(b[at + 1])) << 8 |
           uint32_t(uint8_t(b[at + 2])) << 16 | uint32_t(uint8_t(b[at + 3])) << 24;
}
void put32(std::string& b, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i)
        b[at + size_t(i)] = char(v >> (8 * i));
}
void put16(std::string& b, size_t at, uint16_t v) {
    b[at] = char(v);
    b[at + 1] = char(v >> 8);
}
// Recomputes the table's CRC, so that a change to the table is judged by its meaning.
void fixCrc(std::string& b) {
    // Offset 20 holds the frame table's offset, and the CRC stored at 28 covers everything from
    // the table to the end of the file.
    const uint32_t table = get32(b, 20);
    put32(b, 28,
          uint32_t(
              crc32(0, reinterpret_cast<const Bytef*>(b.data()) + table, uInt(b.size() - table))));
}

Status loadInto(anx::Reader& r, const std::string& bytes) {
    return r.loadBytes({reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()});
}

// The cases patch header fields by offset: 0 magic, 4 version, 6 header size, 8 width, 10 height,
// 13 pixel format, 16 frame count, 20 table offset, 24 file size, 28 CRC and 32 total duration.
// Table entries are 16 bytes long, with the data offset at +0, the stored size at +4, the encoding
// at +12 and a reserved byte at +15, so frame n starts at table + 16n.
TEST(AnxFile, FilesThatLieAboutTheirSizesAreRefused) {
    TempDir dir;
    const std::string good = test::readFile(writeSample(dir));
    const uint32_t table = get32(good, 20);
    struct Case {
        const char* what;
        std::function<void(std::string&)> change;
    };
    const Case cases[] = {
        {"magic", [](std::string& b) { b[0] = 'X'; }},
        {"version 2", [](std::string& b) { put16(b, 4, 2); }},
        {"header size 8", [](std::string& b) { put16(b, 6, 8); }},
        {"width 0", [](std::string& b) { put16(b, 8, 0); }},
        {"width 5000", [](std::string& b) { put16(b, 8, 5000); }},
        {"height larger than the data", [](std::string& b) { put16(b, 10, 9); }},
        {"pixel format of another colour", [](std::string& b) { b[13] = 1; }},
        {"one frame more", [](std::string& b) { put32(b, 16, get32(b, 16) + 1); }},
        {"a million frames", [](std::string& b) { put32(b, 16, 1u << 20); }},
        {"table offset past the end", [](std::string& b) { put32(b, 20, 0xFFFFFFF0u); }},
        {"table offset inside the header", [](std::string& b) { put32(b, 20, 4); }},
        {"file size", [](std::string& b) { put32(b, 24, get32(b, 24) + 1); }},
        {"table CRC", [](std::string& b) { put32(b, 28, get32(b, 28) ^ 1); }},
        {"total duration", [](std::string& b) { put32(b, 32, 7); }},
        {"frame past the table",
         [table](std::string& b) {
             // Frame 0's data would start two bytes before the table, so its stored bytes would
             // overlap the table.
             put32(b, table, table - 2);
             fixCrc(b);
         }},
        {"frame inside the header",
         [table](std::string& b) {
             put32(b, table, 3);
             fixCrc(b);
         }},
        {"raw frame of the wrong size",
         [table](std::string& b) {
             // Frame 2 is raw, so its size must be 12 * 8 * 3 = 288 bytes; one byte less is
             // refused at load, not at decode.
             put32(b, table + 32 + 4, get32(b, table + 32 + 4) - 1);
             fixCrc(b);
         }},
        {"deflated frame larger than any deflate",
         [table](std::string& b) {
             put32(b, table + 4, 100000);
             fixCrc(b);
         }},
        {"run-length frame larger than all literals",
         [table](std::string& b) {
             // Code 3 with a size of 290, two bytes more than 96 pixels stored as literals could
             // ever need.
             b[table + 48 + 12] = 3;
             put32(b, table + 48 + 4, 12 * 8 * 3 + 2);
             fixCrc(b);
         }},
        {"repeat first",
         [table](std::string& b) {
             // Code 2 marks a repeat, which the first frame cannot be because no earlier frame
             // exists.
             b[table + 12] = 2;
             put32(b, table + 4, 0);
             fixCrc(b);
         }},
        {"unknown encoding",
         [table](std::string& b) {
             b[table + 12] = 4;
             fixCrc(b);
         }},
        {"reserved byte set",
         [table](std::string& b) {
             b[table + 15] = 1;
             fixCrc(b);
         }},
    };
    // A refused load must leave the reader unloaded with no frames, not half filled from the bytes
    // it read before failing.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::string bytes = good;
        c.change(bytes);
        anx::Reader r;
        EXPECT_FALSE(loadInto(r, bytes));
        EXPECT_FALSE(r.loaded());
        EXPECT_EQ(r.frameCount(), 0u);
    }
    // Every shorter prefix is refused, every longer file too.
    anx::Reader r;
    // This covers every length from the empty file up, on one reader, and the final good load
    // shows that earlier refusals leave nothing behind that blocks it.
    for (size_t n = 0; n < good.size(); ++n)
        ASSERT_FALSE(loadInto(r, good.substr(0, n))) << n;
    EXPECT_FALSE(loadInto(r, good + '\0'));
    EXPECT_TRUE(loadInto(r, good));
}

TEST(AnxFile, DamagedFrameDataFailsThatFrameOnly) {
    TempDir dir;
    std::string bytes = test::readFile(writeSample(dir));
    const uint32_t table = get32(bytes, 20);
    // The data offset of frame 0. Frame data lies before the table, outside the CRC's range, so
    // this damage still loads and only fails when the frame is decoded.
    const uint32_t first = get32(bytes, table);
    bytes[first + 3] = char(bytes[first + 3] ^ 0x55); // inside the deflated frame 0
    // Frame 3's first run-length packet claims 128 literal pixels, more than follow.
    bytes[get32(bytes, table + 48)] = 0x7F;
    anx::Reader r;
    ASSERT_TRUE(loadInto(r, bytes));
    Surface f;
    uint32_t d;
    EXPECT_FALSE(r.frame(0, f, d));
    // A repeat decodes through its source frame, so it shares frame 0's failure.
    EXPECT_FALSE(r.frame(1, f, d)); // its repeat
    EXPECT_TRUE(r.frame(2, f, d));
    EXPECT_FALSE(r.frame(3, f, d));
    EXPECT_TRUE(f.empty());
}

TEST(AnxFile, FilesThatAreNotThereOrNotFilesAreRefused) {
    TempDir dir;
    anx::Reader r;
    EXPECT_FALSE(r.loadFile((dir / "missing.anx").string()));
    // A directory is refused just like a missing file.
    EXPECT_FALSE(r.loadFile(dir.path().string()));
    test::writeFile(dir / "empty.anx", "");
    EXPECT_FALSE(r.loadFile((dir / "empty.anx").string()));
    // Blanks and non-ASCII letters in the name are nothing special.
    const std::string odd = (dir / "Bühne mit Lücke ä.anx").string();
    anx::Writer w;
    ASSERT_TRUE(w.create(odd, 2, 2, 7));
    ASSERT_TRUE(w.addFrame(Surface(2, 2, Rgb{255, 0, 0}), 10));
    ASSERT_TRUE(w.finish());
    EXPECT_TRUE(r.loadFile(odd));
}

TEST(AnxFile, WriterLeavesNothingBehindUnlessFinished) {
    TempDir dir;
    const std::string path = (dir / "a.anx").string();
    {
        anx::Writer w;
        ASSERT_TRUE(w.create(path, 4, 4, 119));
        ASSERT_TRUE(w.addFrame(Surface(4, 4), 10));
    }
    // A writer dropped without finish() must remove its partly written file.
    EXPECT_TRUE(std::filesystem::is_empty(dir.path()));
    anx::Writer w;
    // Creation fails for a missing parent folder, a zero width, a width above 4096 and a path that
    // is a folder; a writer whose create() failed also refuses frames.
    EXPECT_FALSE(w.create((dir / "no" / "a.anx").string(), 4, 4, 119));
    EXPECT_FALSE(w.create(path, 0, 4, 119));
    EXPECT_FALSE(w.create(path, 4097, 4, 119));
    EXPECT_FALSE(w.create(dir.path().string(), 4, 4, 119));
    EXPECT_FALSE(w.addFrame(Surface(4, 4), 10));
    EXPECT_TRUE(std::filesystem::is_empty(dir.path()));
}

TEST(AnxFile, LibraryCallsWriteAndReadFrames) {
    TempDir dir;
    const std::string path = (dir / "calls.anx").string();
    // These library calls mirror Writer and Reader with C-style results: a null pointer, or 1 and
    // 0, or a negative value for an error.
    AnxFile* f = AnxFile_CreateFile(path, 6, 4, 119);
    ASSERT_NE(f, nullptr);
    AnxFile_SetFileType(f, 2);
    for (int i = 0; i < 3; ++i) {
        AnxFile_FrameNew(f, 50 + i);
        // Places a one-pixel-wide white column at x = i, so frame 2 is white only at column 2 and
        // black at column 1. Each frame therefore starts black instead of keeping the previous
        // frame's image.
        AnxFile_FrameAddImgpt(f, i, 0, Surface(1, 4, Rgb{255, 255, 255}));
        AnxFile_FrameSave(f);
    }
    EXPECT_EQ(AnxFile_CloseFile(f), 1);
    EXPECT_EQ(AnxFile_CreateFile(path, 0, 0, 119), nullptr);

    AnxReader* r = AnxReader_Create();
    ASSERT_EQ(AnxReader_Load(r, path), 1);
    uint16_t w = 0, h = 0;
    uint8_t color = 0;
    AnxReader_GetInfo(r, &w, &h, &color);
    EXPECT_EQ(w, 6);
    EXPECT_EQ(h, 4);
    EXPECT_EQ(color, 119);
    EXPECT_EQ(AnxReader_FrameCount(r), 3);
    Surface image;
    int32_t delay = 0;
    ASSERT_GT(AnxReader_GetFrameImage(r, 2, image, &delay), 0);
    EXPECT_EQ(delay, 52);
    EXPECT_EQ(image.pixel(2, 1), (Rgb{255, 255, 255}));
    EXPECT_EQ(image.pixel(1, 1), (Rgb{}));
    EXPECT_LT(AnxReader_GetFrameImage(r, 3, image, &delay), 0);
    EXPECT_LT(AnxReader_GetFrameImage(r, -1, image, &delay), 0);
    // A failed load also drops the frames loaded before it.
    EXPECT_EQ(AnxReader_Load(r, (dir / "missing.anx").string()), 0);
    EXPECT_EQ(AnxReader_FrameCount(r), 0);
    AnxReader_Destroy(r);
}

// A 4 x 2 source is scaled to 8 x 4 on colour code 1, so its red left half fills x 0 to 3. Blue
// reduces to black at code 1, which is why (4, 0) reads as black; the delays carry over unchanged.
TEST(AnxFile, ConversionFitsEveryFrameIntoTheNewSize) {
    TempDir dir;
    const std::string src = (dir / "src.anx").string(), dst = (dir / "dst.anx").string();
    anx::Writer w;
    ASSERT_TRUE(w.create(src, 4, 2, 119));
    Surface left(4, 2, Rgb{0, 0, 255});
    left.fillRect(0, 0, 2, 2, Rgb{255, 0, 0});
    ASSERT_TRUE(w.addFrame(left, 30));
    ASSERT_TRUE(w.addFrame(Surface(4, 2, Rgb{0, 255, 0}), 70));
    ASSERT_TRUE(w.finish());
    ASSERT_EQ(Anx_ConvertAnxFile(dst, 8, 4, 1, 2, 0, src), 1);
    anx::Reader r;
    ASSERT_TRUE(r.loadFile(dst));
    EXPECT_EQ(r.width(), 8);
    EXPECT_EQ(r.color(), 1);
    Surface f;
    uint32_t d;
    ASSERT_TRUE(r.frame(0, f, d));
    EXPECT_EQ(d, 30u);
    EXPECT_EQ(f.pixel(3, 3), (Rgb{255, 0, 0})); // stretched; red only on a COLOR 1 screen
    EXPECT_EQ(f.pixel(4, 0), (Rgb{}));
    ASSERT_TRUE(r.frame(1, f, d));
    EXPECT_EQ(d, 70u);
    EXPECT_EQ(Anx_ConvertAnxFile(dst, 8, 4, 1, 2, 0, (dir / "missing.anx").string()), 0);
}

} // namespace
} // namespace lumivo
