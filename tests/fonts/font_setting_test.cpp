/*
 * Tests FontSettingRules and CheckFontFiles, which decide, for a charset number and the ASCII and
 * extended size masks, which sizes lack files and which confirm question to ask. It also tests the
 * process-wide SelectFontLibrary. FixedReply stands in for the device, so autoDetect can be fed a
 * failed, a short or a complete reply. Charset numbers run 0 ASCII, 1 GB2312, 2 Big 5, 3 Shift
 * JIS, 4 Extended ASCII and 5 KSC5601, and 9 finds no files in the check. Results report A and B
 * as masks of missing sizes plus a text listing them by dot count.
 */
#include "controller/fonts/font_library.h"
#include "controller/fonts/font_setting.h"
#include "font_fixtures.h"

#include <gtest/gtest.h>

using namespace lumivo;
using namespace lumivo::test;

namespace {

// Stands in for the controller protocol, which lives elsewhere: answers with a fixed reply.
class FixedReply : public FontInfoReader {
public:
    explicit FixedReply(std::optional<std::vector<uint8_t>> reply) : reply_(std::move(reply)) {}
    // Returns the stored reply on every call, and nullopt models a failed read.
    std::optional<std::vector<uint8_t>> readFontInfo() override { return reply_; }

private:
    std::optional<std::vector<uint8_t>> reply_;
};

// Creates empty files, which count as present, for sizes 1 to 7 of every prefix at variant 0. For
// asc, sizes 1 to 4 all name asc.fmd again. No size-0 two-byte file such as gb08.fmd is made.
void writeEveryFile(const std::filesystem::path& d) {
    writeFile(d / "asc.fmd", "");
    for (const char* p : {"asc", "gb", "big", "sjis", "ksc"})
        for (int s = 1; s < 8; ++s)
            writeFile(d / FontFileBaseName(p, s, 0), "");
}

} // namespace

// Two empty masks give the general question whatever the charset. An empty ASCII mask alone, or an
// empty extended mask alone, names that mask, while charset 0 with ext 0 asks nothing.
TEST(FontSetting, EmptyMaskQuestions) {
    struct Case {
        int fontlib;
        uint32_t asc, ext;
        const char* question;
    } cases[] = {
        {1, 0, 0, "No any font size is valid, continue?"},
        {0, 0, 0, "No any font size is valid, continue?"},
        {1, 0, 28, "No any ASCII font size is valid, continue?"},
        {1, 29, 0, "No any extend font size is valid, continue?"},
        {0, 29, 0, nullptr},
        {1, 29, 28, nullptr},
    };
    for (const Case& c : cases) {
        FontSettingRules rules({c.fontlib, c.asc, c.ext}, "/nonexistent");
        auto q = rules.emptyMaskQuestion();
        ASSERT_EQ(q.has_value(), c.question != nullptr)
            << c.fontlib << " " << c.asc << " " << c.ext;
        if (q) {
            EXPECT_EQ(q->text, c.question);
            EXPECT_EQ(q->icon, MessageIcon::Question);
        }
    }
}

TEST(FontSetting, MissingFileCheckPerCharacterSet) {
    TempDir all;
    writeEveryFile(all.path());
    // ascii.vxf declares sizes 2 to 4 (0x1C).
    VxfSpec v;
    v.sizeMask = 0x1C;
    writeFile(all / "ascii.vxf", makeVxf(v));
    TempDir none;
    // For Extended ASCII (4), both A and B compare the ASCII mask with the vxf sizes: 0x1D leaves
    // bit 0 in each, and an ext of 0xFF still gives a B of 0. Charset 9 and the empty folder
    // report the masks unchanged, except that B for charset 4 repeats the ASCII mask.
    struct Case {
        const std::filesystem::path* folder;
        int fontlib;
        uint32_t asc, ext, a, b;
    } cases[] = {
        {&all.path(), 0, 29, 28, 0, 28}, // ASCII: B is EXTSIZEM as it is
        {&all.path(), 1, 29, 28, 0, 0},
        {&all.path(), 2, 0xFF, 0xFE, 0, 0},
        {&all.path(), 3, 29, 28, 0, 0},
        {&all.path(), 5, 29, 28, 0, 0},
        {&all.path(), 1, 29, 0x1D, 0, 1}, // no gb08.fmd: size 0 of the two-byte sets is built in
        {&all.path(), 4, 0x1D, 0, 0x01, 0x01},
        {&all.path(), 4, 0x1C, 0xFF, 0, 0},
        {&all.path(), 9, 29, 28, 29, 28},
        {&none.path(), 1, 29, 28, 29, 28},
        {&none.path(), 4, 29, 0, 29, 29},
        {&none.path(), 2, 0x3FF, 0x100, 0xFF, 0}, // bits above 7 name no size
    };
    for (const Case& c : cases) {
        auto r = CheckFontFiles(*c.folder, c.fontlib, c.asc, c.ext);
        EXPECT_EQ(r.a, c.a) << c.fontlib << " " << c.asc << " " << c.ext;
        EXPECT_EQ(r.b, c.b) << c.fontlib << " " << c.asc << " " << c.ext;
        // passed() must agree with an empty text in every case.
        EXPECT_EQ(r.passed(), r.text.empty());
    }
    // ASCII with EXTSIZEM 28 and every file present: the double-byte sizes are listed.
    FontSettingRules rules({0, 29, 28}, all.path());
    // Each heading is padded with sixteen spaces, and each missing size follows on its own line,
    // indented four spaces.
    EXPECT_EQ(rules.check().text, "[A]:                \n"
                                  "[B]:                \n"
                                  "    16-dot\n"
                                  "    24-dot\n"
                                  "    32-dot\n");
    // In the empty folder, asc 0x81 is sizes 0 and 7 and ext 0x40 is size 6. This gives 8-dot and
    // 56-dot under A and 48-dot under B.
    EXPECT_EQ(CheckFontFiles(none.path(), 1, 0x81, 0x40).text, "[A]:                \n"
                                                               "    8-dot\n"
                                                               "    56-dot\n"
                                                               "[B]:                \n"
                                                               "    48-dot\n");
}

