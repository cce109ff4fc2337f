/*
 * Builds a QFont from a tagLogFont record's face, family, pitch, height, weight, style and width,
 * measuring with QFontMetrics to fit a cell height or an average width, at the display's vertical
 * DPI or 96 without a real screen. Maps font-library and charset numbers to iconv encoding names,
 * and decodes byte text through iconv to UTF-16, optionally turning byte 0x7F into a degree sign
 * and each undecodable byte into a replacement character.
 */
#include "render/logfont.h"

#include "playbill/prg_item.h"

#include <QFont>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QScreen>
#include <QString>
#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <iconv.h>
#include <vector>

namespace lumivo {

// 96 when there is no application, the platform is offscreen or minimal, there is no primary
// screen, or the reading is not positive; otherwise the logical vertical DPI, rounded.
int displayDpiY() {
    constexpr int kDefaultDpi = 96;
    if (QGuiApplication::instance() == nullptr) return kDefaultDpi;
    const QString platform = QGuiApplication::platformName();
    if (platform == QLatin1String("offscreen") || platform == QLatin1String("minimal"))
        return kDefaultDpi;
    const QScreen* screen = QGuiApplication::primaryScreen();
    if (screen == nullptr) return kDefaultDpi;
    const int dpi = static_cast<int>(screen->logicalDotsPerInchY() + 0.5);
    return dpi > 0 ? dpi : kDefaultDpi;
}

// The sign of pixels is dropped and the result rounded half up: 16 px at 96 dpi gives (1152 + 48)
// / 96 = 12 points.
int pointsFromPixels(int64_t pixels, int dpiY) {
    if (dpiY <= 0) return 0;
    const int64_t p = pixels < 0 ? -pixels : pixels;
    const int64_t v = (p * 72 + dpiY / 2) / dpiY;
    return static_cast<int>(std::min<int64_t>(v, INT32_MAX));
}

namespace {

QString faceName(const tagLogFont& font) {
    // Bounded by the array size, so a face name filling the field without a terminator is still
    // read.
    const size_t n = strnlen(font.faceName, sizeof font.faceName);
    const QByteArray bytes(font.faceName, static_cast<qsizetype>(n));
    const QString utf8 = QString::fromUtf8(bytes);
    // Face names are in the user's code page; Latin-1 keeps any byte string readable.
    return utf8.contains(QChar::ReplacementCharacter) ? QString::fromLatin1(bytes) : utf8;
}

QFont::StyleHint styleHint(uint8_t pitchAndFamily) {
    switch (pitchAndFamily & 0xF0) {
    case 0x10:
        return QFont::Serif; // FF_ROMAN
    case 0x20:
        return QFont::SansSerif; // FF_SWISS
    case 0x30:
        return QFont::Monospace; // FF_MODERN
    case 0x40:
        return QFont::Cursive; // FF_SCRIPT
    case 0x50:
        return QFont::Decorative; // FF_DECORATIVE
    default:
        return QFont::AnyStyle;
    }
}

} // namespace

QFont fontFromLogFont(const tagLogFont& font, int dpiY) {
    QFont f;
    const QString face = faceName(font);
    if (!face.isEmpty()) f.setFamily(face);
    f.setStyleHint(styleHint(font.pitchAndFamily));
    if ((font.pitchAndFamily & 3) == 1) f.setFixedPitch(true); // FIXED_PITCH

    const int64_t h = font.height;
    int pixels = 0;
    // Height 0 means 12 points at dpiY, 16 px at 96 dpi; a negative height is the em size itself,
    // and either sign is clamped to 1..kMaxFontPixels.
    if (h == 0)
        pixels = static_cast<int>((12 * int64_t{std::max(dpiY, 1)} + 36) / 72);
    else
        pixels = static_cast<int>(std::clamp<int64_t>(h < 0 ? -h : h, 1, kMaxFontPixels));
    f.setPixelSize(std::max(pixels, 1));
    if (h > 0) {
        // A positive height is the cell (ascent plus descent): shrink the em to fit it.
        const int cell = QFontMetrics(f).height();
        if (cell > pixels)
            f.setPixelSize(std::max(1, static_cast<int>(int64_t{pixels} * pixels / cell)));
    }
    // Zero or negative weight means the normal 400; other values are clamped into 1-1000.
    const int weight = font.weight <= 0 ? 400 : std::clamp(font.weight, 1, 1000);
    f.setWeight(static_cast<QFont::Weight>(weight));
    f.setItalic(font.italic != 0);
    f.setUnderline(font.underline != 0);
    f.setStrikeOut(font.strikeOut != 0);
    if (font.width > 0) {
        const int average = QFontMetrics(f).averageCharWidth();
        if (average > 0)
            f.setStretch(static_cast<int>(
                std::clamp<int64_t>(int64_t{font.width} * 100 / average, 1, 4000)));
    }
    return f;
}

QFont fontFromLogFont(const tagLogFont& font) {
    return fontFromLogFont(font, displayDpiY());
}

const char* iconvNameOfFontLib(int fontLib) {
    switch (fontLib) {
    case 1:
        return "GB2312";
    case 2:
        return "BIG5";
    case 3:
        return "SHIFT_JIS";
    case 4:
        return "CP1252";
    case 5:
        return "EUC-KR";
    default:
        // nullptr for any other number, which decodeText reads as CP1252.
        return nullptr;
    }
}

const char* iconvNameOfLogFontCharset(uint8_t charSet) {
    switch (charSet) {
    case 128:
        return "SHIFT_JIS"; // SHIFTJIS_CHARSET
    case 129:
        return "CP949"; // HANGUL_CHARSET
    case 134:
        return "GBK"; // GB2312_CHARSET
    case 136:
        return "BIG5"; // CHINESEBIG5_CHARSET
    case 161:
        return "CP1253"; // GREEK_CHARSET
    case 162:
        return "CP1254"; // TURKISH_CHARSET
    case 177:
        return "CP1255"; // HEBREW_CHARSET
    case 178:
        return "CP1256"; // ARABIC_CHARSET
    case 186:
        return "CP1257"; // BALTIC_CHARSET
    case 204:
        return "CP1251"; // RUSSIAN_CHARSET
    case 222:
        return "CP874"; // THAI_CHARSET
    case 238:
        return "CP1250"; // EASTEUROPE_CHARSET
    default:
        return nullptr;
    }
}

QString decodeText(std::string_view bytes, const char* iconvName, bool degreeSign) {
    QString out;
    const iconv_t failed = reinterpret_cast<iconv_t>(static_cast<intptr_t>(-1));
    iconv_t cd = iconv_open("UTF-16LE", iconvName ? iconvName : "CP1252");
    // If iconv cannot open the encoding, each byte becomes the code point of the same value, with
    // 0x7F still turned into the degree sign when asked.
    if (cd == failed) {
        out = QString::fromLatin1(bytes.data(), static_cast<qsizetype>(bytes.size()));
        if (degreeSign) out.replace(QChar(0x7F), QChar(0x00B0));
        return out;
    }
    {
        // Four output bytes per input byte cover a surrogate pair for every byte, so a segment's
        // UTF-16 fits in a single iconv call.
        std::vector<char> buffer(bytes.size() * 4 + 16);
        size_t at = 0;
        while (at < bytes.size()) {
            if (degreeSign && bytes[at] == '\x7F') {
                out += QChar(0x00B0);
                ++at;
                continue;
            }
            // Up to the next degree sign, so it never reaches iconv.
            size_t end = bytes.size();
            if (degreeSign)
                if (const size_t d = bytes.find('\x7F', at); d != std::string_view::npos) end = d;
            char* in = const_cast<char*>(bytes.data() + at);
            size_t inLeft = end - at;
            char* outPtr = buffer.data();
            size_t outLeft = buffer.size();
            const size_t r = iconv(cd, &in, &inLeft, &outPtr, &outLeft);
            out += QString::fromUtf16(reinterpret_cast<const char16_t*>(buffer.data()),
                                      static_cast<qsizetype>((buffer.size() - outLeft) / 2));
            // inLeft bytes of the segment were left unconverted, so at moves to the first of them;
            // after a full conversion it equals end.
            at = end - inLeft;
            if (r == static_cast<size_t>(-1) && inLeft > 0) {
                // A byte that starts no character (or a cut one at the end): skip it.
                out += QChar::ReplacementCharacter;
                ++at;
                // Resets the converter's shift state so the byte after the skipped one is read
                // from the initial state.
                iconv(cd, nullptr, nullptr, nullptr, nullptr);
            }
        }
        iconv_close(cd);
    }
    return out;
}

} // namespace lumivo
