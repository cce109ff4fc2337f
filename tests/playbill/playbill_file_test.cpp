/*
 * Tests the playbill file layer through its public functions: the XOR-keyed, length-prefixed
 * record format after a fixed header, WritePlaybill's section and key order for each item kind,
 * and ReadPlaybill on enveloped and plain text files with their versions, paths, legacy captions
 * and broken or oversized input. Enveloped and Plain build input files line by line, Lines decodes
 * a written file back to text lines, and Read and Write wrap the API with its options. Everything
 * builds one item of each kind so that ExpectStoredFieldsEqual can check which fields each kind
 * keeps after writing and reading. Later tests cover PeekScreen, agreement with the screen file
 * reader, whole-file save and load results, and the working and schedule file names.
 */
#include "playbill/playbill_file.h"
#include "screens/screen_data.h"
#include "screens/screen_file.h"
#include "support/test_support.h"

#include <cstring>
#include <filesystem>
#include <gtest/gtest.h>
#include <sstream>
#include <string>
#include <vector>

namespace lumivo {
namespace {

using Bytes = std::vector<std::uint8_t>;

// ReadPlaybill and PeekScreen take unsigned bytes, so test strings are copied byte for byte into a
// vector.
Bytes ToBytes(const std::string& s) {
    return Bytes(s.begin(), s.end());
}

// Type 6 is the default because WritePlaybill accepts it; types 5 and 7 appear as read targets,
// and type 5 is also refused by the writer.
tagScreenInfo Screen(std::uint16_t type = 6) {
    tagScreenInfo s;
    s.TYPE = type;
    SetFieldText(s.SCRNAME, "Front");
    s.WIDTH = 128;
    s.HEIGHT = 32;
    s.NUMBER = 3;
    return s;
}

// An enveloped file made of these lines (a line "\x01<hex>" is a block record instead).
std::string Enveloped(const std::vector<std::string>& lines, std::uint16_t version = 110) {
    std::string out;
    // The header carries the version, so callers can build files that claim an older or newer
    // version.
    AppendPlaybillHeader(out, version);
    for (const auto& l : lines) {
        // A leading \x01 marks block data; the marker itself is dropped before the bytes go into
        // the block record.
        if (!l.empty() && l[0] == '\x01') {
            const std::string data = l.substr(1);
            AppendBlockRecord(out, Bytes(data.begin(), data.end()));
        } else {
            AppendLineRecord(out, l);
        }
    }
    return out;
}

// The plain form has no header: each line simply ends in CR LF.
std::string Plain(const std::vector<std::string>& lines) {
    std::string out;
    for (const auto& l : lines)
        out += l + "\r\n";
    return out;
}

// The lines of an enveloped file (blocks shown as "<block n>").
std::vector<std::string> Lines(const std::string& file) {
    std::vector<std::string> lines;
    // Records start right after the fixed header, which is 20 bytes long according to the Records
    // test.
    std::size_t p = kPlaybillHeaderSize;
    bool nextIsBlock = false;
    // A record needs at least its two length bytes, so a single trailing byte is left unread.
    while (p + 2 <= file.size()) {
        // The length is a 16-bit little-endian value, for example bytes 00 01 give 256.
        const std::size_t len =
            static_cast<std::uint8_t>(file[p]) |
            (static_cast<std::size_t>(static_cast<std::uint8_t>(file[p + 1])) << 8);
        p += 2;
        std::string text = file.substr(p, len);
        // Each byte is XORed with the key for this record's length, the same key the writer used,
        // which restores the text.
        for (auto& c : text)
            c = static_cast<char>(c ^ RecordKey(len));
        p += len;
        if (nextIsBlock)
            lines.push_back("<block " + std::to_string(len) + ">");
        else
            lines.push_back(text);
        // The record after a RICHTXT line holds binary block data, so it is shown only by its
        // size, for example "<block 203>".
        nextIsBlock = text == "RICHTXT";
    }
    return lines;
}

// The path lets the reader resolve relative media against that file's folder, and the target
// screen lets it keep only what that screen type shows; the result is ReadPlaybill's, 1 when the
// read works and -1 when it does not.
int Read(const std::string& bytes, PlayList& list, PlaybillReadInfo* info = nullptr,
         std::string_view path = "", const tagScreenInfo* target = nullptr) {
    PlaybillReadOptions o;
    o.filePath = path;
    o.targetScreen = target;
    return ReadPlaybill(ToBytes(bytes), list, o, info);
}

// Program -1 writes every program, and a path makes media under that folder be stored relative to
// it; the returned flag is ignored here and is tested on its own elsewhere.
std::string Write(const PlayList& list, const tagScreenInfo& screen, int program = -1,
                  std::string_view path = "") {
    std::string out;
    WritePlaybill(out, list, screen, program, path);
    return out;
}

TEST(Records, EncodingAndKeys) {
    std::string out;
    // "abc" becomes length 3 in two little-endian bytes, then each byte XORed with the key for
    // length 3, which is 3: 0x61 becomes 0x62, 0x62 becomes 0x61, 0x63 becomes 0x60.
    AppendLineRecord(out, "abc");
    EXPECT_EQ(out, std::string("\x03\x00\x62\x61\x60", 5));
    out.clear();
    // An empty line is only its zero length.
    AppendLineRecord(out, "");
    EXPECT_EQ(out, std::string("\x00\x00", 2));
    out.clear();
    // Trailing CR LF pairs are dropped before writing: the record holds the 3 letters, 5 bytes in
    // all.
    AppendLineRecord(out, "abc\r\n\r\n");
    EXPECT_EQ(out.size(), 5u);
    out.clear();
    // A 256-byte line has length bytes 00 01 and uses key 0x18, the same key as length 0; for
    // length 513 the key is 1.
    AppendLineRecord(out, std::string(256, 'a'));
    ASSERT_EQ(out.size(), 258u);
    EXPECT_EQ(out.substr(0, 2), std::string("\x00\x01", 2));
    EXPECT_EQ(static_cast<std::uint8_t>(out[2]), 'a' ^ 0x18);
    EXPECT_EQ(RecordKey(0), 0x18);
    EXPECT_EQ(RecordKey(513), 1);
    out.clear();
    // Block records use the same length prefix and length-based key, so 0, 1, 2 become 3, 2, 1.
    AppendBlockRecord(out, Bytes{0, 1, 2});
    EXPECT_EQ(out, std::string("\x03\x00\x03\x02\x01", 5));
    out.clear();
    // The default header is 20 bytes, and its last four hold the version 110 (0x6e) in
    // little-endian order.
    AppendPlaybillHeader(out);
    EXPECT_EQ(out, std::string("\x03\x01\x04\x36\0\0\0\0\0\0\0\0\0\0\0\0\x6e\x00\x00\x00", 20));
}

TEST(WritePlaybill, SectionsAndKeysInOrder) {
    tagScreenInfo screen = Screen();
    // NewPlayList gives one program, one area and one item, which is the whole body of the
    // expected listing.
    PlayList list = NewPlayList(&screen);
    SetFieldText(list[0].program.PRGNAME, "Morning");
    // LEFT is signed, so the writer must print -8 and not a wrapped unsigned value.
    list[1].area.LEFT = -8;
    const std::string file = Write(list, screen);
    // The writer puts SCREEN before the elements and keeps a fixed key order inside each section,
    // with empty values such as "BACKGRD=" written too and TIMESCH written as three numbers
    // separated by blanks.
    const std::vector<std::string> expected = {
        "[SCREEN]",    "SCRNAME=Front", "TYPE=6",        "COLOR=119",       "WIDTH=128",
        "HEIGHT=32",   "NUMBER=3",      "MODEL=20992",   "FONTLIB=1",       "ASCSIZEM=29",
        "EXTSIZEM=28", "[/SCREEN]",     "[PROGRAM]",     "PRGNAME=Morning", "BACKGRD=",
        "SHOWMODE=0",  "PLAYTIME=0",    "LOOPCNT=1",     "DISPATTR=0",      "TIMESCH=127 0 0",
        "[/PROGRAM]",  "[AREA]",        "AREANAME=",     "LEFT=-8",         "TOP=0",
        "WIDTH=128",   "HEIGHT=32",     "WAITTYPE=1",    "BORDER=0",        "[/AREA]",
        "[ACTOR]",     "ACTTYPE=8",     "MEDIA=Welcome", "SHOWTYPE=32768",  "SPEED=0",
        "ACTTIME=3",   "TRANSP=0",      "RICHTXT",       "<block 203>",     "TXT2IMG=16",
        "VWASTEXT=0",  "BGCOLOR=0",     "[/ACTOR]"};
    // Exact equality checks the order of sections and keys, not just their presence.
    EXPECT_EQ(Lines(file), expected);
}

// For each kind 0 to 11 the test lists the keys written after the six keys every item has; the
// block record shows up as "<block" because keys are cut at the first '=' or blank.
TEST(WritePlaybill, KindDependentKeys) {
    struct Case {
        std::uint16_t kind;
        std::vector<std::string> keys; // after TRANSP
    } cases[] = {
        {0, {}},
        {1, {"SHOWMODE", "NEGATIVE", "VWASTEXT"}},
        {2, {"LOGFONT", "FNTCOLOR", "VWASTEXT"}},
        {3, {"NEGATIVE", "VWASTEXT"}},
        {4, {"SHOWMODE"}},
        {5,
         {"SHOWMODE", "LOGFONT", "FNTCOLOR", "TCMODE", "TCBASE", "TCTEXT", "TIMEADJ", "VWASTEXT"}},
        {6, {"TXT2IMG", "RICHTXT", "<block", "BGCOLOR"}},
        {7, {"SHOWMODE", "NEGATIVE", "VWASTEXT"}},
        {8, {"RICHTXT", "<block", "TXT2IMG", "VWASTEXT", "BGCOLOR"}},
        {9, {"SHOWMODE", "LOGFONT", "FNTCOLOR", "VWASTEXT"}},
        {10,
         {"SHOWMODE", "LOGFONT", "FNTCOLOR", "TCMODE", "TCBASE", "TCTEXT", "TIMEADJ", "VWASTEXT"}},
        {11,
         {"SHOWMODE", "LOGFONT", "FNTCOLOR", "TCMODE", "TCBASE", "TCTEXT", "TIMEADJ", "TXT2IMG"}},
    };
    const tagScreenInfo screen = Screen();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.kind);
        PlayList list = NewPlayList(&screen);
        list[2].actor.ACTTYPE = c.kind;
        // ACT_TEXT items get a block from DefaultTextBlock(-1) so that they have a block for
        // RICHTXT to write.
        if (c.kind == ACT_TEXT)
            list[2].contentBlock = std::make_unique<ContentBlock>(DefaultTextBlock(-1));
        const auto lines = Lines(Write(list, screen));
        std::vector<std::string> keys;
        std::size_t i = 0;
        // The SCREEN, PROGRAM and AREA lines come first, so the scan skips ahead to the item
        // section.
        while (lines[i] != "[ACTOR]")
            ++i;
        // The shared keys sit at fixed offsets: ACTTYPE first, MEDIA second, then SHOWTYPE, SPEED
        // and ACTTIME, and TRANSP sixth.
        EXPECT_EQ(lines[i + 1].substr(0, 8), "ACTTYPE=");
        EXPECT_EQ(lines[i + 2].substr(0, 6), "MEDIA=");
        EXPECT_EQ(lines[i + 6].substr(0, 7), "TRANSP=");
        // Everything between TRANSP and the closing line depends on the kind.
        for (i += 7; lines[i] != "[/ACTOR]"; ++i)
            keys.push_back(lines[i].substr(0, lines[i].find_first_of("= ")));
        EXPECT_EQ(keys, c.keys);
    }
    // Without a content block a text item writes no RICHTXT.
    PlayList list = NewPlayList(&screen);
    // The default item is kind 8, which is written with RICHTXT and a block in the table above;
    // without a block no RICHTXT line may appear.
    list[2].contentBlock.reset();
    for (const auto& l : Lines(Write(list, screen)))
        EXPECT_NE(l, "RICHTXT");
}

