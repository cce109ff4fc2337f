// The RTF reader and writer: each feature read into a document, documents written and read
// back unchanged, and broken RTF read without harm.
#include "render/gui_session.h"
#include "render/rich/rtf_reader.h"
#include "render/rich/rtf_writer.h"

#include <QTextBlockFormat>
#include <QTextCharFormat>
#include <QTextCursor>
#include <QTextDocument>
#include <gtest/gtest.h>
#include <string>
#include <string_view>

namespace {

using namespace lumivo;
using namespace lumivo::rich;

// Views the string's characters as bytes without copying, so the span is only valid while the
// string it points into is alive. In dumpOf the argument is a temporary that lives until the end
// of the call.
std::span<const uint8_t> bytesOf(std::string_view s) {
    return {reinterpret_cast<const uint8_t*>(s.data()), s.size()};
}

// Reads the RTF into a fresh document and returns its dump. The dump is taken even when reading
// fails, so a test can compare what was kept. The result flag is written only when the caller
// passes a pointer.
std::string dumpOf(std::string_view rtf, bool* ok = nullptr) {
    QTextDocument doc;
    const RtfReadResult r = readRtf(bytesOf(rtf), doc);
    if (ok) *ok = r.ok;
    return richDocumentDump(doc);
}

// ensureGuiApplication runs once before the suite's tests, so every QTextDocument in them is built
// after it.
class RtfTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { ensureGuiApplication(); }
};

// Every feature the reader understands, with the document it gives.
struct FeatureCase {
    const char* name;
    std::string_view rtf;
    std::string_view dump;
};

// Shared document head. Font 0 is Arial and the default, so text without \f is Arial. Colour index
// 0 is left empty, 1 is red and 2 is blue. Text with no \fs shows as 24hp in the expected dumps.
constexpr std::string_view kHead = "{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0\\fswiss Arial;}"
                                   "{\\f1\\fmodern\\fcharset0 Courier New;}}"
                                   "{\\colortbl ;\\red255\\green0\\blue0;\\red0\\green0\\blue255;}";

// Each body ends with the brace that closes the group kHead opened. In "fonts, sizes and groups",
// the inner group sets Courier New 36hp for "big"; closing it returns to Arial before \fs16
// applies to "small".
const FeatureCase kFeatures[] = {
    {"toggles", "\\f0\\fs20 a\\b b\\b0 \\i c\\i0 \\ul d\\ulnone \\strike e\\strike0 f\\par}",
     "paragraph left\n"
     "  \"a\" Arial 20hp fg - bg - charset 0\n"
     "  \"b\" Arial 20hp bold fg - bg - charset 0\n"
     "  \"c\" Arial 20hp italic fg - bg - charset 0\n"
     "  \"d\" Arial 20hp underline fg - bg - charset 0\n"
     "  \"e\" Arial 20hp strike fg - bg - charset 0\n"
     "  \"f\" Arial 20hp fg - bg - charset 0\n"},
    {"fonts, sizes and groups", "{\\f1\\fs36 big}\\fs16 small\\par}",
     "paragraph left\n"
     "  \"big\" Courier New 36hp fg - bg - charset 0\n"
     "  \"small\" Arial 16hp fg - bg - charset 0\n"},
    {"colours and highlight", "\\cf1 red\\highlight2 on blue\\cf0\\highlight0 plain{\\cb1 x}\\par}",
     "paragraph left\n"
     "  \"red\" Arial 24hp fg #ff0000 bg - charset 0\n"
     "  \"on blue\" Arial 24hp fg #ff0000 bg #0000ff charset 0\n"
     "  \"plain\" Arial 24hp fg - bg - charset 0\n"
     "  \"x\" Arial 24hp fg - bg #ff0000 charset 0\n"},
    {"alignment per paragraph", "\\qc c\\par\\qr r\\par\\qj j\\par\\pard l\\par}",
     "paragraph centre\n  \"c\" Arial 24hp fg - bg - charset 0\n"
     "paragraph right\n  \"r\" Arial 24hp fg - bg - charset 0\n"
     "paragraph justify\n  \"j\" Arial 24hp fg - bg - charset 0\n"
     "paragraph left\n  \"l\" Arial 24hp fg - bg - charset 0\n"},
    {"line, tab, empty paragraph, escapes", "a\\line b\\tab c\\par\\par \\\\\\{\\}\\par}",
     "paragraph left\n  \"a\\u2028b\\u0009c\" Arial 24hp fg - bg - charset 0\n"
     "paragraph left\n"
     "paragraph left\n  \"\\u005c{}\" Arial 24hp fg - bg - charset 0\n"},
    {"unicode with fallbacks", "\\u20320?\\u22909?{\\uc2\\u20013\\'d6\\'d0}\\u-3913?.\\par}",
     "paragraph left\n  \"\\u4f60\\u597d\\u4e2d\\uf0b7.\" Arial 24hp fg - bg - charset 0\n"},
    {"ignorable and skipped destinations",
     "{\\*\\generator Riched20 10.0;}{\\info{\\title T}}{\\stylesheet{\\s0 Normal;}}"
     "a{\\*\\unknownthing zz}b{\\pict\\bin4 {}{}}c\\par}",
     "paragraph left\n  \"abc\" Arial 24hp fg - bg - charset 0\n"},
    {"final \\par ends the last paragraph", "last\\par}",
     "paragraph left\n  \"last\" Arial 24hp fg - bg - charset 0\n"},
    {"text without \\par keeps its paragraph format", "\\qc end}",
     "paragraph centre\n  \"end\" Arial 24hp fg - bg - charset 0\n"},
};

