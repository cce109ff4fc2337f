#include "render/rich/rtf_reader.h"

#include "render/rich/code_page.h"

#include <QColor>
#include <QFont>
#include <QString>
#include <QTextBlockFormat>
#include <QTextCharFormat>
#include <QTextCursor>
#include <QTextDocument>
#include <algorithm>
#include <array>
#include <map>
#include <optional>
#include <string_view>
#include <vector>

namespace lumivo::rich {

namespace {

// 24 half-points are 12 points, the size used when \fs is absent or not positive.
constexpr int kDefaultHalfPoints = 24;
constexpr int kMaxHalfPoints = 3276; // 1638 points, the largest size editors offer
// A control word is read to at most 32 letters; any further letters are read as plain bytes.
constexpr size_t kMaxWordLength = 32;

struct CharState {
    int font = -1;
    int halfPoints = kDefaultHalfPoints;
    bool bold = false, italic = false, underline = false, strike = false;
    int fg = 0, bg = 0; // colour table indexes, 0 = automatic
    // Equality of whole states decides where one text run ends and the next begins.
    bool operator==(const CharState&) const = default;
};

// Where a group's text goes: into the document, into the font or colour table, or nowhere.
enum class Dest { Text, FontTable, ColorTable, Skip };

struct GroupState {
    CharState ch;
    Qt::Alignment align = Qt::AlignLeft;
    Dest dest = Dest::Text;
    int uc = 1;
};

// Raw name bytes are kept until the entry ends and are then decoded in the font's own charset into
// name; done freezes both the name and the charset.
struct FontEntry {
    std::string nameBytes;
    QString name;
    int charset = -1;
    bool done = false;
};

bool isSkippedDestination(std::string_view w) {
    static constexpr std::array<std::string_view, 36> kWords = {"info",
                                                                "stylesheet",
                                                                "pict",
                                                                "object",
                                                                "header",
                                                                "headerl",
                                                                "headerr",
                                                                "headerf",
                                                                "footer",
                                                                "footerl",
                                                                "footerr",
                                                                "footerf",
                                                                "footnote",
                                                                "fldinst",
                                                                "themedata",
                                                                "colorschememapping",
                                                                "latentstyles",
                                                                "datastore",
                                                                "xmlnstbl",
                                                                "listtable",
                                                                "listoverridetable",
                                                                "revtbl",
                                                                "rsidtbl",
                                                                "generator",
                                                                "filetbl",
                                                                "nonshppict",
                                                                "bkmkstart",
                                                                "bkmkend",
                                                                "xe",
                                                                "tc",
                                                                "txe",
                                                                "userprops",
                                                                "docvar",
                                                                "annotation",
                                                                "atnid",
                                                                "atnauthor"};
    // A destination in this list sends its whole group to Skip, along with everything nested in
    // it.
    return std::find(kWords.begin(), kWords.end(), w) != kWords.end();
}

bool keepUnit(char16_t u) {
    // Control units other than tab, and the four listed units, are dropped from inserted text;
    // unit() turns 0x2029 into paragraph() before it can reach a run.
    if (u < 0x20) return u == u'\t';
    return u != 0xFFFC && u != 0xFDD0 && u != 0xFDD1 && u != 0x2029;
}

int hexValue(uint8_t c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

class Reader {
public:
    Reader(std::span<const uint8_t> in, QTextDocument& doc) : in_(in), doc_(doc), cursor_(&doc) {}

    void run(size_t start) {
        // The base state sits under the document's group: run starts at the document's '{', which
        // pushes the second entry.
        stack_.push_back(GroupState{});
        size_t i = start;
        while (i < in_.size() && !finished_) {
            const uint8_t c = in_[i];
            if (c == '{') {
                ++i;
                openGroup();
            } else if (c == '}') {
                ++i;
                closeGroup();
            } else if (c == '\\') {
                i = controlAt(i + 1);
            } else {
                ++i;
                plainByte(c);
            }
        }
        // Text still buffered is inserted. With no paragraph pending, the last block takes the
        // current alignment, and the ANSI code page that was read is stored on the document.
        flushRun();
        if (!parPending_) cursor_.setBlockFormat(blockFormat());
        doc_.setProperty(kRtfCodePageProperty, ansiCodePage_);
    }

private:
    GroupState& state() { return stack_.back(); }
    // Overflowed depth or a Skip destination silences text and control words alike.
    bool skipping() const { return overflow_ > 0 || stack_.back().dest == Dest::Skip; }

    void openGroup() {
        fallbackLeft_ = 0;
        // Past kMaxRtfDepth, groups are only counted: their braces balance through overflow_, and
        // their content is skipped.
        if (stack_.size() > static_cast<size_t>(kMaxRtfDepth)) {
            ++overflow_;
            return;
        }
        stack_.push_back(stack_.back());
    }

    void closeGroup() {
        fallbackLeft_ = 0;
        if (overflow_ > 0) {
            --overflow_;
            return;
        }
        if (stack_.back().dest == Dest::FontTable) finishFontEntry();
        // Size 2 is the base state plus the document group. Closing it stops reading, so bytes
        // after the final '}' are ignored.
        if (stack_.size() <= 2) { // the document's own group ends it
            finished_ = true;
            return;
        }
        const Dest closed = stack_.back().dest;
        stack_.pop_back();
        // A font entry in its own group ends with its group even without the ';'.
        if (closed == Dest::FontTable && stack_.back().dest == Dest::FontTable) finishFontEntry();
    }

    // Reads the control word or symbol after a backslash at `i`; returns the next position.
    size_t controlAt(size_t i) {
        if (i >= in_.size()) return i;
        const uint8_t c = in_[i];
        const bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
        if (!letter) {
            if (c == '\'') {
                // A \' needs two hex digits after it; otherwise only the quote is consumed.
                const int hi = i + 1 < in_.size() ? hexValue(in_[i + 1]) : -1;
                const int lo = i + 2 < in_.size() ? hexValue(in_[i + 2]) : -1;
                if (hi < 0 || lo < 0) return std::min(in_.size(), i + 1);
                if (fallbackLeft_ > 0) {
                    --fallbackLeft_;
                } else if (!skipping()) {
                    dataByte(static_cast<uint8_t>(hi * 16 + lo));
                }
                return i + 3;
            }
            if (fallbackLeft_ > 0) {
                --fallbackLeft_;
                return i + 1;
            }
            // \* marks the next control word as an ignorable destination; a plain byte read in
            // between cancels it.
            if (c == '*') {
                starPending_ = true;
                return i + 1;
            }
            if (skipping()) return i + 1;
            switch (c) {
            case '\\':
            case '{':
            case '}':
                // Escaped braces and backslash are data, so they never close a group or separate
                // table entries.
                dataByte(c);
                break;
            case '~':
                unit(0x00A0);
                break;
            case '_':
                unit(0x2011);
                break;
            case '\r':
            case '\n':
                paragraph();
                break;
            default:
                break; // \- \: \| and unknown symbols
            }
            return i + 1;
        }
        size_t j = i;
        // Reads the letters of the word, then a '-' only when a digit follows it, then the digits.
        while (j < in_.size() && j - i < kMaxWordLength &&
               ((in_[j] >= 'a' && in_[j] <= 'z') || (in_[j] >= 'A' && in_[j] <= 'Z')))
            ++j;
        const std::string_view word(reinterpret_cast<const char*>(in_.data() + i), j - i);
        bool hasParam = false, negative = false;
        int64_t param = 0;
        if (j < in_.size() && in_[j] == '-' && j + 1 < in_.size() && in_[j + 1] >= '0' &&
            in_[j + 1] <= '9') {
            negative = true;
            ++j;
        }
        while (j < in_.size() && in_[j] >= '0' && in_[j] <= '9') {
            hasParam = true;
            // Once the value reaches 10^11, further digits are consumed without changing it; the
            // clamp then caps it at the int32 range.
            if (param < 100000000000LL) param = param * 10 + (in_[j] - '0');
            ++j;
        }
        if (negative) param = -param;
        param = std::clamp<int64_t>(param, INT32_MIN, INT32_MAX);
        // One space after a control word is its delimiter and is consumed.
        if (j < in_.size() && in_[j] == ' ') ++j;
        // \bin is handled before the fallback and skip checks, so its data is never read as text
        // or as control words.
        if (word == "bin") {
            // Binary data: skipped wherever it is; a length past the end ends the input.
            if (hasParam && param > 0) {
                const auto n = static_cast<size_t>(param);
                j = n > in_.size() - j ? in_.size() : j + n;
            }
            return j;
        }
        if (fallbackLeft_ > 0) {
            --fallbackLeft_;
            return j;
        }
        const bool star = starPending_;
        starPending_ = false;
        if (skipping()) return j;
        word_ = word;
        // word_ views the input buffer, which outlives the call.
        controlWord(hasParam, static_cast<int>(param), star);
        return j;
    }

    void controlWord(bool hasParam, int p, bool star) {
        const std::string_view w = word_;
        GroupState& s = state();
        if (star) { // an ignorable destination we do not read
            s.dest = Dest::Skip;
            return;
        }
        if (s.dest == Dest::FontTable) {
            // A repeated \f number starts that entry over.
            if (w == "f") {
                finishFontEntry();
                fontNumber_ = p;
                fonts_[p] = FontEntry{};
            } else if (w == "fcharset" && fontNumber_ >= 0) {
                // The name is read in the character set; one given after it changes nothing.
                FontEntry& f = fonts_[fontNumber_];
                if (!f.done) f.charset = p;
            }
            return;
        }
        if (s.dest == Dest::ColorTable) {
            // Colour parts are clamped to 0-255 and collect until the entry's ';'.
            const int v = std::clamp(p, 0, 255);
            if (w == "red") colorParts_[0] = v;
            if (w == "green") colorParts_[1] = v;
            if (w == "blue") colorParts_[2] = v;
            if (w == "red" || w == "green" || w == "blue") colorSet_ = true;
            return;
        }
        if (w == "fonttbl" || w == "colortbl") flushRun(); // text so far keeps the old tables
        if (w == "fonttbl") {
            s.dest = Dest::FontTable;
            fontNumber_ = -1;
        } else if (w == "colortbl") {
            s.dest = Dest::ColorTable;
            colorSet_ = false;
            colorParts_ = {0, 0, 0};
        } else if (isSkippedDestination(w)) {
            s.dest = Dest::Skip;
        } else if (w == "ansicpg") {
            // Only the header's: font names and text already read keep the page they came in.
            if (p > 0 && p < 65536 && fonts_.empty() && !textSeen_) ansiCodePage_ = p;
        } else if (w == "deff") {
            defaultFont_ = p;
            // Open groups with no font yet take the default font, as do groups later copied from
            // them.
            for (GroupState& g : stack_)
                if (g.ch.font < 0) g.ch.font = p;
        } else if (w == "par" || w == "sect" || w == "page" || w == "row") {
            // Section, page and row breaks all become paragraph breaks.
            paragraph();
        } else if (w == "line") {
            unit(0x2028);
        } else if (w == "tab" || w == "cell") {
            unit(u'\t');
        } else if (w == "emdash") {
            unit(0x2014);
        } else if (w == "endash") {
            unit(0x2013);
        } else if (w == "lquote") {
            unit(0x2018);
        } else if (w == "rquote") {
            unit(0x2019);
        } else if (w == "ldblquote") {
            unit(0x201C);
        } else if (w == "rdblquote") {
            unit(0x201D);
        } else if (w == "bullet") {
            unit(0x2022);
        } else if (w == "emspace") {
            unit(0x2003);
        } else if (w == "enspace") {
            unit(0x2002);
        } else if (w == "u") {
            unit(static_cast<char16_t>(static_cast<uint16_t>(p)));
            fallbackLeft_ = s.uc;
        } else if (w == "uc") {
            s.uc = std::clamp(p, 0, 16);
        } else if (w == "pard") {
            s.align = Qt::AlignLeft;
        } else if (w == "ql") {
            s.align = Qt::AlignLeft;
        } else if (w == "qc") {
            s.align = Qt::AlignHCenter;
        } else if (w == "qr") {
            s.align = Qt::AlignRight;
        } else if (w == "qj") {
            s.align = Qt::AlignJustify;
        } else if (w == "plain") {
            s.ch = CharState{};
            // \plain resets character formatting but keeps the document's default font.
            s.ch.font = defaultFont_;
        } else if (w == "f") {
            s.ch.font = p;
        } else if (w == "fs") {
            // \fs counts half-points, so \fs20 gives 10 points. 0 or no parameter restores 12
            // points, and other values are clamped to 2-3276.
            s.ch.halfPoints =
                hasParam && p > 0 ? std::clamp(p, 2, kMaxHalfPoints) : kDefaultHalfPoints;
        } else if (w == "b") {
            // A toggle with no parameter or a non-zero one turns the style on; \b0 turns it off.
            s.ch.bold = !hasParam || p != 0;
        } else if (w == "i") {
            s.ch.italic = !hasParam || p != 0;
        } else if (w == "strike") {
            s.ch.strike = !hasParam || p != 0;
        } else if (w == "ulnone") {
            s.ch.underline = false;
        } else if (w == "ul" || w == "uld" || w == "uldb" || w == "ulw" || w == "uldash" ||
                   w == "ulwave" || w == "ulth") {
            s.ch.underline = !hasParam || p != 0;
        } else if (w == "cf") {
            // A negative colour index becomes 0, the automatic colour.
            s.ch.fg = std::max(p, 0);
        } else if (w == "cb" || w == "highlight") {
            s.ch.bg = std::max(p, 0);
        }
    }

    void plainByte(uint8_t c) {
        if (fallbackLeft_ > 0) {
            // Fallback counts skipped characters; CR and LF in the source are not counted.
            if (c != '\r' && c != '\n') --fallbackLeft_;
            return;
        }
        starPending_ = false;
        if (overflow_ > 0) return;
        GroupState& s = state();
        if (s.dest == Dest::FontTable) {
            if (c == ';') {
                finishFontEntry();
            } else if (fontNumber_ >= 0 && c >= 0x20 && c != '{' && c != '}' && c != '\\') {
                FontEntry& f = fonts_[fontNumber_];
                // Names are capped at 256 bytes, and bytes that arrive after an entry is done are
                // ignored.
                if (!f.done && f.nameBytes.size() < 256)
                    f.nameBytes.push_back(static_cast<char>(c));
            }
            return;
        }
        if (s.dest == Dest::ColorTable) {
            if (c == ';') {
                // Each ';' ends one entry. An entry with no red, green or blue word is stored
                // empty and keeps the automatic colour.
                colors_.push_back(colorSet_ ? std::optional<QColor>(QColor(
                                                  colorParts_[0], colorParts_[1], colorParts_[2]))
                                            : std::nullopt);
                colorSet_ = false;
                colorParts_ = {0, 0, 0};
            }
            return;
        }
        if (s.dest == Dest::Skip) return;
        // Source line breaks are only formatting; paragraphs end through \par and the other break
        // words.
        if (c == '\r' || c == '\n' || c == 0) return;
        if (c == '\t') {
            unit(u'\t');
            return;
        }
        if (c < 0x20) return;
        textByte(c);
    }

    // A byte given as \'hh or an escaped symbol: text, or part of a font name; never a
    // separator of the tables.
    void dataByte(uint8_t b) {
        const Dest d = state().dest;
        if (d == Dest::Text) {
            textByte(b);
        } else if (d == Dest::FontTable && fontNumber_ >= 0 && b >= 0x20) {
            FontEntry& f = fonts_[fontNumber_];
            if (!f.done && f.nameBytes.size() < 256) f.nameBytes.push_back(static_cast<char>(b));
        }
    }

    void finishFontEntry() {
        const auto it = fonts_.find(fontNumber_);
        // Finishing twice does nothing, so both a ';' and the group's end may call it.
        if (it == fonts_.end() || it->second.done) return;
        FontEntry& f = it->second;
        f.done = true;
        std::u16string name;
        // Decoded with the charset read so far for this font, falling back to the ANSI page.
        decoder_.decode(codePageOfCharset(f.charset, ansiCodePage_), f.nameBytes, name);
        // Bytes the code page does not hold are left out rather than kept as U+FFFD.
        name.erase(std::remove(name.begin(), name.end(), u'\uFFFD'), name.end());
        f.name = QString::fromStdU16String(name).trimmed();
    }

    // A font missing from the table, or one with no charset, uses the ANSI code page.
    int codePageOf(const CharState& ch) const {
        const auto it = fonts_.find(ch.font);
        const int charset = it == fonts_.end() ? -1 : it->second.charset;
        return codePageOfCharset(charset, ansiCodePage_);
    }

    void textByte(uint8_t b) {
        const GroupState& s = state();
        const int cp = codePageOf(s.ch);
        // Buffered bytes are decoded before the format or code page changes, so they keep the page
        // they were read in.
        if (!(s.ch == runState_) || cp != bytesCodePage_) flushBytes();
        if (!(s.ch == runState_)) {
            // A format change inserts the finished run before the new one starts.
            flushRun();
            runState_ = s.ch;
        }
        bytesCodePage_ = cp;
        bytes_.push_back(static_cast<char>(b));
        textSeen_ = true;
    }

    void unit(char16_t u) {
        if (u == 0x2029) {
            paragraph();
            return;
        }
        // A unit goes after any bytes buffered before it, keeping source order.
        flushBytes();
        if (!(state().ch == runState_)) {
            flushRun();
            runState_ = state().ch;
        }
        runText_.push_back(u);
        textSeen_ = true;
    }

    void flushBytes() {
        if (bytes_.empty()) return;
        decoder_.decode(bytesCodePage_, bytes_, runText_);
        bytes_.clear();
    }

    void flushRun() {
        flushBytes();
        QString text;
        text.reserve(static_cast<qsizetype>(runText_.size()));
        for (const char16_t u : runText_)
            if (keepUnit(u)) text.append(QChar(u));
        runText_.clear();
        if (text.isEmpty()) return;
        // A pending paragraph's block break is inserted only when text follows, so a trailing \par
        // leaves no empty block.
        if (parPending_) {
            cursor_.insertBlock();
            parPending_ = false;
        }
        cursor_.insertText(text, charFormat(runState_));
    }

    void paragraph() {
        flushRun();
        // Two breaks in a row insert the first one now, giving an empty paragraph; the current
        // block then takes the group's alignment.
        if (parPending_) cursor_.insertBlock();
        cursor_.setBlockFormat(blockFormat());
        parPending_ = true;
    }

    QTextBlockFormat blockFormat() const {
        QTextBlockFormat f;
        f.setAlignment(stack_.back().align);
        return f;
    }

    QTextCharFormat charFormat(const CharState& ch) const {
        QTextCharFormat f;
        const auto it = fonts_.find(ch.font);
        int charset = -1;
        if (it != fonts_.end()) {
            if (!it->second.name.isEmpty()) f.setFontFamilies({it->second.name});
            charset = it->second.charset;
        }
        // A font without a charset reports the charset of the ANSI code page, which is 0 when that
        // page is not listed.
        if (charset < 0) charset = charsetOfCodePage(ansiCodePage_);
        f.setProperty(kRtfCharsetProperty, charset);
        f.setFontPointSize(ch.halfPoints / 2.0);
        f.setFontWeight(ch.bold ? QFont::Bold : QFont::Normal);
        f.setFontItalic(ch.italic);
        f.setFontUnderline(ch.underline);
        f.setFontStrikeOut(ch.strike);
        // A colour applies only when its index lies within the table and that entry was set; index
        // 0 and unset entries leave the default.
        if (ch.fg > 0 && static_cast<size_t>(ch.fg) < colors_.size() && colors_[size_t(ch.fg)])
            f.setForeground(*colors_[size_t(ch.fg)]);
        if (ch.bg > 0 && static_cast<size_t>(ch.bg) < colors_.size() && colors_[size_t(ch.bg)])
            f.setBackground(*colors_[size_t(ch.bg)]);
        return f;
    }

    std::span<const uint8_t> in_;
    QTextDocument& doc_;
    QTextCursor cursor_;
    std::vector<GroupState> stack_;
    // Groups opened past the depth limit and not yet closed.
    int overflow_ = 0;
    bool finished_ = false;
    bool starPending_ = false;
    int fallbackLeft_ = 0;
    std::string_view word_;

    int ansiCodePage_ = 1252;
    int defaultFont_ = -1;
    std::map<int, FontEntry> fonts_;
    int fontNumber_ = -1;
    std::vector<std::optional<QColor>> colors_;
    std::array<int, 3> colorParts_{};
    bool colorSet_ = false;

    CharState runState_;
    // Undecoded text bytes, all in bytesCodePage_.
    std::string bytes_;
    int bytesCodePage_ = 0;
    std::u16string runText_;
    // A paragraph has ended, and its break waits for the next text.
    bool parPending_ = false;
    // Set by the first text; after that, \ansicpg is ignored.
    bool textSeen_ = false;
    CodePageDecoder decoder_;
};

} // namespace

RtfReadResult readRtf(std::span<const uint8_t> rtf, QTextDocument& doc) {
    // The document is cleared first, so input that is not RTF leaves it empty.
    doc.clear();
    size_t i = 0;
    // Leading whitespace is skipped; the input must then start with "{\rtf", and reading begins at
    // that brace.
    while (i < rtf.size() && (rtf[i] == ' ' || rtf[i] == '\t' || rtf[i] == '\r' || rtf[i] == '\n'))
        ++i;
    static constexpr std::string_view kMagic = "{\\rtf";
    if (rtf.size() - i < kMagic.size() ||
        std::string_view(reinterpret_cast<const char*>(rtf.data() + i), kMagic.size()) != kMagic)
        return {false, "not an RTF document"};
    doc.setUndoRedoEnabled(false);
    Reader reader(rtf, doc);
    reader.run(i);
    return {true, {}};
}

} // namespace lumivo::rich