// A list with one item of every kind and non-default values in every stored field.
PlayList Everything() {
    // Every field below gets a value other than its default, so a field a kind drops would show up
    // as a zero after reading.
    tagScreenInfo screen = Screen();
    PlayList list;
    tagPrgItem p = NewElement(LEVEL_PROGRAM, &screen);
    SetFieldText(p.program.PRGNAME, "All kinds");
    p.program.SHOWMODE = 3;
    p.program.PLAYTIME = 600;
    p.program.LOOPCNT = 254;
    p.program.DISPATTR = 0x80;
    p.program.TIMESCH[0] = 0x17F;
    p.program.TIMESCH[1] = 0x0830;
    p.program.TIMESCH[2] = 0x1745;
    list.push_back(p);
    tagPrgItem a = NewElement(LEVEL_AREA, &screen);
    SetFieldText(a.area.AREANAME, "Left half");
    a.area.LEFT = 8;
    a.area.TOP = 4;
    a.area.WIDTH = 56;
    a.area.HEIGHT = 28;
    a.area.WAITTYPE = 2;
    a.area.BORDER = 0x9E;
    list.push_back(a);
    // One item for each kind 0 to 11, all with the same field values except ACTTYPE, MEDIA and
    // SHOWTYPE.
    for (std::uint16_t k = 0; k <= 11; ++k) {
        tagPrgItem e = NewElement(LEVEL_ACTOR, &screen);
        auto& x = e.actor;
        x.ACTTYPE = k;
        // Kind 0 gets an empty MEDIA, since MEDIA is compared for every kind after reading.
        SetFieldText(x.MEDIA, k == 0 ? "" : "caption " + std::to_string(k));
        // The kind goes into the low bits of SHOWTYPE, so each item has a distinct value to
        // compare.
        x.SHOWTYPE = static_cast<std::uint16_t>(0x8000 | k);
        x.SPEED = 42;
        x.ACTTIME = 999;
        x.SHOWMODE = 3;
        x.LOGFONT = DefaultFont("Arial Narrow");
        x.LOGFONT.italic = 1;
        x.LOGFONT.charSet = 134;
        // Negative escapement and italic/charset values check that the font line keeps signs and
        // small fields.
        x.LOGFONT.escapement = -900;
        x.FNTCOLOR = 0x00FF00;
        x.BGCOLOR = 0x0000FF;
        x.TRANSP = 0xF0;
        x.NEGATIVE = 1;
        x.VWASTEXT = 1;
        x.TCMODE = 4;
        const std::uint16_t base[6] = {2024, 2, 29, 23, 59, 58};
        // Six uint16 values fill TCBASE; the copy size is taken from the local array, 12 bytes.
        std::memcpy(x.TCBASE, base, sizeof(base));
        SetFieldText(x.TCTEXT, "until the fair");
        x.TXT2IMG = 7;
        x.TIMEADJ = -3600;
        // Only kinds 6 and 8 keep a content block, which matches the kinds that
        // ExpectStoredFieldsEqual expects a block for.
        if (k == ACT_TEXT) e.contentBlock = std::make_unique<ContentBlock>(DefaultTextBlock(3));
        if (k != ACT_TEXT && k != ACT_RICHTEXT) e.contentBlock.reset();
        list.push_back(e);
    }
    // Renumber sets the posCodes that ExpectStoredFieldsEqual compares after reading.
    Renumber(list);
    return list;
}