// The body goes after the head and must give exactly the listed dump with ok set. Any difference
// in font, size, colour or paragraph order fails the case.
TEST_F(RtfTest, ReadsEachFeature) {
    for (const FeatureCase& c : kFeatures) {
        SCOPED_TRACE(c.name);
        bool ok = false;
        EXPECT_EQ(dumpOf(std::string(kHead) + std::string(c.rtf), &ok), c.dump);
        EXPECT_TRUE(ok);
    }
}

// What the reader reads, the writer writes and the reader reads again unchanged.
void expectRoundTrip(const QTextDocument& doc) {
    // ASSERT_TRUE in a void helper returns from the helper only, so a failed re-read skips the
    // dump comparison. The written RTF is streamed with each failure so it can be inspected.
    const std::string rtf = writeRtf(doc);
    QTextDocument again;
    ASSERT_TRUE(readRtf(bytesOf(rtf), again).ok) << rtf;
    EXPECT_EQ(richDocumentDump(again), richDocumentDump(doc)) << rtf;
}

// Text read before a font table keeps the code page it was read in, and a backslash in a
// Johab run (where byte 0x5C is the won sign) is written so that it stays a backslash.
TEST_F(RtfTest, TextKeepsTheCodePageItWasReadIn) {
    // The escaped backslash comes before any font table, so it is read in the default code page.
    // Only the text after the table uses font 0's character set 130.
    QTextDocument doc;
    ASSERT_TRUE(readRtf(bytesOf("{\\rtf1\\ansi\\f0 \\\\{\\fonttbl{\\f0\\fcharset130 J;}}"
                                "\\u92?\\'5c\\par}"),
                        doc)
                    .ok);
    const std::string dump = richDocumentDump(doc);
    // The first run's backslash must appear as U+005C. The next check finds the charset 0 that
    // ends that run's line.
    EXPECT_NE(dump.find("\"\\u005c\" "), std::string::npos) << dump;
    EXPECT_NE(dump.find("charset 0\n"), std::string::npos) << dump;
    EXPECT_NE(dump.find("\"\\u005c\\u20a9\" J 24hp fg - bg - charset 130\n"), std::string::npos)
        << dump;
    expectRoundTrip(doc);
}

