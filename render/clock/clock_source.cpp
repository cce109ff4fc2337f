/*
 * Renders the pages of clock, sensor, time-counter and work-counter items into Qt images and wraps
 * them in a paged content source. renderTimeItem gets the item's text lines from timeItemLines and
 * picks a dot-matrix size code from the LOGFONT height. It then fills a black RGB32 page, draws
 * the lines with drawTimeLines and, for clocks, the dial and hands with drawAnalogClock, and
 * converts the page to a Surface. TimeItemSource calls it once at load with the wall-clock time,
 * reports the colour key that the item's kind and SHOWMODE select, and never produces a second
 * page.
 */
#include "render/clock/clock_source.h"

#include "controller/fonts/font_library.h"
#include "preview/effects/effect_catalog.h"
#include "render/clock/clock_text.h"
#include "render/logfont.h"
#include "render/qt_surface.h"

#include <QFontMetrics>
#include <QImage>
#include <QPainter>
#include <algorithm>
#include <cmath>
#include <numbers>

namespace lumivo {

namespace {

// Red comes from the low byte, green from the next and blue from the third; the top byte is
// ignored. For example 0x0000FF00 gives pure green.
QColor qColorOf(uint32_t colorRef) {
    return QColor(int(colorRef & 0xFF), int((colorRef >> 8) & 0xFF), int((colorRef >> 16) & 0xFF));
}

constexpr double kDegree = std::numbers::pi / 180.0;

// One hand, anti-aliased toward black: a line from the tip to 5 pixels from the centre, and for
// tapered hands four more from 4 pixels short of the tip to that inner point shifted by 1 and 2
// pixels across the hand.
void drawHand(QPainter& p, QPointF centre, int units, int length, const QColor& colour,
              bool tapered) {
    // One unit is 6 degrees, so 60 units make a full turn, measured clockwise from 12 o'clock.
    // Because y grows downward, the cosine is negated. Example: units 15 gives a = 90 degrees and
    // dir (1, 0), pointing to 3 o'clock.
    const double a = units * 6 * kDegree;
    const QPointF dir(std::sin(a), -std::cos(a));
    const QPointF tip = centre + dir * length;
    const QPointF inner = centre + dir * 5.0;
    p.setPen(QPen(colour, 1.0, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(tip, inner);
    if (!tapered) return;
    const QPointF near = centre + dir * double(length - 4);
    // Brings units into 0..59 even when the input is negative or past 59, so the range test below
    // holds for any value.
    const int u = ((units % 60) + 60) % 60;
    // Around 3 o'clock (units 10 to 20) and 9 o'clock (40 to 50) the hand runs mostly
    // horizontally, so the extra lines are shifted vertically. Elsewhere they are shifted
    // horizontally, which keeps every shift across the hand.
    const bool across = (u >= 10 && u <= 20) || (u >= 40 && u <= 50);
    for (const int s : {-2, -1, 1, 2}) {
        const QPointF shift = across ? QPointF(0, s) : QPointF(s, 0);
        p.drawLine(near, inner + shift);
    }
}

// Returns -1 for no colour key. A clock keys out black (0) only when SHOWMODE has the
// black-transparent bit. A work counter keys out black when SHOWMODE bit 15 is set. Otherwise, and
// for every other kind, the item's own transparent colour applies.
int32_t colorKeyOf(const tagPrgItem& item) {
    switch (item.actor.ACTTYPE) {
    case ACT_CLOCK:
        return (item.actor.SHOWMODE & clockbits::kBlackTransparent) ? 0 : -1;
    case ACT_WORKCOUNTER:
        if (item.actor.SHOWMODE & 0x8000) return 0;
        return transparentColorOf(item);
    default:
        return transparentColorOf(item);
    }
}

class TimeItemSource final : public PagedContentSource {
public:
    int32_t colorKey() const override { return key_; }

protected:
    // Renders the single page once at the current time. key_ is reset first so that a failed load
    // reports no colour key. The charset comes from the font library, or is ASCII when no library
    // is loaded.
    int loadFirst(const tagPrgItem& item, int width, int height, uint16_t,
                  ContentPage& first) override {
        key_ = -1;
        const std::shared_ptr<CDotFont> fonts = CurrentFontLibrary();
        const int charset = fonts ? fonts->GetCharsetCode() : kCharsetAscii;
        if (!renderTimeItem(item, width, height, fonts.get(), charset, wallClockNow(), first.image))
            return kLoadNothing;
        first.extentWidth = width;
        first.extentHeight = height;
        key_ = colorKeyOf(item);
        // A rightward scroll plays its pages made at load, like every kind: not live then.
        if (effects::isRightwardScroll(item.actor.SHOWTYPE)) return kLoadPages;
        // Outside rightward scrolls, work counters load as a fixed page and the other three kinds
        // as live content.
        return item.actor.ACTTYPE == ACT_WORKCOUNTER ? kLoadPages : kLoadLive;
    }
    // There are no further pages: loadFirst has already produced everything.
    bool produceNext(ContentPage&) override { return false; }

private:
    int32_t key_ = -1;
};

} // namespace

// Example: a LOGFONT height that converts to 16 points gives size code 2 and line height 16. A
// height of 20 points matches no entry, so the default code 2 stays, with line height 20.
DotFontChoice dotFontChoice(const tagLogFont& font, int dpiY) {
    static constexpr int kPoints[8] = {8, 12, 16, 24, 32, 40, 48, 56};
    DotFontChoice c;
    c.lineHeight = pointsFromPixels(font.height, dpiY);
    c.sizeCode = 2;
    for (int i = 0; i < 8; ++i)
        if (kPoints[i] == c.lineHeight) c.sizeCode = i;
    return c;
}

void drawTimeLines(QImage& page, const std::vector<std::string>& lines, const CDotFont* fonts,
                   int charset, const tagLogFont& font, uint32_t attr, int lineHeight,
                   uint32_t colorRef) {
    const int w = page.width(), h = page.height();
    const int k = static_cast<int>(lines.size());
    if (k == 0 || w <= 0 || h <= 0) return;
    // The page is split into k equal bands. A line shorter than its band is centred in it; taller
    // lines start at the top and are spaced by the line height instead. Example: h 32, two lines,
    // line height 12 gives band 16, first y 2 and step 16, so the lines start at 2 and 18.
    const int band = h / k;
    const int c = lineHeight;
    int y = c < band ? (band - c) / 2 : 0;
    const int step = std::max(c, band);

    PixelTarget target;
    QFont qtFont;
    std::unique_ptr<QPainter> painter;
    if (fonts) {
        // RGB32 pixels take the ink as 0xRRGGBB; the library paints its cells black around it.
        target.pixels = reinterpret_cast<uint32_t*>(page.bits());
        target.width = w;
        target.height = h;
        // bytesPerLine counts bytes; dividing by 4 gives the row stride in 32-bit pixels.
        target.stride = static_cast<int>(page.bytesPerLine() / 4);
    } else {
        // Without a font library, the Qt font takes its pixel size from the attribute's size code
        // rather than from the LOGFONT height.
        qtFont = fontFromLogFont(font);
        qtFont.setPixelSize(fontSize(attr).height);
        painter = std::make_unique<QPainter>(&page);
        painter->setFont(qtFont);
        painter->setPen(qColorOf(colorRef));
    }
    // The ink is the colour with its alpha byte cleared, matching the 0xRRGGBB layout noted above.
    const uint32_t ink = qColorOf(colorRef).rgb() & 0xFFFFFFu;
    const char* codec = iconvNameOfFontLib(charset);
    // The loop stops once a line would start at or below the bottom of the page.
    for (int i = 0; i < k && y < h; ++i, y += step) {
        const std::string& line = lines[size_t(i)];
        if (fonts) {
            const int x = std::max(0, (w - fonts->StringWidth(line, attr)) / 2);
            fonts->DrawString(target, w, x, y, line, attr, ink);
        } else {
            const QString text = decodeText(line, codec, true);
            const QFontMetrics metrics(qtFont);
            const int x = std::max(0, (w - metrics.horizontalAdvance(text)) / 2);
            // drawText takes a baseline, so adding the ascent puts the line's top at y.
            painter->drawText(x, y + metrics.ascent(), text);
        }
        // A step of 0 or less would never advance y, so the loop stops after the first line.
        if (step <= 0) break;
    }
}

void drawAnalogClock(QImage& page, const DateTime& t, uint16_t showMode) {
    const int w = page.width(), h = page.height();
    if (w <= 0 || h <= 0) return;
    const int cx = w / 2, cy = h / 2;
    if (showMode & clockbits::kDialMarks) {
        // The dial marks sit on an ellipse 3 pixels inside the page edges.
        const int rx = w / 2 - 3, ry = h / 2 - 3;
        int dx[16], dy[16];
        // Only the first quarter is computed: 16 positions at 0 to 90 degrees in 6-degree steps.
        // The other three quarters are mirrored from it through the index arithmetic below, which
        // together fills all 60 positions (for example k = 0 sets both 0 and 30).
        for (int k = 0; k < 16; ++k) {
            const float a = static_cast<float>(k * 6) * static_cast<float>(kDegree);
            dx[k] = static_cast<int>(std::floor(static_cast<float>(rx) * std::sin(a)));
            dy[k] = static_cast<int>(std::floor(static_cast<float>(ry) * std::cos(a)));
        }
        int px[60], py[60];
        for (int k = 0; k < 16; ++k) {
            px[k] = cx + dx[k], py[k] = cy - dy[k];
            px[30 - k] = cx + dx[k], py[30 - k] = cy + dy[k];
            px[(30 + k) % 60] = cx - dx[k], py[(30 + k) % 60] = cy + dy[k];
            px[(60 - k) % 60] = cx - dx[k], py[(60 - k) % 60] = cy - dy[k];
        }
        auto plot = [&](int x, int y, QRgb c) {
            if (x >= 0 && y >= 0 && x < w && y < h) page.setPixel(x, y, c);
        };
        // Every fifth position, the hour marks, gets a red plus of five pixels; the others get one
        // yellow pixel. plot drops any pixel outside the page.
        for (int k = 0; k < 60; ++k) {
            if (k % 5 == 0) {
                const QRgb red = qRgb(255, 0, 0);
                plot(px[k], py[k], red);
                plot(px[k] - 1, py[k], red);
                plot(px[k] + 1, py[k], red);
                plot(px[k], py[k] - 1, red);
                plot(px[k], py[k] + 1, red);
            } else {
                plot(px[k], py[k], qRgb(255, 255, 0));
            }
        }
    }
    if (!(showMode & clockbits::kHands)) return;
    QPainter p(&page);
    p.setRenderHint(QPainter::Antialiasing, true);
    // The half-pixel offset centres the antialiased hands on pixel (cx, cy) rather than on its
    // corner.
    const QPointF centre(cx + 0.5, cy + 0.5);
    const int r = std::min(w, h) / 2;
    const QColor yellow(255, 255, 0), red(255, 0, 0);
    // The hour hand moves one unit per 12 minutes, so at 3:30 it sits at 15 + 2 = 17 units. It is
    // 65% of the radius long, the minute hand 80% and the untapered second hand 90%.
    drawHand(p, centre, (t.hour % 12) * 5 + t.minute / 12, r * 13 / 20, yellow, true);
    drawHand(p, centre, t.minute, r * 4 / 5, yellow, true);
    drawHand(p, centre, t.second, r * 9 / 10, red, false);
    // Pages under 64 pixels on either side get a 2-pixel red hub without an outline; larger ones
    // get a 5-pixel red hub with a yellow rim.
    if (w < 64 || h < 64) {
        p.setPen(Qt::NoPen);
        p.setBrush(red);
        p.drawEllipse(centre, 2.0, 2.0);
    } else {
        p.setPen(QPen(yellow, 1.0));
        p.setBrush(red);
        p.drawEllipse(centre, 5.0, 5.0);
    }
}

bool renderTimeItem(const tagPrgItem& item, int width, int height, const CDotFont* fonts,
                    int charset, const DateTime& now, Surface& out, int sensorValue) {
    if (width <= 0 || height <= 0 || width > kMaxTimeItemSide || height > kMaxTimeItemSide)
        return false;
    std::vector<std::string> lines;
    if (!timeItemLines(item, charset, now, lines, sensorValue)) return false;
    const tagActorBody& a = item.actor;
    const DotFontChoice choice = dotFontChoice(a.LOGFONT, displayDpiY());
    // Work counters take no style bits. The other kinds take bits 4 to 6 of VWASTEXT, which are
    // ORed with the size code held in the low bits.
    const uint32_t style =
        a.ACTTYPE == ACT_WORKCOUNTER ? 0u : static_cast<uint32_t>(a.VWASTEXT) & 0x70u;
    const uint32_t attr = static_cast<uint32_t>(choice.sizeCode) | style;
    QImage page(width, height, QImage::Format_RGB32);
    page.fill(Qt::black);
    drawTimeLines(page, lines, fonts, charset, a.LOGFONT, attr, choice.lineHeight, a.FNTCOLOR);
    if (a.ACTTYPE == ACT_CLOCK)
        drawAnalogClock(page, adjustedClockTime(now, a.TIMEADJ), a.SHOWMODE);
    out = surfaceFromImage(page);
    return true;
}

std::unique_ptr<ContentSource> makeTimeItemSource() {
    return std::make_unique<TimeItemSource>();
}

} // namespace lumivo