// The fields a kind stores; the others read back as zero.
void ExpectStoredFieldsEqual(const tagPrgItem& want, const tagPrgItem& got) {
    // ASSERT because the rest picks the body by level; a wrong level would compare the wrong body.
    ASSERT_EQ(want.level, got.level);
    EXPECT_EQ(want.posCode, got.posCode);
    if (want.level == LEVEL_PROGRAM) {
        // Program and area bodies are compared with memcmp over their whole size, so every field
        // of those sections must come back unchanged.
        EXPECT_EQ(0, std::memcmp(&want.program, &got.program, sizeof(tagProgramBody)));
        return;
    }
    if (want.level == LEVEL_AREA) {
        EXPECT_EQ(0, std::memcmp(&want.area, &got.area, sizeof(tagAreaBody)));
        return;
    }
    const auto& w = want.actor;
    const auto& g = got.actor;
    const std::uint16_t k = w.ACTTYPE;
    // Tells whether this item's kind is in a list; each check below uses it to decide between the
    // written value and zero.
    auto in = [k](std::initializer_list<int> kinds) {
        for (int x : kinds)
            if (x == k) return true;
        return false;
    };
    SCOPED_TRACE(k);
    EXPECT_EQ(g.ACTTYPE, k);
    EXPECT_EQ(FieldText(g.MEDIA), FieldText(w.MEDIA));
    EXPECT_EQ(g.SHOWTYPE, w.SHOWTYPE);
    EXPECT_EQ(g.SPEED, w.SPEED);
    EXPECT_EQ(g.ACTTIME, w.ACTTIME);
    EXPECT_EQ(g.TRANSP, w.TRANSP);
    // The kind lists below state which fields each kind stores; for kinds outside a list the field
    // must read back as zero.
    EXPECT_EQ(g.SHOWMODE, in({1, 4, 5, 7, 9, 10, 11}) ? w.SHOWMODE : 0);
    const bool font = in({2, 5, 9, 10, 11});
    EXPECT_EQ(g.LOGFONT.height, font ? w.LOGFONT.height : 0);
    EXPECT_EQ(g.LOGFONT.escapement, font ? w.LOGFONT.escapement : 0);
    EXPECT_EQ(g.LOGFONT.weight, font ? w.LOGFONT.weight : 0);
    EXPECT_EQ(g.LOGFONT.italic, font ? w.LOGFONT.italic : 0);
    EXPECT_EQ(g.LOGFONT.charSet, font ? w.LOGFONT.charSet : 0);
    EXPECT_EQ(FieldText(g.LOGFONT.faceName), font ? FieldText(w.LOGFONT.faceName) : "");
    EXPECT_EQ(g.FNTCOLOR, font ? w.FNTCOLOR : 0);
    const bool counter = in({5, 10, 11});
    EXPECT_EQ(g.TCMODE, counter ? w.TCMODE : 0);
    EXPECT_EQ(g.TCBASE[0], counter ? w.TCBASE[0] : 0);
    EXPECT_EQ(g.TCBASE[5], counter ? w.TCBASE[5] : 0);
    EXPECT_EQ(FieldText(g.TCTEXT), counter ? FieldText(w.TCTEXT) : "");
    EXPECT_EQ(g.TIMEADJ, counter ? w.TIMEADJ : 0);
    EXPECT_EQ(g.VWASTEXT, in({1, 2, 3, 5, 7, 8, 9, 10}) ? w.VWASTEXT : 0);
    EXPECT_EQ(g.NEGATIVE, in({1, 3, 7}) ? w.NEGATIVE : 0);
    EXPECT_EQ(g.TXT2IMG, in({6, 8, 11}) ? w.TXT2IMG : 0);
    EXPECT_EQ(g.BGCOLOR, in({6, 8}) ? w.BGCOLOR : 0);
    // Kinds 6 and 8 read their block into a block of kReadCapacity, whatever capacity was written,
    // and the bytes must match.
    if (in({6, 8})) {
        ASSERT_TRUE(got.contentBlock);
        EXPECT_EQ(got.contentBlock->capacity(), ContentBlock::kReadCapacity);
        const auto wb = want.contentBlock->bytes();
        const auto gb = got.contentBlock->bytes();
        EXPECT_EQ(Bytes(gb.begin(), gb.end()), Bytes(wb.begin(), wb.end()));
    } else {
        EXPECT_FALSE(got.contentBlock);
    }
}

TEST(ReadPlaybill, EveryKindSurvivesWritingAndReading) {
    const PlayList list = Everything();
    const tagScreenInfo screen = Screen();
    const std::string file = Write(list, screen);
    PlayList back;
    PlaybillReadInfo info;
    // Only the returned 1, the version and the screen record are checked here; the elements are
    // compared one by one below.
    ASSERT_EQ(Read(file, back, &info), 1);
    EXPECT_EQ(info.version, 110);
    EXPECT_TRUE(info.hasScreen);
    EXPECT_TRUE(info.screen == screen);
    ASSERT_EQ(back.size(), list.size());
    for (std::size_t i = 0; i < list.size(); ++i)
        ExpectStoredFieldsEqual(list[i], back[i]);
    // Writing what was read gives the same bytes.
    EXPECT_EQ(Write(back, screen), file);

    // Through streams as well.
    std::istringstream in(file);
    PlayList fromStream;
    // The stream overload with default options must find the same number of elements.
    ASSERT_EQ(ReadPlaybill(in, fromStream, PlaybillReadOptions{}), 1);
    EXPECT_EQ(fromStream.size(), list.size());
}

