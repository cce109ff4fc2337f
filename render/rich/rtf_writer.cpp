/*
 * Writes a QTextDocument as RTF, and produces a plain-text dump for comparing documents. The
 * Writer walks every block and fragment and builds the body first. While it does, it fills its
 * font and colour lists. Only then does it put the header with the font and colour tables in
 * front, because the table indices are known only after every run has been styled. Both writeRtf
 * and richDocumentDump resolve each fragment through styleOf with the same code page, so the dump
 * reflects the attributes the writer would emit. The code page comes from the document's property
 * if it has one, otherwise from the options or 1252.
 */
#include "render/rich/rtf_writer.h"

#include "render/rich/code_page.h"
#include "render/rich/rtf_reader.h"

#include <QBrush>
#include <QColor>
#include <QFont>
#include <QTextBlock>
#include <QTextCharFormat>
#include <QTextDocument>
#include <QTextFragment>
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <map>
#include <optional>
#include <vector>

namespace lumivo::rich {

namespace {

// A run's attributes with the document's defaults filled in.
struct RunStyle {
    QString family;
    int charset = 0;
    // 24 half points is 12 points, the same value styleOf falls back to when neither the format
    // nor the default font gives a size.
    int halfPoints = 24;
    bool bold = false, italic = false, underline = false, strike = false;
    std::optional<QColor> fg, bg;
};

// An absent property, a non-number, zero or a negative value all give the fallback.
int documentCodePage(const QTextDocument& doc, int fallback) {
    const QVariant v = doc.property(kRtfCodePageProperty);
    const int cp = v.isValid() ? v.toInt() : 0;
    return cp > 0 ? cp : fallback;
}

// A brush set to NoBrush counts as no colour, so a cleared background writes no \highlight.
std::optional<QColor> brushColor(const QTextCharFormat& f, QTextFormat::Property p) {
    if (!f.hasProperty(p)) return std::nullopt;
    const QBrush b = f.brushProperty(p);
    if (b.style() == Qt::NoBrush) return std::nullopt;
    return b.color();
}

// The family is taken from the first entry in fontFamilies, then from the FontFamily property,
// then from the document's default font. The size is converted to half points and clamped to
// 2..3276, so 10.5 pt gives 21, and 0 pt with no usable default font gives 24.
RunStyle styleOf(const QTextCharFormat& f, const QTextDocument& doc, int codePage) {
    RunStyle s;
    const QStringList families = f.fontFamilies().toStringList();
    if (!families.isEmpty() && !families.front().isEmpty())
        s.family = families.front();
    else if (f.hasProperty(QTextFormat::FontFamily))
        s.family = f.stringProperty(QTextFormat::FontFamily);
    if (s.family.isEmpty()) s.family = doc.defaultFont().family();
    s.charset = f.hasProperty(kRtfCharsetProperty) ? f.intProperty(kRtfCharsetProperty)
                                                   : charsetOfCodePage(codePage);
    double points = f.fontPointSize();
    if (points <= 0) points = doc.defaultFont().pointSizeF();
    if (points <= 0) points = 12;
    s.halfPoints = std::clamp(static_cast<int>(std::lround(points * 2)), 2, 3276);
    // Any weight of 600 or more (DemiBold and heavier) counts as bold.
    s.bold = f.fontWeight() >= 600;
    s.italic = f.fontItalic();
    s.underline = f.fontUnderline();
    s.strike = f.fontStrikeOut();
    s.fg = brushColor(f, QTextFormat::ForegroundBrush);
    s.bg = brushColor(f, QTextFormat::BackgroundBrush);
    return s;
}

// Centre is tested before justify and right, so a value with several horizontal flags writes \qc.
// Left gives no word because \pard already resets the alignment.
std::string alignWord(Qt::Alignment a) {
    if (a & Qt::AlignHCenter) return "\\qc";
    if (a & Qt::AlignJustify) return "\\qj";
    if (a & Qt::AlignRight) return "\\qr";
    return "";
}

// The buffer holds the backslash, the quote, two hex digits and the terminator.
std::string hexByte(unsigned char b) {
    char buf[5];
    std::snprintf(buf, sizeof buf, "\\'%02x", b);
    return buf;
}

class Writer {
public:
    Writer(const QTextDocument& doc, int codePage) : doc_(doc), codePage_(codePage) {}