TEST(FontSetting, AutoDetectTakesTheReplyOrKeepsTheFields) {
    // Values before any detection are charset 1, ASCII mask 29 and extended mask 28.
    FontSettingRules rules({}, "/nonexistent");
    EXPECT_EQ(rules.values().fontlib, 1);
    EXPECT_EQ(rules.values().ascSizeMask, 29u);
    EXPECT_EQ(rules.values().extSizeMask, 28u);

    FixedReply failed(std::nullopt);
    auto m = rules.autoDetect(failed);
    EXPECT_EQ(m.text, "Failed");
    EXPECT_EQ(m.caption, "Prompt");
    EXPECT_EQ(m.icon, MessageIcon::Warning);
    // A six-byte reply is too short and fails just as no reply does, leaving the fields as they
    // were.
    FixedReply shortReply(std::vector<uint8_t>{0, 2, 0, 0, 0x1F, 0});
    EXPECT_EQ(rules.autoDetect(shortReply).text, "Failed");
    EXPECT_EQ(rules.values().fontlib, 1);

    // Byte 1 gives the charset, and bytes 3-4 and 5-6 give the two masks, high byte first. So
    // 0x01, 0x1F becomes 0x11F, and 0x00, 0x0C becomes 0x0C.
    std::vector<uint8_t> reply(100, 0);
    reply[1] = 2;
    reply[3] = 0x01, reply[4] = 0x1F;
    reply[5] = 0x00, reply[6] = 0x0C;
    FixedReply ok(reply);
    m = rules.autoDetect(ok);
    EXPECT_EQ(m.text, "Successful");
    EXPECT_EQ(m.caption, "Prompt");
    EXPECT_EQ(rules.values().fontlib, 2);
    EXPECT_EQ(rules.values().ascSizeMask, 0x11Fu);
    EXPECT_EQ(rules.values().extSizeMask, 0x0Cu);
}

TEST(FontSetting, FieldsAndOk) {
    // charsetNames lists the names by charset number, and an argument replaces the name at index
    // 4.
    EXPECT_EQ(FontSettingRules::charsetNames(),
              (std::vector<std::string>{"ASCII", "GB2312", "Big 5", "Shift JIS", "Extended ASCII",
                                        "KSC5601"}));
    EXPECT_EQ(FontSettingRules::charsetNames("Latin")[4], "Latin");
    EXPECT_EQ(FontSettingRules::sizeLabel(0), "8-dot");
    EXPECT_EQ(FontSettingRules::sizeLabel(7), "56-dot");
    // A charset of -1 keeps OK disabled until a valid charset is set.
    FontSettingRules rules({-1, 29, 28}, "/x");
    EXPECT_FALSE(rules.okEnabled());
    rules.setCharset(5);
    EXPECT_TRUE(rules.okEnabled());
}

TEST(SelectFontLibrary, FollowsTheScreensCharacterSet) {
    TempDir d;
    // SetFontFolder sets where selected libraries load their files. It is reset to empty at the
    // end, so later tests start without it.
    SetFontFolder(d.path());
    struct Case {
        int type, fontlib;
        const char* kind;
    } cases[] = {
        {6, 0, "ascii"}, {6, 1, "gb"}, {7, 2, "big"}, {6, 3, "sjis"},  {7, 4, "ex"},
        {6, 5, "ksc"},   {6, 9, "gb"}, {6, -1, "gb"}, {5, 1, "ascii"}, {0, 4, "ascii"},
    };
    // Types 6 and 7 choose the class by charset, with the unknown 9 and -1 falling back to the
    // GB2312 class, while types 5 and 0 give ASCII. GetCharsetCode still returns the charset
    // passed in.
    for (const Case& c : cases) {
        SelectFontLibrary(c.type, c.fontlib);
        auto lib = CurrentFontLibrary();
        ASSERT_TRUE(lib);
        EXPECT_EQ(lib->GetCharsetCode(), c.fontlib);
        const CDotFont* p = lib.get();
        const std::string kind = dynamic_cast<const CFontLib_GB2312*>(p)    ? "gb"
                                 : dynamic_cast<const CFontLib_BIG5*>(p)    ? "big"
                                 : dynamic_cast<const CFontLib_SJIS*>(p)    ? "sjis"
                                 : dynamic_cast<const CFontLib_KSC5601*>(p) ? "ksc"
                                 : dynamic_cast<const CFontLib_AsciiEx*>(p) ? "ex"
                                 : dynamic_cast<const CFontLib_ASCII*>(p)   ? "ascii"
                                                                            : "?";
        EXPECT_EQ(kind, c.kind) << c.type << " " << c.fontlib;
        // Each selected library is a CTwFont whose store uses the folder set above.
        EXPECT_EQ(dynamic_cast<const CTwFont&>(*lib).store()->folder(), d.path());
    }
    // After the release there is no current library.
    ReleaseFontLibrary();
    EXPECT_FALSE(CurrentFontLibrary());
    SetFontFolder({});
}