TEST(ReadPlaybill, TimeCounterTextKeepsItsLineBreaks) {
    const tagScreenInfo screen = Screen();
    // Cases include a trailing break, a lone CR LF and a real tab, which must all survive.
    for (std::string text : {"Opening in\r\n%d days", "two\r\nbreaks\r\n", "tab\there", "\r\n"}) {
        SCOPED_TRACE(text);
        PlayList list = NewPlayList(&screen);
        list[2].actor.ACTTYPE = ACT_TIMECOUNTER;
        list[2].contentBlock.reset();
        SetFieldText(list[2].actor.MEDIA, text);
        const std::string file = Write(list, screen);
        bool sawTabs = false;
        for (const auto& l : Lines(file))
            if (l.rfind("MEDIA=", 0) == 0) sawTabs = l.find("\r") == std::string::npos;
        EXPECT_TRUE(sawTabs);
        PlayList back;
        ASSERT_EQ(Read(file, back), 1);
        // Reading must turn the written form back into the exact text, the real tab included.
        EXPECT_EQ(FieldText(back[2].actor.MEDIA), text);
    }
}

TEST(ReadPlaybill, MediaPathsAreStoredRelativeToThePlaybill) {
    const tagScreenInfo screen = Screen();
    PlayList list = NewPlayList(&screen);
    list[2].contentBlock.reset();
    list[2].actor.ACTTYPE = ACT_IMAGE;
    // MEDIA and BACKGRD under the playbill folder are written relative to it; the other two items
    // test a path in another folder and one that differs only in case.
    SetFieldText(list[2].actor.MEDIA, "/srv/signs/pics/logo.bmp");
    SetFieldText(list[0].program.BACKGRD, "/srv/signs/back.png");
    tagPrgItem outside = list[2];
    SetFieldText(outside.actor.MEDIA, "/srv/other/x.bmp");
    list.push_back(outside);
    tagPrgItem cased = list[2];
    SetFieldText(cased.actor.MEDIA, "/SRV/signs/y.bmp");
    list.push_back(cased);
    // With this path the base folder is "/srv/signs/"; "/srv/signs/pics/logo.bmp" is written as
    // ".\pics/logo.bmp", the remainder keeping its own separators.
    const std::string file = Write(list, screen, -1, "/srv/signs/show.lpl");
    const auto lines = Lines(file);
    EXPECT_NE(std::find(lines.begin(), lines.end(), "MEDIA=.\\pics/logo.bmp"), lines.end());
    EXPECT_NE(std::find(lines.begin(), lines.end(), "BACKGRD=.\\back.png"), lines.end());
    EXPECT_NE(std::find(lines.begin(), lines.end(), "MEDIA=/srv/other/x.bmp"), lines.end());
    // The prefix match is case-sensitive, so "/SRV/signs" stays absolute just like a path outside
    // the folder.
    EXPECT_NE(std::find(lines.begin(), lines.end(), "MEDIA=/SRV/signs/y.bmp"), lines.end());

    PlayList back;
    // A read with another path resolves ".\" paths against that path's folder, which lets a copied
    // playbill find media beside it.
    ASSERT_EQ(Read(file, back, nullptr, "/home/u/copy/show.lpl"), 1);
    EXPECT_EQ(FieldText(back[2].actor.MEDIA), "/home/u/copy/pics/logo.bmp");
    EXPECT_EQ(FieldText(back[0].program.BACKGRD), "/home/u/copy/back.png");
    EXPECT_EQ(FieldText(back[3].actor.MEDIA), "/srv/other/x.bmp");
    // Without a folder part the stored form stays.
    ASSERT_EQ(Read(file, back, nullptr, "show.lpl"), 1);
    // A bare file name gives an empty base folder, as BaseFolder("y.lpl") shows below, so nothing
    // is resolved.
    EXPECT_EQ(FieldText(back[2].actor.MEDIA), ".\\pics/logo.bmp");
}

TEST(ReadPlaybill, RelativePathsFromOtherMachinesAndCaptions) {
    struct Case {
        std::uint16_t kind;
        std::string media;
        std::string expected;
    } cases[] = {
        {ACT_IMAGE, ".\\pics\\a.bmp", "/d/pics/a.bmp"},
        {ACT_MOVIE, "./v.avi", "/d/v.avi"},
        {ACT_OFFICE, "..\\..\\r.doc", "/d/r.doc"},
        {ACT_TEXTFILE, "C:\\abs\\t.txt", "C:\\abs\\t.txt"},
        {ACT_GIF, ".\\g.gif", "/d/g.gif"},
        // Captions are not paths.
        {ACT_TEMPERATURE, ".5 degrees", ".5 degrees"},
        {ACT_CLOCK, ".\\x", ".\\x"},
        {ACT_RICHTEXT, "...", "..."},
        {ACT_WORKCOUNTER, ".n", ".n"},
        {ACT_UNDEFINED, "anything", ""},
        // Blanks around values go.
        {ACT_IMAGE, "  .\\b.bmp  ", "/d/b.bmp"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.media);
        const std::string file = Enveloped(
            {"[ACTOR]", "ACTTYPE=" + std::to_string(c.kind), "MEDIA=" + c.media, "[/ACTOR]"});
        PlayList list;
        ASSERT_EQ(Read(file, list, nullptr, "/d/p.ldt"), 1);
        ASSERT_EQ(list.size(), 1u);
        EXPECT_EQ(FieldText(list[0].actor.MEDIA), c.expected);
    }
    // ResolvePath joins the remainder to a folder ending in a separator; RelativisePath strips
    // that folder and adds ".\"; BaseFolder keeps everything up to and including the last
    // separator.
    EXPECT_EQ(ResolvePath(".\\a\\b.bmp", "C:\\x\\"), "C:\\x\\a\\b.bmp");
    EXPECT_EQ(RelativisePath("/a/b/c", "/a/b/"), ".\\c");
    EXPECT_EQ(BaseFolder("C:\\x\\y.lpl"), "C:\\x\\");
    EXPECT_EQ(BaseFolder("y.lpl"), "");
}

