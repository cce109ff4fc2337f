#pragma once
// An item's LOGFONT as a Qt font, and the screen's character-set bytes as Unicode, for the
// renderers that draw text with Qt. A face that is not installed falls back the way Qt's font
// matching does (fontconfig's substitutes, then the style hint).
#include <cstdint>
#include <string_view>

class QFont;
class QString;

namespace lumivo {

struct tagLogFont;

// The display's vertical dots per inch; 96 when there is no display (offscreen or no
// QGuiApplication), so headless runs give the same sizes everywhere.
int displayDpiY();

// Pixels are points x dpi / 72 and back, rounded to nearest as Windows' MulDiv does.
int pointsFromPixels(int64_t pixels, int dpiY);

// The Qt font of a LOGFONT: face, height (negative: character height, positive: cell height,
// 0: 12 points), weight (0: normal), italic, underline, strike-out, width (as a stretch) and the
// pitch and family as a style hint. Heights are kept within 1 to kMaxFontPixels pixels.
inline constexpr int kMaxFontPixels = 1024;
QFont fontFromLogFont(const tagLogFont& font, int dpiY);
QFont fontFromLogFont(const tagLogFont& font);

// The character set (FONTLIB of a screen, 0 ASCII to 5 KS C 5601) of text bytes as an iconv
// name; null for plain ASCII.
const char* iconvNameOfFontLib(int fontLib);
// The same for a LOGFONT character-set byte (134 GB2312, 136 Big 5, 128 Shift JIS, 129 Hangul,
// ...); null for ANSI and the ones without a mapping.
const char* iconvNameOfLogFontCharset(uint8_t charSet);

// Decodes text bytes of an iconv character set (null: Windows-1252) to Unicode. Bytes that do
// not decode become U+FFFD one at a time; byte 127 is the dot-matrix fonts' degree sign and
// becomes U+00B0 when degreeSign is set.
QString decodeText(std::string_view bytes, const char* iconvName, bool degreeSign = false);

} // namespace lumivo