    // Each block resets with \pard and ends with \par. needDelim_ is set after \pard so that text
    // directly after it is separated by a space.
    std::string run() {
        std::string body;
        for (QTextBlock b = doc_.begin(); b.isValid(); b = b.next()) {
            body += "\\pard" + alignWord(b.blockFormat().alignment());
            needDelim_ = true;
            for (auto it = b.begin(); !it.atEnd(); ++it) {
                const QTextFragment frag = it.fragment();
                if (!frag.isValid()) continue;
                run(body, styleOf(frag.charFormat(), doc_, codePage_), frag.text());
            }
            body += "\\par\r\n";
            needDelim_ = false;
        }
        std::string out =
            "{\\rtf1\\ansi\\ansicpg" + std::to_string(codePage_) + "\\deff0{\\fonttbl";
        for (size_t i = 0; i < fonts_.size(); ++i)
            out += "{\\f" + std::to_string(i) + "\\fnil\\fcharset" +
                   std::to_string(fonts_[i].second) + " " + fontName(fonts_[i]) + ";}";
        // A document with no fragments still gets an entry \f0 for its default font, so \deff0
        // names an existing font.
        if (fonts_.empty()) {
            const std::pair<QString, int> font{doc_.defaultFont().family(),
                                               charsetOfCodePage(codePage_)};
            out +=
                "{\\f0\\fnil\\fcharset" + std::to_string(font.second) + " " + fontName(font) + ";}";
        }
        // The leading ";" is the empty entry 0 (automatic colour), which is why colorIndex counts
        // from 1.
        out += "}\r\n{\\colortbl ;";
        for (const QColor& c : colors_)
            out += "\\red" + std::to_string(c.red()) + "\\green" + std::to_string(c.green()) +
                   "\\blue" + std::to_string(c.blue()) + ";";
        out += "}\r\n\\viewkind4\\uc1\r\n" + body + "}\r\n";
        return out;
    }

private:
    // A linear search keeps the first-seen order, which becomes the \fN numbering. The same family
    // with two charsets gets two entries.
    int fontIndex(const QString& family, int charset) {
        const std::pair<QString, int> key{family, charset};
        const auto it = std::find(fonts_.begin(), fonts_.end(), key);
        if (it != fonts_.end()) return static_cast<int>(it - fonts_.begin());
        fonts_.push_back(key);
        return static_cast<int>(fonts_.size()) - 1;
    }

    int colorIndex(const QColor& c) {
        // Alpha is dropped, so colours that differ only in alpha share one table entry.
        const QColor rgb(c.red(), c.green(), c.blue());
        const auto it = std::find(colors_.begin(), colors_.end(), rgb);
        if (it != colors_.end()) return static_cast<int>(it - colors_.begin()) + 1;
        colors_.push_back(rgb);
        return static_cast<int>(colors_.size());
    }

    // Font names in the font's code page; what it cannot hold is left out.
    std::string fontName(const std::pair<QString, int>& font) {
        // The charset is mapped to its code page, with the document's code page as the fallback.
        // Control characters are dropped, and a character the code page cannot encode is left out
        // of the name.
        const int cp = codePageOfCharset(font.second, codePage_);
        std::string out;
        const std::u16string name = font.first.toStdU16String();
        for (const char16_t u : name) {
            if (u < 0x20) continue;
            if (u == ';' || u == '{' || u == '}' || u == '\\') { // separators go as data
                out += hexByte(static_cast<unsigned char>(u));
                continue;
            }
            if (u < 0x80) {
                out.push_back(static_cast<char>(u));
                continue;
            }
            std::string bytes;
            if (!encoder_.encode(cp, std::u16string_view(&u, 1), bytes)) continue;
            for (const char b : bytes)
                out += hexByte(static_cast<unsigned char>(b));
        }
        return out;
    }

    // Marks that a control word was just written, so the next literal letter needs a separating
    // space.
    void word(std::string& out, const std::string& w) {
        out += w;
        needDelim_ = true;
    }

    void run(std::string& out, const RunStyle& s, const QString& text) {
        word(out, "\\plain\\f" + std::to_string(fontIndex(s.family, s.charset)) + "\\fs" +
                      std::to_string(s.halfPoints));
        if (s.bold) word(out, "\\b");
        if (s.italic) word(out, "\\i");
        if (s.underline) word(out, "\\ul");
        if (s.strike) word(out, "\\strike");
        if (s.fg) word(out, "\\cf" + std::to_string(colorIndex(*s.fg)));
        if (s.bg) word(out, "\\highlight" + std::to_string(colorIndex(*s.bg)));
        const int cp = codePageOfCharset(s.charset, codePage_);
        const std::u16string units = text.toStdU16String();
        for (const char16_t u : units) {
            if (u == '\t') {
                word(out, "\\tab");
            } else if (u == 0x2028) {
                word(out, "\\line");
            } else if (u < 0x7F && !asciiKept(cp, u)) {
                unicode(out, u, cp); // e.g. the backslash, which is the won sign in Johab
            } else if (u == '\\' || u == '{' || u == '}') {
                out.push_back('\\');
                out.push_back(static_cast<char>(u));
                needDelim_ = false;
            } else if (u >= 0x20 && u < 0x7F) {
                if (needDelim_) out.push_back(' ');
                out.push_back(static_cast<char>(u));
                needDelim_ = false;
            } else if (u >= 0x80 || u == 0x7F) {
                unicode(out, u, cp);
            }
        }
    }