// Plain files take VERSION from the PRGLIST section, with the section name matched in any case:
// the fraction is read as digits, so "1.5" gives 105 and not 150, values under 100 become 100, and
// too large ones stop at 65535.
TEST(ReadPlaybill, Versions) {
    struct Case {
        std::string file;
        std::uint16_t version;
    } cases[] = {
        {Plain({"[PRGLIST]", "VERSION=1.05", "[/PRGLIST]"}), 105},
        {Plain({"[prglist]", "VERSION=2.10", "[/PrgList]"}), 210},
        {Plain({"[PRGLIST]", "VERSION=0.5", "[/PRGLIST]"}), 100},
        {Plain({"[PRGLIST]", "VERSION=1.5", "[/PRGLIST]"}), 105},
        {Plain({"[PRGLIST]", "VERSION=99999999999.99", "[/PRGLIST]"}), 65535},
        {Plain({"[PRGLIST]", "VERSION=-3", "[/PRGLIST]"}), 100},
        {Plain({"VERSION=1.20", "[SCREEN]", "[/SCREEN]"}), 100},
        {Plain({"[PRGLIST]", "[/PRGLIST]", "VERSION=1.20", "[SCREEN]"}), 100},
        {Enveloped({"[SCREEN]"}, 90), 110},
        {Enveloped({"[SCREEN]"}, 0), 110},
        {Enveloped({"[SCREEN]"}, 120), 120},
    };
    for (const auto& c : cases) {
        PlayList list;
        PlaybillReadInfo info;
        ASSERT_EQ(Read(c.file, list, &info), 1);
        EXPECT_EQ(info.version, c.version) << c.file;
    }
}

TEST(ReadPlaybill, LegacyClockCaptionInOldFiles) {
    // Both captions start with the same legacy prefix, one followed by a dot and one not.
    const std::vector<std::string> body = {"[PROGRAM]",
                                           "[/PROGRAM]",
                                           "[AREA]",
                                           "[/AREA]",
                                           "[ACTOR]",
                                           "ACTTYPE=5",
                                           "MEDIA=\xCA\xB1\xD6\xD3.Noon",
                                           "[/ACTOR]",
                                           "[ACTOR]",
                                           "ACTTYPE=5",
                                           "MEDIA=\xCA\xB1\xD6\xD3Tea",
                                           "[/ACTOR]"};
    std::vector<std::string> old = {"[PRGLIST]", "VERSION=1.00", "[/PRGLIST]"};
    old.insert(old.end(), body.begin(), body.end());
    PlayList list;
    // In the version 1.00 plain file the prefix and a dot after it are removed.
    ASSERT_EQ(Read(Plain(old), list), 1);
    ASSERT_EQ(list.size(), 4u);
    EXPECT_EQ(FieldText(list[2].actor.MEDIA), "Noon");
    EXPECT_EQ(FieldText(list[3].actor.MEDIA), "Tea");
    // The enveloped file keeps the caption as written; only the plain 1.00 file is cleaned.
    ASSERT_EQ(Read(Enveloped(body), list), 1);
    EXPECT_EQ(FieldText(list[2].actor.MEDIA), "\xCA\xB1\xD6\xD3.Noon");
}

TEST(ReadPlaybill, PlainTextVariant) {
    // Stray text and blank lines are skipped, an empty WIDTH is read, and after RICHTXT a plain
    // file holds a 2-byte little-endian length (5) and then the raw block bytes, the last one 'Z',
    // before the next line.
    const std::string file =
        Plain({"[PRGLIST]",  "VERSION=1.10", "[/PRGLIST]",        "[SCREEN]",    "SCRNAME=Side",
               "TYPE=7",     "WIDTH=",       "HEIGHT=16",         "MODEL=25088", "[/SCREEN]",
               "stray text", "[PROGRAM]",    "PRGNAME=  Plain  ", "LOOPCNT=2",   "[/PROGRAM]",
               "[AREA]",     "WIDTH=64",     "HEIGHT=16",         "[/AREA]",     "",
               "[ACTOR]",    "ACTTYPE=8",    "MEDIA=Hi",          "RICHTXT"}) +
        std::string("\x05\x00\x01\x00\x00\x00Z", 7) + Plain({"", "TXT2IMG=16", "[/ACTOR]"});
    PlayList list;
    PlaybillReadInfo info;
    ASSERT_EQ(Read(file, list, &info), 1);
    EXPECT_EQ(info.version, 110);
    ASSERT_TRUE(info.hasScreen);
    EXPECT_EQ(FieldText(info.screen.SCRNAME), "Side");
    EXPECT_EQ(info.screen.TYPE, 7);
    // Version "1.10" becomes 110.
    EXPECT_EQ(info.screen.WIDTH, 8); // empty value, normalised
    ASSERT_EQ(list.size(), 3u);
    // PRGNAME keeps the text between the blanks.
    EXPECT_EQ(FieldText(list[0].program.PRGNAME), "Plain");
    EXPECT_EQ(list[0].program.LOOPCNT, 2);
    EXPECT_EQ(list[1].area.WIDTH, 64);
    EXPECT_EQ(list[2].actor.TXT2IMG, 16);
    ASSERT_TRUE(list[2].contentBlock);
    EXPECT_EQ(list[2].contentBlock->bytes().size(), 5u);
    EXPECT_EQ(list[2].contentBlock->at(4), 'Z');
    // LF-only line ends read as well.
    PlayList lf;
    // Lines ending in LF alone are split as well, and a file with no PRGLIST or SCREEN still
    // yields its elements.
    ASSERT_EQ(Read("[PROGRAM]\nPRGNAME=x\n[/PROGRAM]\n[AREA]\n[/AREA]\n", lf), 1);
    ASSERT_EQ(lf.size(), 2u);
    EXPECT_EQ(FieldText(lf[0].program.PRGNAME), "x");
}

TEST(ReadPlaybill, FaceNamesWithBlanksAndShortFontLines) {
    struct Case {
        std::string value;
        std::int32_t height;
        std::uint8_t pitch;
        std::string face;
    } cases[] = {
        {"-16 0 0 0 400 0 0 0 0 0 0 0 0 Arial Narrow", -16, 0, "Arial Narrow"},
        {"-16 0 0 0 400 0 0 0 0 0 0 0 34 ", -16, 34, ""},
        {"1 2 3", 1, 0, ""},
        {"x", 0, 0, ""},
        {"1 2 3 4 5 6 7 8 9 10 11 12 13 " + std::string(50, 'F'), 1, 13, std::string(31, 'F')},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        PlayList list;
        ASSERT_EQ(Read(Enveloped({"[ACTOR]", "ACTTYPE=2", "LOGFONT=" + c.value, "[/ACTOR]"}), list),
                  1);
        ASSERT_EQ(list.size(), 1u);
        EXPECT_EQ(list[0].actor.LOGFONT.height, c.height);
        EXPECT_EQ(list[0].actor.LOGFONT.pitchAndFamily, c.pitch);
        EXPECT_EQ(FieldText(list[0].actor.LOGFONT.faceName), c.face);
    }
}