// Chinese in the code pages Windows editors use: GB2312 (936) and Big5 (950), named by the
// document or by the font's character set; font names in the same code page.
TEST_F(RtfTest, ReadsCjkInItsCodePage) {
    // Each case is checked twice: its dump must match, and its read document must then survive a
    // write and re-read.
    struct Case {
        const char* name;
        std::string_view rtf;
        std::string_view dump;
    } cases[] = {
        {"GB2312 font",
         "{\\rtf1\\ansi\\ansicpg936{\\fonttbl{\\f0\\fnil\\fcharset134 \\'cb\\'ce\\'cc\\'e5;}}"
         "\\f0\\'c4\\'e3\\'ba\\'c3\\'d6\\'d0\\'ce\\'c4\\par}",
         "paragraph left\n  \"\\u4f60\\u597d\\u4e2d\\u6587\" \xe5\xae\x8b\xe4\xbd\x93 24hp fg - bg "
         "- charset 134\n"},
        {"Big5 font, trail byte as plain text",
         "{\\rtf1\\ansi\\ansicpg1252{\\fonttbl{\\f0\\fnil\\fcharset136 "
         "\\'b2\\'d3\\'a9\\'fa\\'c5\\'e9;}}"
         "\\f0\\'a7A\\'a6n\\'a4\\'a4\\'a4\\'e5\\par}",
         "paragraph left\n  \"\\u4f60\\u597d\\u4e2d\\u6587\" \xe7\xb4\xb0\xe6\x98\x8e\xe9\xab\x94 "
         "24hp fg - bg - charset 136\n"},
        {"ANSI font in a GB2312 document",
         "{\\rtf1\\ansi\\ansicpg936{\\fonttbl{\\f0\\fnil\\fcharset0 Arial;}}"
         "\\f0 A\\'c4\\'e3\\par}",
         "paragraph left\n  \"A\\u4f60\" Arial 24hp fg - bg - charset 0\n"},
        {"Cyrillic by charset",
         "{\\rtf1\\ansi{\\fonttbl{\\f0\\fnil\\fcharset204 Arial;}}"
         "\\f0\\'cf\\'f0\\'e8\\par}",
         "paragraph left\n  \"\\u041f\\u0440\\u0438\" Arial 24hp fg - bg - charset 204\n"},
        {"font name with an ASCII trail byte and an escaped ';'",
         "{\\rtf1\\ansi{\\fonttbl{\\f0\\fnil\\fcharset136 \\'d8\\'66\\'3bx;}}\\f0 a\\par}",
         "paragraph left\n  \"a\" \xe5\x96\x91;x 24hp fg - bg - charset 136\n"},
        {"a late \\ansicpg changes nothing read before it",
         "{\\rtf1\\ansi{\\fonttbl{\\f0\\fnil \\'e9t\\'e9;}}\\ansicpg936\\f0\\'e9\\par}",
         "paragraph left\n  \"\\u00e9\" \xc3\xa9t\xc3\xa9 24hp fg - bg - charset 0\n"},
        {"a character set after the font's name",
         "{\\rtf1\\ansi{\\fonttbl{\\f0 \\'e9;\\fcharset136}}\\f0 a\\par}",
         "paragraph left\n  \"a\" \xc3\xa9 24hp fg - bg - charset 0\n"},
        {"Vietnamese keeps its last letter",
         "{\\rtf1\\ansi\\ansicpg1258{\\fonttbl{\\f0 Serif;}}"
         "\\f0 Vi\\'eat\\par}",
         "paragraph left\n  \"Vi\\u00eat\" Serif 24hp fg - bg - charset 163\n"},
        {"bytes the code page lacks",
         "{\\rtf1\\ansi\\ansicpg936{\\fonttbl{\\f0\\fnil\\fcharset134 X;}}"
         "\\f0\\'ff\\'c4\\par}",
         "paragraph left\n  \"\\ufffd\\ufffd\" X 24hp fg - bg - charset 134\n"},
    };
    // Reading is repeated into a separate document because dumpOf does not hand its document back.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(dumpOf(c.rtf), c.dump);
        QTextDocument doc;
        ASSERT_TRUE(readRtf(bytesOf(c.rtf), doc).ok);
        expectRoundTrip(doc);
    }
}