    // Whether an ASCII character written as itself reads back as itself in the code page.
    bool asciiKept(int cp, char16_t u) {
        auto it = asciiKept_.find(cp);
        if (it == asciiKept_.end()) {
            std::array<bool, 128> kept{};
            for (int c = 0x20; c < 0x7F; ++c) {
                std::u16string back;
                const char byte = static_cast<char>(c);
                encoder_.decode(cp, std::string_view(&byte, 1), back);
                kept[static_cast<size_t>(c)] = back.size() == 1 && back[0] == c;
            }
            it = asciiKept_.emplace(cp, kept).first;
        }
        return it->second[u & 0x7F];
    }

    // \uN with the character's bytes in the code page as the fallback (\ucN set to their count).
    void unicode(std::string& out, char16_t u, int cp) {
        std::string bytes;
        const bool surrogate = u >= 0xD800 && u <= 0xDFFF;
        if (surrogate || !encoder_.encode(cp, std::u16string_view(&u, 1), bytes) || bytes.empty() ||
            bytes.size() > 4)
            bytes = "?";
        const int n = static_cast<int>(bytes.size());
        if (n != uc_) {
            word(out, "\\uc" + std::to_string(n));
            uc_ = n;
        }
        const int signedValue = u > 0x7FFF ? static_cast<int>(u) - 0x10000 : static_cast<int>(u);
        word(out, "\\u" + std::to_string(signedValue));
        for (const char b : bytes)
            out += hexByte(static_cast<unsigned char>(b));
        // A \'xx escape ends on its own, so text after it needs no space.
        needDelim_ = false;
    }

    const QTextDocument& doc_;
    int codePage_;
    std::vector<std::pair<QString, int>> fonts_;
    std::vector<QColor> colors_;
    // Used for both directions: encoding fallbacks and font names, and decoding in the asciiKept
    // check.
    CodePageDecoder encoder_;
    // True right after a control word, false after text or a self-terminating escape.
    bool needDelim_ = false;
    int uc_ = 1;
    std::map<int, std::array<bool, 128>> asciiKept_;
};

// "-" stands for no colour. The buffer fits "#", six hex digits and the terminator.
std::string colorText(const std::optional<QColor>& c) {
    if (!c) return "-";
    char buf[8];
    std::snprintf(buf, sizeof buf, "#%02x%02x%02x", c->red(), c->green(), c->blue());
    return buf;
}

} // namespace

// The document's own code page takes precedence over options.codePage, which takes precedence over
// 1252.
std::string writeRtf(const QTextDocument& doc, const RtfWriteOptions& options) {
    const int cp = documentCodePage(doc, options.codePage > 0 ? options.codePage : 1252);
    return Writer(doc, cp).run();
}

std::string richDocumentDump(const QTextDocument& doc) {
    const int cp = documentCodePage(doc, 1252);
    std::string out;
    for (QTextBlock b = doc.begin(); b.isValid(); b = b.next()) {
        const Qt::Alignment a = b.blockFormat().alignment();
        out += "paragraph ";
        out += (a & Qt::AlignHCenter)   ? "centre"
               : (a & Qt::AlignJustify) ? "justify"
               : (a & Qt::AlignRight)   ? "right"
                                        : "left";
        out += "\n";
        // Adjacent fragments whose resolved style text is identical are merged into one quoted
        // line. flush runs on every style change and once at the end of the paragraph, so a
        // paragraph with no text prints only its alignment line.
        std::string lastStyle;
        std::string text;
        const auto flush = [&] {
            if (!text.empty()) out += "  \"" + text + "\" " + lastStyle + "\n";
            text.clear();
        };
        for (auto it = b.begin(); !it.atEnd(); ++it) {
            const QTextFragment frag = it.fragment();
            if (!frag.isValid()) continue;
            const RunStyle s = styleOf(frag.charFormat(), doc, cp);
            const std::string style = s.family.toStdString() + " " + std::to_string(s.halfPoints) +
                                      "hp" + (s.bold ? " bold" : "") + (s.italic ? " italic" : "") +
                                      (s.underline ? " underline" : "") +
                                      (s.strike ? " strike" : "") + " fg " + colorText(s.fg) +
                                      " bg " + colorText(s.bg) + " charset " +
                                      std::to_string(s.charset);
            if (style != lastStyle) flush();
            lastStyle = style;
            for (const QChar c : frag.text()) {
                const char16_t u = c.unicode();
                if (u >= 0x20 && u < 0x7F && u != '"' && u != '\\') {
                    text.push_back(static_cast<char>(u));
                } else {
                    char buf[12];
                    std::snprintf(buf, sizeof buf, "\\u%04x", static_cast<unsigned>(u));
                    text += buf;
                }
            }
        }
        flush();
    }
    return out;
}

} // namespace lumivo::rich