TEST(ReadPlaybill, ValuesTooLongOrWrong) {
    const std::string longText(400, 'n');
    // Each value below is too long, out of range, partly numeric, missing its '=', or an unknown
    // key, to show how the reader copes with each.
    const std::string file = Enveloped({"[PROGRAM]",
                                        "PRGNAME=" + longText,
                                        "BACKGRD=" + longText,
                                        "LOOPCNT=300",
                                        "PLAYTIME=abc",
                                        "SHOWMODE=-1",
                                        "TIMESCH=1 2",
                                        "DISPATTR=99999999999999999999999",
                                        "[/PROGRAM]",
                                        "[AREA]",
                                        "AREANAME=" + longText,
                                        "LEFT=-40000",
                                        "WIDTH=12x",
                                        "BORDER",
                                        "[/AREA]",
                                        "[ACTOR]",
                                        "ACTTYPE=1",
                                        "MEDIA=" + longText,
                                        "TCTEXT=" + longText,
                                        "TCBASE=2020 1",
                                        "NEGATIVE=-7",
                                        "FNTCOLOR=-1",
                                        "XSPEED=5",
                                        "[/ACTOR]"});
    PlayList list;
    ASSERT_EQ(Read(file, list), 1);
    ASSERT_EQ(list.size(), 3u);
    const auto& p = list[0].program;
    // Text fields are cut to their sizes: PRGNAME 64, BACKGRD 260, AREANAME 32, MEDIA 261 and
    // TCTEXT 119 characters.
    EXPECT_EQ(FieldText(p.PRGNAME), std::string(64, 'n'));
    EXPECT_EQ(FieldText(p.BACKGRD), std::string(260, 'n'));
    // Numbers wrap to the field's width: 300 in a byte is 44, -1 in 16 bits is 0xFFFF, -40000
    // becomes its int16 value and -1 as a colour 0xFFFFFFFF.
    EXPECT_EQ(p.LOOPCNT, 300 % 256);
    // "abc" reads as 0, and "12x" reads its leading digits as 12.
    EXPECT_EQ(p.PLAYTIME, 0);
    EXPECT_EQ(p.SHOWMODE, 0xFFFF);
    // Missing numbers in a list such as TIMESCH or TCBASE stay zero.
    EXPECT_EQ(p.TIMESCH[0], 1);
    EXPECT_EQ(p.TIMESCH[1], 2);
    EXPECT_EQ(p.TIMESCH[2], 0);
    // A value far too big for DISPATTR ends as 0xFF.
    EXPECT_EQ(p.DISPATTR, 0xFF);
    const auto& a = list[1].area;
    EXPECT_EQ(FieldText(a.AREANAME), std::string(32, 'n'));
    EXPECT_EQ(a.LEFT, static_cast<std::int16_t>(-40000));
    EXPECT_EQ(a.WIDTH, 12);
    // A line with no '=' sets nothing, and the unknown key XSPEED leaves SPEED at zero.
    EXPECT_EQ(a.BORDER, 0);
    const auto& x = list[2].actor;
    EXPECT_EQ(FieldText(x.MEDIA), std::string(261, 'n'));
    EXPECT_EQ(FieldText(x.TCTEXT), std::string(119, 'n'));
    EXPECT_EQ(x.TCBASE[0], 2020);
    EXPECT_EQ(x.TCBASE[1], 1);
    EXPECT_EQ(x.TCBASE[2], 0);
    EXPECT_EQ(x.NEGATIVE, -7);
    EXPECT_EQ(x.FNTCOLOR, 0xFFFFFFFFu);
    EXPECT_EQ(x.SPEED, 0);
}

TEST(ReadPlaybill, BrokenFiles) {
    const std::string good =
        Enveloped({"[PROGRAM]", "PRGNAME=a", "[/PROGRAM]", "[AREA]", "[/AREA]"});
    struct Case {
        const char* name;
        std::string file;
        int result;
        std::vector<std::int32_t> levels;
    } cases[] = {
        {"empty", "", -1, {}},
        {"short header", good.substr(0, 19), -1, {}},
        {"header only", good.substr(0, 20), 1, {}},
        {"plain too short", "[PROGRAM]\r\n", -1, {}},
        {"ends inside a section", good.substr(0, good.size() - 9), 1, {2}},
        {"cut inside a record", good.substr(0, good.size() - 3), 1, {2}},
        {"ends after a length byte", good + "\x05", 1, {2, 3}},
        {"no closing line", Enveloped({"[PROGRAM]", "[AREA]", "[/AREA]"}), 1, {3}},
        {"closing line of another section",
         Enveloped({"[PROGRAM]", "[/AREA]", "[/PROGRAM]", "[/ACTOR]"}),
         1,
         {2}},
        {"unknown sections and keys",
         Enveloped({"[SCREENS]", "[PROGRAM ]", "[PROGRAM]", "WHATEVER=1", "[/PROGRAM]", "[X]"}),
         1,
         {2}},
        {"lower-case section", Enveloped({"[program]", "[/program]"}), 1, {}},
        {"SCREEN is never an element", Enveloped({"[SCREEN]", "TYPE=6", "[/SCREEN]"}), 1, {}},
        {"RICHTXT at the end", Enveloped({"[ACTOR]", "ACTTYPE=8", "RICHTXT"}), 1, {}},
        {"RICHTXT with a cut block",
         Enveloped({"[ACTOR]", "RICHTXT"}) + std::string("\xff\x00"
                                                         "abc",
                                                         5),
         1,
         {}},
        {"record longer than the file", good + std::string("\xff\xff", 2) + "[AREA]", 1, {2, 3}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Starting from a filled list shows that the list is cleared before reading, even when the
        // read then fails.
        PlayList list = NewPlayList(nullptr);
        EXPECT_EQ(Read(c.file, list), c.result);
        std::vector<std::int32_t> levels;
        for (const auto& e : list)
            levels.push_back(e.level);
        EXPECT_EQ(levels, c.levels);
    }
}

TEST(ReadPlaybill, LongLinesAreCutAndReadingGoesOn) {
    const std::string longName = "PRGNAME=" + std::string(3000, 'x');
    for (const std::string& file : {Enveloped({"[PROGRAM]", longName, "LOOPCNT=7", "[/PROGRAM]"}),
                                    Plain({"[PROGRAM]", longName, "LOOPCNT=7", "[/PROGRAM]"})}) {
        PlayList list;
        ASSERT_EQ(Read(file, list), 1);
        ASSERT_EQ(list.size(), 1u);
        EXPECT_EQ(FieldText(list[0].program.PRGNAME), std::string(64, 'x'));
        EXPECT_EQ(list[0].program.LOOPCNT, 7);
    }
    // A line keeps 1023 characters: the digit at 1023 is read, the one at 1024 is cut.
    const std::string kept = "LOOPCNT=" + std::string(1014, ' ') + "9";
    ASSERT_EQ(kept.size(), 1023u);
    PlayList list;
    ASSERT_EQ(Read(Enveloped({"[PROGRAM]", kept, "[/PROGRAM]"}), list), 1);
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0].program.LOOPCNT, 9);
    ASSERT_EQ(Read(Enveloped({"[PROGRAM]", "LOOPCNT= " + kept.substr(8), "[/PROGRAM]"}), list), 1);
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0].program.LOOPCNT, 0);
}

