/*
 * Shows a plain ".txt" file page by page in a window, drawn with a Qt font built from the item's
 * LOGFONT. On load the whole file is read and split at '\n', with a trailing '\r' dropped. Each
 * line is then broken by measured width into display lines held in a deque. CharacterCache decodes
 * each one- or two-byte character with the charset of the current font library and remembers its
 * advance. drawPage pops lines from the front onto black pages. produceNext hands out pre-drawn
 * pages first, then draws further pages from the remaining lines.
 */
#include "render/textfile/text_file_source.h"

#include "base/file_access.h"
#include "controller/fonts/font_library.h"
#include "preview/effects/effect_catalog.h"
#include "render/logfont.h"
#include "render/qt_surface.h"

#include <QFont>
#include <QFontMetrics>
#include <QImage>
#include <QPainter>
#include <QTextOption>
#include <algorithm>
#include <array>
#include <deque>
#include <unordered_map>

namespace lumivo {
namespace {

// For this SHOWTYPE value, a line cut by the bottom of a page continues at the top of the next
// page.
constexpr uint16_t kScrollUp = 10;

// For these two show types, every page is drawn at load and the pages play last first.
bool isRightwardScroll(uint16_t showType) {
    return showType == 12 || showType == 15;
}

// Decodes the file's characters (one byte, or two when the first is 0x80 or more) once each and
// remembers their advance widths, so a long file costs a table look-up per character.
class CharacterCache {
public:
    CharacterCache(const QFontMetrics& metrics, const char* charset, int tabStop)
        : metrics_(metrics), charset_(charset), tabStop_(tabStop) {}

    struct Entry {
        QString text;
        int advance = 0;
    };

    // Two bytes form a big-endian pair; for example, 0x81 then 0x40 give 0x8140.
    const Entry& of(std::string_view unit) {
        const uint16_t code = unit.size() == 1
                                  ? static_cast<uint8_t>(unit[0])
                                  : static_cast<uint16_t>(static_cast<uint8_t>(unit[0]) << 8 |
                                                          static_cast<uint8_t>(unit[1]));
        // Single bytes below 0x80 use flat arrays. asciiKnown_ separates a filled slot from a
        // default Entry, whose text is empty and whose advance is 0.
        if (unit.size() == 1 && code < 0x80) {
            Entry& e = ascii_[code];
            if (!asciiKnown_[code]) {
                e = make(unit);
                asciiKnown_[code] = true;
            }
            return e;
        }
        // A lone lead byte at a line's end is its own one-byte entry, apart from the pairs.
        const uint32_t key = unit.size() == 1 ? 0x10000u | code : code;
        auto it = wide_.find(key);
        // The returned reference stays valid after later emplace calls, because unordered_map
        // rehashing does not move its elements.
        if (it == wide_.end()) it = wide_.emplace(key, make(unit)).first;
        return it->second;
    }

private:
    Entry make(std::string_view unit) const {
        Entry e;
        e.text = decodeText(unit, charset_);
        // A tab measures as the stop distance it is drawn with; fonts give it no useful advance.
        e.advance = unit == "\t" ? tabStop_ : metrics_.horizontalAdvance(e.text);
        return e;
    }

