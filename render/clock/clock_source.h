#pragma once
// Pages of clock, sensor, time-counter and work-counter items: one black page of the window's
// size with the item's lines drawn centred in the screen's dot-matrix font (the current font
// library), and for clocks the analog dial and hands over them.
#include "preview/player/content_source.h"
#include "render/clock/clock_text.h"
#include "render/clock/wall_clock.h"

#include <memory>
#include <string>
#include <vector>

class QImage;

namespace lumivo {

class CDotFont;
struct tagLogFont;

// Windows larger than this on either side load nothing.
inline constexpr int kMaxTimeItemSide = 4096;

// The dot-matrix size the LOGFONT height asks for: its point size on a display of dpiY
// (8, 12, ..., 56 select size codes 0 to 7, anything else code 2) and that point size, which
// places the lines.
struct DotFontChoice {
    int sizeCode = 2;
    int lineHeight = 0;
};
DotFontChoice dotFontChoice(const tagLogFont& font, int dpiY);

// Draws the lines centred in their bands on a black w x h picture. With a font library the
// lines are its bytes; without one they are decoded from `charset` and drawn with Qt in the
// LOGFONT's face at the dot size.
void drawTimeLines(QImage& page, const std::vector<std::string>& lines, const CDotFont* fonts,
                   int charset, const tagLogFont& font, uint32_t attr, int lineHeight,
                   uint32_t colorRef);
// The clock's dial marks (bit 14) and hands (bit 7) for time t.
void drawAnalogClock(QImage& page, const DateTime& t, uint16_t showMode);

// The item's page at `now` (a sensor shows `sensorValue`); false when the item is not one of the
// four kinds or the window has no pixels or is too large.
bool renderTimeItem(const tagPrgItem& item, int width, int height, const CDotFont* fonts,
                    int charset, const DateTime& now, Surface& out,
                    int sensorValue = kSampleSensorValue);

// The content source of the four kinds, drawing with the current font library at
// wallClockNow(). Clocks, sensors and time counters load as live content, work counters as a
// page.
std::unique_ptr<ContentSource> makeTimeItemSource();

} // namespace lumivo