TEST(ReadPlaybill, OversizedBlocksAreCutAndSkipped) {
    std::string big(20000, 'q');
    // The block's first bytes give a length far larger than the block's 20000 bytes.
    big[0] = 0x10;
    big[1] = 0x40; // i32 length 0x71714010, cut to the block
    const std::string file =
        Enveloped({"[ACTOR]", "ACTTYPE=8", "RICHTXT", "\x01" + big, "BGCOLOR=255", "[/ACTOR]"});
    PlayList list;
    ASSERT_EQ(Read(file, list), 1);
    ASSERT_EQ(list.size(), 1u);
    // The BGCOLOR line after the block is still read, so reading goes on past the oversized block.
    EXPECT_EQ(list[0].actor.BGCOLOR, 255u);
    ASSERT_TRUE(list[0].contentBlock);
    // The block is cut to kReadCapacity bytes.
    EXPECT_EQ(list[0].contentBlock->bytes().size(), ContentBlock::kReadCapacity);
    // Writing it back stays inside the block.
    const auto lines = Lines(Write(list, Screen()));
    // The rewritten item stores a block record of 16394 bytes, not the length its first bytes
    // claim.
    EXPECT_NE(std::find(lines.begin(), lines.end(), "<block 16394>"), lines.end());
    // A second RICHTXT replaces the first block.
    const std::string twice = Enveloped({"[ACTOR]", "ACTTYPE=8", "RICHTXT",
                                         "\x01"
                                         "AAAA",
                                         "RICHTXT",
                                         "\x01"
                                         "BB",
                                         "[/ACTOR]"});
    // The same list is reused; the second block, 2 bytes, replaces the 4-byte one.
    ASSERT_EQ(Read(twice, list), 1);
    ASSERT_TRUE(list[0].contentBlock);
    EXPECT_EQ(list[0].contentBlock->bytes().size(), 2u);
}

TEST(ReadPlaybill, TextBlockCountsLargerThanTheBlockAreWrittenWithinIt) {
    const tagScreenInfo screen = Screen();
    PlayList list = NewPlayList(&screen);
    list[2].actor.ACTTYPE = ACT_TEXT;
    // The first two bytes, 0xFFFF, give a count far above what the block holds; the writer must
    // still write a block record of 16384 bytes.
    list[2].contentBlock = std::make_unique<ContentBlock>(
        ContentBlock::kNewCapacity, Bytes{0xFF, 0xFF, 6, 0x12, 0, 'a', 'b', 0, 'c'});
    const auto lines = Lines(Write(list, screen));
    EXPECT_NE(std::find(lines.begin(), lines.end(), "<block 16384>"), lines.end());
}

TEST(ReadPlaybill, OtherScreenTypesKeepOneWindowWithOneItem) {
    PlayList list;
    // Two programs, each with two areas, each with two items, whose MEDIA "pwi" gives their place.
    for (int p = 0; p < 2; ++p) {
        list.emplace_back(LEVEL_PROGRAM);
        for (int w = 0; w < 2; ++w) {
            list.emplace_back(LEVEL_AREA);
            for (int i = 0; i < 2; ++i) {
                tagPrgItem e = NewElement(LEVEL_ACTOR, nullptr);
                SetFieldText(e.actor.MEDIA,
                             std::to_string(p) + std::to_string(w) + std::to_string(i));
                list.push_back(e);
            }
        }
    }
    const std::string file = Write(list, Screen());
    const tagScreenInfo single = Screen(5), kestrelF = Screen(7);
    PlayList back;
    // A type 5 target keeps only the first area of each program and that area's first item, "000"
    // and "100".
    ASSERT_EQ(Read(file, back, nullptr, "", &single), 1);
    std::vector<std::string> got;
    for (const auto& e : back)
        got.push_back(e.level == LEVEL_ACTOR ? std::string(FieldText(e.actor.MEDIA))
                                             : std::to_string(e.level));
    EXPECT_EQ(got, (std::vector<std::string>{"2", "3", "000", "2", "3", "100"}));
    // A type 7 target keeps every element.
    ASSERT_EQ(Read(file, back, nullptr, "", &kestrelF), 1);
    EXPECT_EQ(back.size(), list.size());
}

TEST(WritePlaybill, SingleProgramFiles) {
    const tagScreenInfo screen = Screen();
    PlayList list;
    for (int p = 0; p < 3; ++p) {
        tagPrgItem prog = NewElement(LEVEL_PROGRAM, &screen);
        SetFieldText(prog.program.PRGNAME, "P" + std::to_string(p));
        list.push_back(prog);
        // Program p has p+1 areas, each with one item, so the three programs hold 3, 5 and 7
        // elements, 15 in all.
        for (int w = 0; w <= p; ++w) {
            list.push_back(NewElement(LEVEL_AREA, &screen));
            list.push_back(NewElement(LEVEL_ACTOR, &screen));
        }
    }
    struct Case {
        int ordinal;
        std::string name;
        std::size_t count;
    } cases[] = {{-1, "P0", 15}, {0, "P0", 3}, {1, "P1", 5}, {2, "P2", 7}, {7, "P0", 3}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.ordinal);
        PlayList back;
        ASSERT_EQ(Read(Write(list, screen, c.ordinal), back), 1);
        ASSERT_EQ(back.size(), c.count);
        EXPECT_EQ(FieldText(back[0].program.PRGNAME), c.name);
        // The written program is renumbered, so its posCode is 0 whichever program it was.
        EXPECT_EQ(back[0].posCode, 0u);
    }
}

TEST(WritePlaybill, RefusesOtherScreenTypesAndEmptyLists) {
    const tagScreenInfo screen = Screen();
    std::string out;
    // For a type 5 screen nothing is written at all, not even the header.
    EXPECT_FALSE(WritePlaybill(out, NewPlayList(&screen), Screen(5), -1, ""));
    EXPECT_TRUE(out.empty());
    EXPECT_FALSE(WritePlaybill(out, PlayList{}, screen, -1, ""));
    // An empty list still gets the header but the call returns false.
    EXPECT_EQ(out.size(), kPlaybillHeaderSize);

    test::TempDir dir;
    const std::string path = (dir / "a.lpl").string();
    // SaveListToFile reports these cases: with the wrong type no file is made, an empty list
    // leaves a header-only file, and an empty path or a missing folder is CannotOpen.
    EXPECT_EQ(SaveListToFile(path, NewPlayList(&screen), Screen(5)), SaveResult::WrongScreenType);
    EXPECT_FALSE(std::filesystem::exists(path));
    EXPECT_EQ(SaveListToFile(path, PlayList{}, screen), SaveResult::EmptyList);
    EXPECT_EQ(std::filesystem::file_size(path), kPlaybillHeaderSize);
    EXPECT_EQ(SaveListToFile("", PlayList{}, screen), SaveResult::CannotOpen);
    EXPECT_EQ(SaveListToFile((dir / "no/such/dir.lpl").string(), PlayList{}, screen),
              SaveResult::CannotOpen);
    PlayList list;
    // LoadListFromFile returns -1 for an empty path or a missing file, and 1 with the elements
    // when the file reads.
    EXPECT_EQ(LoadListFromFile("", list), -1);
    EXPECT_EQ(LoadListFromFile((dir / "missing.lpl").string(), list), -1);
    EXPECT_EQ(SaveListToFile(path, NewPlayList(&screen), screen), SaveResult::Written);
    EXPECT_EQ(LoadListFromFile(path, list), 1);
    EXPECT_EQ(list.size(), 3u);
}