// Reuses every feature body from kFeatures, so a feature added to that table is round-tripped
// without further code.
TEST_F(RtfTest, RoundTripKeepsEveryFeature) {
    for (const FeatureCase& c : kFeatures) {
        SCOPED_TRACE(c.name);
        QTextDocument doc;
        ASSERT_TRUE(readRtf(bytesOf(std::string(kHead) + std::string(c.rtf)), doc).ok);
        expectRoundTrip(doc);
    }
}

// GB2312 through \ansicpg936 and charset 134. 20320 in decimal is 0x4f60, the first character the
// dump in ReadsCjkInItsCodePage expects from these bytes.
TEST_F(RtfTest, CjkIsWrittenAsUnicodeWithItsCodePageBytes) {
    QTextDocument doc;
    ASSERT_TRUE(readRtf(bytesOf("{\\rtf1\\ansi\\ansicpg936{\\fonttbl{\\f0\\fnil\\fcharset134 "
                                "\\'cb\\'ce\\'cc\\'e5;}}\\f0\\'c4\\'e3A\\par}"),
                        doc)
                    .ok);
    const std::string rtf = writeRtf(doc);
    // The writer names the code page again and writes the font name as that code page's escaped
    // bytes.
    EXPECT_NE(rtf.find("\\ansicpg936"), std::string::npos) << rtf;
    EXPECT_NE(rtf.find("\\fcharset134 \\'cb\\'ce\\'cc\\'e5;"), std::string::npos) << rtf;
    EXPECT_NE(rtf.find("\\uc2\\u20320\\'c4\\'e3A"), std::string::npos) << rtf;
    expectRoundTrip(doc);

    // Here no \ansicpg is given, so charset 136 alone selects the code page for the text.
    QTextDocument big5;
    ASSERT_TRUE(readRtf(bytesOf("{\\rtf1\\ansi{\\fonttbl{\\f0\\fnil\\fcharset136 M;}}"
                                "\\f0\\'a4\\'a4\\'a4\\'e5\\par}"),
                        big5)
                    .ok);
    EXPECT_NE(writeRtf(big5).find("\\u20013\\'a4\\'a4\\u25991\\'a4\\'e5"), std::string::npos)
        << writeRtf(big5);
    expectRoundTrip(big5);
}

// A document typed in Qt's own rich-text editor survives the round trip.
TEST_F(RtfTest, EditorDocumentSurvivesRoundTrip) {
    // Formats are built directly through QTextCursor rather than read from RTF, so the writer sees
    // Qt's own format combinations.
    QTextDocument doc;
    QTextCursor cur(&doc);
    QTextCharFormat plain;
    cur.insertText("Plain ", plain);
    QTextCharFormat bold;
    bold.setFontWeight(QFont::Bold);
    bold.setForeground(QColor(10, 200, 30));
    cur.insertText("bold green", bold);
    QTextCharFormat big;
    big.setFontPointSize(20);
    big.setFontItalic(true);
    big.setFontFamilies({"DejaVu Serif"});
    cur.insertText(" big\titalic", big);
    QTextBlockFormat centre;
    centre.setAlignment(Qt::AlignHCenter);
    cur.insertBlock(centre);
    QTextCharFormat marked;
    marked.setBackground(QColor(255, 255, 0));
    marked.setFontUnderline(true);
    marked.setFontStrikeOut(true);
    // Braces and a backslash in the text must be escaped by the writer for the re-read to give the
    // same characters.
    cur.insertText(QString::fromUtf8("\xe4\xb8\xad\xe6\x96\x87 and \xc3\xa9 {braces} \\"), marked);
    // The line separator stays inside the block, as \line does in the feature "line, tab, empty
    // paragraph, escapes".
    cur.insertText(QString(QChar::LineSeparator), plain);
    // The last character lies outside the 16-bit range, so in the QString it is a surrogate pair.
    cur.insertText(QString::fromUtf8("second line \xf0\x9f\x98\x80"), plain);
    QTextBlockFormat right;
    right.setAlignment(Qt::AlignRight);
    // The right-aligned block is followed at once by another insertBlock, so it stays empty. The
    // count of 4 is the initial block plus the three inserted ones.
    cur.insertBlock(right);
    cur.insertBlock(QTextBlockFormat{});
    cur.insertText("after an empty paragraph");
    expectRoundTrip(doc);
    EXPECT_EQ(doc.blockCount(), 4);
}