    // This is held by reference, so the cache must not outlive the metrics; in loadFirst both are
    // locals in the same scope.
    const QFontMetrics& metrics_;
    const char* charset_;
    int tabStop_;
    std::array<Entry, 128> ascii_{};
    std::array<bool, 128> asciiKnown_{};
    std::unordered_map<uint32_t, Entry> wide_;
};

// Breaks one line of the file into display lines no wider than `width` (a character wider than
// the window alone keeps a line of its own). An empty line shows as one space.
void breakLine(std::string_view line, int width, CharacterCache& cache, std::deque<QString>& out) {
    if (line.empty()) {
        out.push_back(QStringLiteral(" "));
        return;
    }
    QString current;
    int sum = 0;
    for (std::size_t i = 0; i < line.size();) {
        // A lead byte of 0x80 or more takes the next byte too. When it is the last byte of the
        // line, it becomes a one-byte unit instead.
        const std::size_t n = static_cast<uint8_t>(line[i]) >= 0x80 && i + 1 < line.size() ? 2 : 1;
        const CharacterCache::Entry& c = cache.of(line.substr(i, n));
        // For example, with width 20 and advances 8, 8 and 8, the sum after two characters is 16.
        // The third would make 24 > 20, so "ab" is pushed and "c" starts the next display line.
        if (!current.isEmpty() && sum + c.advance > width) {
            out.push_back(std::move(current));
            current = QString();
            sum = 0;
        }
        current += c.text;
        sum += c.advance;
        i += n;
    }
    out.push_back(std::move(current));
}

class TextFileSource final : public PagedContentSource {
public:
    int32_t colorKey() const override { return key_; }

protected:
    int loadFirst(const tagPrgItem& item, int width, int height, uint16_t,
                  ContentPage& first) override {
        // Reset first, so a source that is reused carries no lines, pages or cut-line offset from
        // an earlier item.
        lines_.clear();
        pages_.clear();
        offset_ = 0;
        key_ = -1;
        if (item.level != LEVEL_ACTOR || width < 1 || height < 1) return kLoadNothing;
        const std::string path(FieldText(item.actor.MEDIA));
        if (!isTextFilePath(path)) return kLoadNothing;
        std::string bytes;
        // Any failure to read the file loads nothing.
        if (!readWholeFile(path, kTextFileLimit, bytes)) return kLoadNothing;

        width_ = width;
        height_ = height;
        scrollUp_ = item.actor.SHOWTYPE == kScrollUp;
        colour_ = rgbFromColorRef(item.actor.FNTCOLOR);
        font_ = fontFromLogFont(item.actor.LOGFONT);
        const QFontMetrics metrics(font_);
        lineHeight_ = std::max(1, metrics.height());
        // The tab stop is twice the average character width, and at least 2 pixels; an average
        // width of 7 gives 14.
        const int tabStop = 2 * std::max(1, metrics.averageCharWidth());
        tabStop_ = tabStop;

        const std::shared_ptr<CDotFont> fonts = CurrentFontLibrary();
        // With no font library, charset code 0 is used.
        CharacterCache cache(metrics, iconvNameOfFontLib(fonts ? fonts->GetCharsetCode() : 0),
                             tabStop);
        std::string_view rest(bytes);
        // For example, "a\r\nb\n" gives the lines "a" and "b". A final '\n' leaves rest empty, so
        // no empty line is added after it.
        while (!rest.empty()) {
            const std::size_t end = rest.find('\n');
            std::string_view line = rest.substr(0, end);
            if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
            breakLine(line, width, cache, lines_);
            rest = end == std::string_view::npos ? std::string_view{} : rest.substr(end + 1);
        }
        key_ = transparentColorOf(item);

        if (isRightwardScroll(item.actor.SHOWTYPE)) {
            // Played from the front, the last page shows first.
            while (!lines_.empty()) {
                // Each drawPage call pops at least one line, so this loop ends. These show types
                // differ from kScrollUp, so offset_ stays 0.
                ContentPage page;
                drawPage(page);
                pages_.push_front(std::move(page));
            }
            if (pages_.empty()) return kLoadNothing;
            first = std::move(pages_.front());
            pages_.pop_front();
            return kLoadPages;
        }
        // An empty file yields no lines and loads nothing.
        if (lines_.empty()) return kLoadNothing;
        drawPage(first);
        return kLoadPages;
    }

    bool produceNext(ContentPage& next) override {
        // Rightward pages are queued at load. In other modes the queue is empty, and each page is
        // drawn only when it is asked for.
        if (!pages_.empty()) {
            next = std::move(pages_.front());
            pages_.pop_front();
            return true;
        }
        if (lines_.empty()) return false;
        drawPage(next);
        return true;
    }

private:
    void drawPage(ContentPage& page) {
        QImage image(width_, height_, QImage::Format_RGB32);
        image.fill(Qt::black);
        {
            QPainter painter(&image);
            painter.setFont(font_);
            painter.setPen(QColor(colour_.r, colour_.g, colour_.b));
            QTextOption option;
            option.setWrapMode(QTextOption::NoWrap);
            option.setTabStopDistance(tabStop_);
            // y starts at offset_, which is negative after a cut line, so the rest of that line
            // shows at the top. For example, with height 100 and line height 30, lines go at 0, 30
            // and 60. The fourth line, at 90, is cut and not popped, and offset_ becomes -10. The
            // next page draws that line again at -10, showing its lower 20 rows.
            int y = offset_;
            int previous = 0;
            bool drawn = false;
            // A page always takes a line, so a window lower than one line still moves on.
            while (!lines_.empty() && (!drawn || y + previous < height_ - 1)) {
                drawLine(painter, option, lines_.front(), y);
                lines_.pop_front();
                y += lineHeight_;
                previous = lineHeight_;
                drawn = true;
            }
            offset_ = 0;
            if (scrollUp_ && !lines_.empty() && y < height_) {
                // The next line, cut by the bottom, goes on at the top of the next page.
                drawLine(painter, option, lines_.front(), y);
                offset_ = y - height_;
            }
        }
        page.image = surfaceFromImage(image);
        page.extentWidth = width_;
        page.extentHeight = height_;
    }

    void drawLine(QPainter& painter, const QTextOption& option, const QString& text, int y) {
        // NoWrap keeps Qt from wrapping the lines that breakLine has already broken.
        painter.drawText(QRectF(0, y, width_, lineHeight_), text, option);
    }

    std::deque<QString> lines_;
    std::deque<ContentPage> pages_;
    QFont font_;
    Rgb colour_;
    int width_ = 0;
    int height_ = 0;
    int lineHeight_ = 1;
    qreal tabStop_ = 16;
    // Either 0 or the negative start of a carried line.
    int offset_ = 0;
    bool scrollUp_ = false;
    int32_t key_ = -1;
};

} // namespace

std::unique_ptr<ContentSource> makeTextFileSource() {
    return std::make_unique<TextFileSource>();
}

bool isTextFilePath(std::string_view path) {
    // The ".txt" suffix is matched without regard to ASCII case, so "A.TXT" passes. A path shorter
    // than four characters fails.
    if (path.size() < 4) return false;
    const std::string_view ext = path.substr(path.size() - 4);
    static constexpr std::string_view kTxt = ".txt";
    for (std::size_t i = 0; i < 4; ++i) {
        char c = ext[i];
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        if (c != kTxt[i]) return false;
    }
    return true;
}

} // namespace lumivo