TEST(PeekScreen, ReadsTheFirstSectionOnly) {
    test::TempDir dir;
    struct Case {
        const char* name;
        std::string file;
        bool ok;
        std::uint16_t type, width, height;
        const char* scrname;
    } cases[] = {
        {"enveloped",
         Enveloped({"[SCREEN]", "SCRNAME=Hall", "TYPE=7", "WIDTH=100", "HEIGHT=0", "NUMBER=255",
                    "COMM=2,1000", "[/SCREEN]", "[SCREEN]", "TYPE=6", "[/SCREEN]"}),
         true, 7, 96, 1, "Hall"},
        {"plain", Plain({"[SCREEN]", "WIDTH=64", "HEIGHT=16", "[/SCREEN]"}), true, 6, 64, 16, ""},
        {"garbage after the section",
         Enveloped({"[SCREEN]", "TYPE=6", "WIDTH=256", "HEIGHT=8", "[/SCREEN]"}) + "\xff\xff\x01",
         true, 6, 256, 8, ""},
        {"no screen section", Enveloped({"[PROGRAM]", "[/PROGRAM]", "[SCREEN]", "WIDTH=64"}), true,
         6, 8, 1, ""},
        {"cut inside", Enveloped({"[SCREEN]", "WIDTH=32", "HEIGHT=16"}), true, 6, 32, 16, ""},
        {"short header", "\x03\x01\x04", false, 0, 0, 0, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case goes through the byte overload and then, written to disk, the path overload,
        // which must agree.
        for (int fromFile = 0; fromFile < 2; ++fromFile) {
            tagScreenInfo s;
            bool ok;
            if (fromFile) {
                const auto path = dir / "peek.lpl";
                test::writeFile(path, c.file);
                ok = PeekScreen(path.string(), s);
            } else {
                ok = PeekScreen(ToBytes(c.file), s);
            }
            ASSERT_EQ(ok, c.ok);
            if (!ok) continue;
            EXPECT_EQ(s.TYPE, c.type);
            EXPECT_EQ(s.WIDTH, c.width);
            EXPECT_EQ(s.HEIGHT, c.height);
            EXPECT_EQ(FieldText(s.SCRNAME), c.scrname);
            // NUMBER, FONTLIB, ASCSIZEM and MODEL are expected at these values in every case,
            // NUMBER=255 included.
            EXPECT_EQ(s.NUMBER, 1);
            EXPECT_EQ(s.FONTLIB, 1);
            EXPECT_EQ(s.ASCSIZEM, 29);
            EXPECT_EQ(s.MODEL, 0x5200);
        }
    }
    tagScreenInfo s;
    // A missing file and an empty path both fail.
    EXPECT_FALSE(PeekScreen((dir / "missing").string(), s));
    EXPECT_FALSE(PeekScreen(std::string(), s));
}

// The SCREEN section of a playbill is read by the screen table's reader: the same lines give the
// same screen record in both files, odd values included.
TEST(ReadPlaybill, ScreenSectionReadsAsInTheScreenFile) {
    // Each set has odd lines: blanks and control characters around values, numbers out of range,
    // signs, a name longer than its field, unknown keys and a key with no '='.
    const std::vector<std::string> sections[] = {
        {"SCRNAME=  Hall\t", "TYPE=7", "WIDTH=99999999999", "HEIGHT=-5", "MODEL=25088", "COLOR=3x",
         "COMM=2.1,100", "BARSET=9600,0,0,0,0,2,0", "SPECIAL=p:0,0,8,8;"},
        {"TYPE=6", "WIDTHX=70", "NUMBER=300", "FONTLIB=-1", "ASCSIZEM=+12", "EXTSIZEM=4294967295",
         "SCRNAME=" + std::string(80, 'x')},
        {"TYPE= 7 ", "HEIGHT=\v16", "IPADDR=1.2.3.4", "USERNAME=u", "DOMAIN=d", "WIDTH"},
    };
    for (const auto& keys : sections) {
        std::vector<std::string> lines = {"[SCREEN]"};
        lines.insert(lines.end(), keys.begin(), keys.end());
        lines.push_back("[/SCREEN]");
        CScreenData table;
        // The screen table reader parses the plain lines once to give the expected record.
        ReadScreenFileBytes(Plain(lines), table);
        ASSERT_EQ(table.Count(), 1) << keys[0];
        for (const std::string& file : {Enveloped(lines), Plain(lines)}) {
            PlayList list;
            PlaybillReadInfo info;
            // Default options and both file forms; the screen record from ReadPlaybill and from
            // PeekScreen must both equal the table's.
            ASSERT_EQ(ReadPlaybill(ToBytes(file), list, {}, &info), 1);
            ASSERT_TRUE(info.hasScreen);
            EXPECT_TRUE(info.screen == table.Screen(0)) << keys[0];
            tagScreenInfo peeked;
            ASSERT_TRUE(PeekScreen(ToBytes(file), peeked));
            EXPECT_TRUE(peeked == table.Screen(0)) << keys[0];
        }
    }
}

TEST(Names, WorkingFileAndSchedulePaths) {
    test::TempDir dir;
    tagScreenInfo s = Screen();
    s.NUMBER = 0xAB;
    // The file sits in a "work" subfolder that the call creates; the name is "av", NUMBER as four
    // lowercase hex digits and ".ldt", so 0xAB gives "av00ab.ldt".
    const std::string path = WorkingFilePath(s, dir.path());
    EXPECT_EQ(path, (dir / "work" / "av00ab.ldt").string());
    EXPECT_TRUE(std::filesystem::is_directory(dir / "work"));
    s.TYPE = 5;
    // For a type 5 screen there is no working file, and the empty string is returned.
    EXPECT_EQ(WorkingFilePath(s, dir.path()), "");
    // SchedulePath swaps the extension of the last path part for ".rsh"; a dot only in a folder
    // name is not an extension, so "/w.x/show" gets ".rsh" added.
    EXPECT_EQ(SchedulePath("/w/av0001.ldt"), "/w/av0001.rsh");
    EXPECT_EQ(SchedulePath("/w.x/show"), "/w.x/show.rsh");
    EXPECT_EQ(SchedulePath("C:\\w\\a.b.lpl"), "C:\\w\\a.b.rsh");
}

} // namespace
} // namespace lumivo