// Broken or hostile RTF: read cleanly, keeping what came before the damage.
TEST_F(RtfTest, BadRtfReadsCleanly) {
    // 100000 nested groups around "x". The expected text "ab" shows that the deeply nested letter
    // is dropped while the text around it is kept.
    const std::string deepClosed =
        "{\\rtf1 a" + std::string(100000, '{') + "x" + std::string(100000, '}') + "b}";
    const std::string deepOpen = "{\\rtf1 a" + std::string(100000, '{') + "x";
    // 2000 fonts with sparse numbers from 0 to 1999000. The final \f selects the last one before
    // the text "z".
    std::string manyFonts = "{\\rtf1{\\fonttbl";
    for (int i = 0; i < 2000; ++i)
        manyFonts += "{\\f" + std::to_string(i * 1000) + " F;}";
    manyFonts += "}\\f1999000 z}";
    // A NUL inside the document: the length says where it ends.
    static constexpr char kControls[] = "{\\rtf1 a\x01\x7f\x00z\\u13?\\u65532?}";
    // ok is the expected result flag and text the expected plain text. An empty text means nothing
    // is kept.
    struct Case {
        const char* name;
        std::string rtf;
        bool ok;
        std::string text;
    } cases[] = {
        {"not RTF", "hello", false, ""},
        {"empty", "", false, ""},
        {"only the magic", "{\\rtf", true, ""},
        {"cut in a control word", "{\\rtf1 abc\\b de\\fs", true, "abcde"},
        {"cut in a hex byte", "{\\rtf1 ab\\'c", true, "abc"},
        {"bad hex byte", "{\\rtf1 a\\'zzb}", true, "azzb"},
        {"100000 groups deep, closed", deepClosed, true, "ab"},
        {"100000 groups deep, never closed", deepOpen, true, "a"},
        {"\\bin longer than the rest", "{\\rtf1 ab\\bin999999999 {cd}", true, "ab"},
        {"\\bin negative", "{\\rtf1 a\\bin-5 b}", true, "ab"},
        {"huge parameters", "{\\rtf1\\fs99999999999999999999 a\\f-7\\cf99999 b\\u-99999999?}", true,
         "ab\xe1\xbc\x81"},
        {"\\uc beyond reason", "{\\rtf1{\\uc999\\u65 xyz}b}", true, "Ab"},
        {"\\u at the end", "{\\rtf1 a\\u", true, "a"},
        {"text after the document", "{\\rtf1 a}b", true, "a"},
        {"closing braces first", "{\\rtf1 a}}}}", true, "a"},
        {"colour table without ';'", "{\\rtf1{\\colortbl\\red1}\\cf1 a}", true, "a"},
        {"control characters", std::string(kControls, sizeof kControls - 1), true, "a\x7fz"},
        {"many fonts", manyFonts, true, "z"},
        {"word of letters longer than any control word",
         "{\\rtf1 \\" + std::string(100, 'a') + " b}", true, std::string(68, 'a') + " b"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QTextDocument doc;
        const RtfReadResult r = readRtf(bytesOf(c.rtf), doc);
        // The reader's error message is printed only when the flag differs from the expected one.
        EXPECT_EQ(r.ok, c.ok) << r.error;
        EXPECT_EQ(doc.toPlainText().toStdString(), c.text);
        // Only documents read successfully are round-tripped; a failed read gives nothing to
        // write.
        if (r.ok) expectRoundTrip(doc);
    }
}

} // namespace
