/*
 * Turns one RTF document into a sequence of window-sized RGB pages. RichTextLayout reads the RTF
 * into a Qt text document, typesets it and reports each line's box. cutDocument groups those boxes
 * into page, column or piece rectangles. RichTextSource then draws one rectangle per render call
 * onto a reused canvas and copies it into a Surface. loadFirst must run first: it resets all
 * per-document state and picks the cut, and for rightward scrolls it renders every page ahead into
 * ready_, which produceNext drains before rendering more.
 */
#include "render/rich/rich_text_source.h"

#include "base/file_access.h"
#include "preview/effects/effect_catalog.h"
#include "render/rich/rtf_reader.h"

#include <QAbstractTextDocumentLayout>
#include <QImage>
#include <QPainter>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextFrame>
#include <QTextFrameFormat>
#include <QTextLayout>
#include <QTextLine>
#include <algorithm>
#include <cctype>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>

namespace lumivo::rich {

namespace {

constexpr int kPiecesLayoutWidth = 30000; // one long line per paragraph
constexpr int kInnerRightMargin = 5;
constexpr size_t kMaxReadyBytes = 256 * kMiB; // pages of a rightward scroll made at load
constexpr size_t kRtfFileLimit = 16 * kMiB;   // larger ".rtf" files are not shown

// Rounds up to a multiple of 8: 61 becomes 64, and 64 stays 64.
int roundUp8(int v) {
    return (v + 7) / 8 * 8;
}

// Compares the last four characters case-insensitively, so "A.RTF" passes and a path shorter than
// four characters fails.
bool isRtfPath(const std::string& path) {
    if (path.size() < 4) return false;
    std::string ext = path.substr(path.size() - 4);
    std::transform(ext.begin(), ext.end(), ext.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return ext == ".rtf";
}

} // namespace

int cutTypeOf(uint16_t showType) {
    if ((showType & effects::kNumberMask) == 10) return kCutColumn;
    if (effects::isHorizontalScroll(showType)) return kCutPieces;
    return kCutPages;
}

RichOptions RichOptions::fromTxt2Img(int32_t txt2img) {
    // Example: 0x0103000C gives pitch 12, offset 3 and fixed pitch on. A zero pitch field reads as
    // 16.
    const auto bits = static_cast<uint32_t>(txt2img);
    RichOptions o;
    o.pitch = static_cast<int>(bits & 0xFFFF);
    if (o.pitch == 0) o.pitch = 16;
    o.offset = static_cast<int>((bits >> 16) & 0xFF);
    o.fixedPitch = (bits >> 24) & 1;
    return o;
}

DocumentCut cutDocument(std::vector<LineBox> lines, int width, int height, int cutType,
                        int offset) {
    DocumentCut out;
    out.offset = offset;
    if (lines.empty() || width <= 0 || height <= 0) {
        out.lines = std::move(lines);
        return out;
    }
    // The bounding box of all lines; its left edge anchors every page and the width limit.
    int left = INT_MAX, top0 = INT_MAX, right = INT_MIN, bottom = INT_MIN;
    for (const LineBox& l : lines) {
        left = std::min(left, l.left);
        top0 = std::min(top0, l.top);
        right = std::max(right, l.right);
        bottom = std::max(bottom, l.bottom);
    }
    out.left = left;
    const int limit = left + width;
    if (cutType == kCutPieces) {
        // Each line is cut into window-wide slices along x. A line from 0 to 250 in a window 100
        // wide gives pieces at 0, 100 and 200, the last one 50 wide; pieceLine records the line
        // index of each.
        for (const LineBox& l : lines)
            for (int x = l.left; x < l.right; x += width) {
                out.pages.push_back({x, l.top, std::min(x + width, l.right), l.bottom});
                out.pieceLine.push_back(static_cast<size_t>(&l - lines.data()));
            }
    } else if (cutType == kCutColumn) {
        if (offset > 0) {
            // The offset moves the lines down instead; lines pushed past the end go.
            for (size_t i = 0; i < lines.size(); ++i) {
                if (lines[i].top + offset >= bottom && i > 0) {
                    lines.resize(i);
                    break;
                }
                lines[i].top += offset;
                lines[i].bottom = std::min(lines[i].bottom + offset, bottom);
            }
            // The offset now lives in the lines, so render draws column pages with no further
            // shift.
            out.offset = 0;
        }
        // Slices of window height from the first line's top to the bottom, without regard to line
        // edges.
        for (int y = top0; y < bottom; y += height)
            out.pages.push_back({left, y, std::min(limit, right), std::min(y + height, bottom)});
    } else {
        // Greedy: a line joins the current page while its bottom stays within height of the page
        // top. With height 100 and lines at 0-40, 40-80 and 80-120, the first two share a page and
        // the third starts the next. A line taller than the window still gets a page of its own.
        LineBox page{left, lines[0].top, std::min(lines[0].right, limit), lines[0].bottom};
        for (size_t i = 1; i < lines.size(); ++i) {
            const LineBox& l = lines[i];
            if (l.bottom <= page.top + height) {
                page.right = std::min(std::max(page.right, l.right), limit);
                page.bottom = l.bottom;
            } else {
                out.pages.push_back(page);
                page = {left, l.top, std::min(l.right, limit), l.bottom};
            }
        }
        out.pages.push_back(page);
    }
    out.lines = std::move(lines);
    return out;
}

// ---------------------------------------------------------------------------------------------

RichTextLayout::RichTextLayout() : doc_(std::make_unique<QTextDocument>()) {
    doc_->setUndoRedoEnabled(false);
}
RichTextLayout::~RichTextLayout() = default;

bool RichTextLayout::load(std::span<const uint8_t> rtf) {
    loaded_ = readRtf(rtf, *doc_).ok;
    return loaded_;
}

std::vector<LineBox> RichTextLayout::typeset(int layoutWidth) {
    // The layout is 5 pixels wider than the window, for the inner margins of the engine it was
    // made for; ours takes them on the right only, so right-aligned and centred lines end or
    // centre inside the window instead of losing their last pixels.
    doc_->setDocumentMargin(0);
    // The 5-pixel right margin on the root frame takes back the extra 5 of width+5, so text wraps
    // at the window width.
    QTextFrameFormat frame = doc_->rootFrame()->frameFormat();
    frame.setRightMargin(kInnerRightMargin);
    doc_->rootFrame()->setFrameFormat(frame);
    doc_->setTextWidth(layoutWidth);
    (void)doc_->documentLayout()->documentSize(); // lays the whole document out
    std::vector<LineBox> lines;
    blocks_.clear();
    for (QTextBlock b = doc_->begin(); b.isValid(); b = b.next()) {
        const QTextLayout* tl = b.layout();
        if (!tl) continue;
        const QPointF pos = tl->position();
        const QRectF bounds = tl->boundingRect();
        blocks_.push_back({b.blockNumber(), pos.y() + bounds.top(), pos.y() + bounds.bottom()});
        for (int i = 0; i < tl->lineCount(); ++i) {
            const QTextLine line = tl->lineAt(i);
            const QRectF r = line.naturalTextRect();
            const double top = pos.y() + line.y();
            // Left is floored and right ceiled so the box covers the whole ink width; top and
            // bottom are rounded from the line's own y and height.
            lines.push_back({static_cast<int>(std::floor(pos.x() + r.left())),
                             static_cast<int>(std::lround(top)),
                             static_cast<int>(std::ceil(pos.x() + r.left() + r.width())),
                             static_cast<int>(std::lround(top + line.height()))});
        }
    }
    return lines;
}

void RichTextLayout::draw(QPainter& painter, int x, int y, int dx, int dy,
                          const LineBox& clip) const {
    if (clip.width() <= 0 || clip.height() <= 0) return;
    painter.save();
    painter.setClipRect(QRect(clip.left, clip.top, clip.width(), clip.height()));
    // Maps layout (x, y) to device (dx, dy); area is the clip taken back into layout coordinates.
    painter.translate(dx - x, dy - y);
    painter.setPen(Qt::black); // "automatic" text colour
    // Only the blocks the clip meets are drawn: a page costs its own lines, not the document's.
    const QRectF area(x - dx + clip.left, y - dy + clip.top, clip.width(), clip.height());
    // Finds the first block whose bottom lies below the area's top. The loop then takes blocks
    // until one starts at or below the area's bottom.
    auto it = std::lower_bound(blocks_.begin(), blocks_.end(), area.top(),
                               [](const BlockSpan& b, double top) { return b.bottom <= top; });
    for (; it != blocks_.end() && it->top < area.bottom(); ++it) {
        const QTextBlock block = doc_->findBlockByNumber(it->number);
        if (block.isValid() && block.layout()) block.layout()->draw(&painter, QPointF(), {}, area);
    }
    painter.restore();
}

// ---------------------------------------------------------------------------------------------

// One painter on one page image for the whole load; pieces are cut from a strip that holds
// their whole line, drawn once, instead of drawing the long line again for every piece.
struct RichTextSource::Canvas {
    QImage image;
    // Declared after image, so it begins on an image that is already constructed, and since it is
    // destroyed first it ends before the image goes.
    QPainter painter;
    QImage strip;
    // The index of the line whose strip is cached; SIZE_MAX means none yet.
    size_t stripLine = SIZE_MAX;
    // Pages, columns and bands: the window-wide column of the whole document, drawn once.
    QImage column;
    // The column is attempted once per load, so a document too large for it does not retry on
    // every page.
    bool columnTried = false;
    int columnX = 0, columnY = 0;
    Canvas(int width, int height) : image(width, height, QImage::Format_RGB32) {
        painter.begin(&image);
    }
};

void RichTextSource::drawColumn(int x, int y, int dx, int dy, const LineBox& clip) {
    // At most 2^24 pixels: a 640-wide window allows a column of up to 26214 rows.
    constexpr int64_t kMaxColumnPixels = int64_t{1} << 24;
    Canvas& c = *canvas_;
    if (!c.columnTried) {
        c.columnTried = true;
        int top = 0, bottom = 0;
        // top and bottom start at 0, so the column always covers layout row 0, even when every
        // line lies below it.
        for (const LineBox& l : cut_.lines) {
            top = std::min(top, l.top);
            bottom = std::max(bottom, l.bottom);
        }
        // A window's height of room above and below for ink past the line boxes.
        c.columnX = cut_.left;
        c.columnY = top - height_;
        const int64_t rows = int64_t{bottom} - top + 2 * int64_t{height_};
        // Too large a column leaves c.column null, and every call then draws straight from the
        // layout.
        if (rows * width_ <= kMaxColumnPixels) {
            c.column = QImage(width_, static_cast<int>(rows), QImage::Format_RGB32);
            c.column.fill(QColor(background_.r, background_.g, background_.b));
            QPainter p(&c.column);
            layout_->draw(p, c.columnX, c.columnY, 0, 0, {0, 0, width_, static_cast<int>(rows)});
        }
    }
    // A request that falls outside the column, horizontally or vertically, is drawn directly
    // instead.
    if (c.column.isNull() || x < c.columnX || x - c.columnX + clip.right > c.column.width() ||
        y - dy + clip.top < c.columnY || y - dy + clip.bottom > c.columnY + c.column.height()) {
        layout_->draw(c.painter, x, y, dx, dy, clip);
        return;
    }
    const QRect target(clip.left, clip.top, clip.width(), clip.height());
    if (target.isEmpty()) return;
    // The source rect is the target shifted into column coordinates: device row r shows layout row
    // y - dy + r, which is column row y - dy - columnY + r.
    c.painter.drawImage(target, c.column,
                        target.translated(x - dx - c.columnX, y - dy - c.columnY));
}

void RichTextSource::drawPiece(size_t line, const LineBox& piece, int down, const LineBox& clip) {
    constexpr int64_t kMaxStripPixels = int64_t{1} << 24;
    const LineBox& l = cut_.lines[line];
    const QColor fill(background_.r, background_.g, background_.b);
    // A line over 2^24 pixels or with no height skips the strip, and the piece is drawn straight
    // from the layout.
    if (int64_t{l.width()} * l.height() > kMaxStripPixels || l.height() <= 0) {
        layout_->draw(canvas_->painter, piece.left, piece.top, 0, down, clip);
        return;
    }
    // Pieces come in line order, so consecutive pieces of one line reuse the strip drawn for the
    // first.
    if (canvas_->stripLine != line) {
        canvas_->strip = QImage(l.width(), l.height(), QImage::Format_RGB32);
        canvas_->strip.fill(fill);
        QPainter p(&canvas_->strip);
        layout_->draw(p, l.left, l.top, 0, 0, {0, 0, l.width(), l.height()});
        canvas_->stripLine = line;
    }
    // Target (0, down) shows strip point (piece.left - l.left, piece.top - l.top).
    const QRect target(clip.left, clip.top, clip.width(), clip.height());
    if (target.isEmpty()) return;
    canvas_->painter.drawImage(target, canvas_->strip,
                               target.translated(piece.left - l.left, piece.top - l.top - down));
}

// ---------------------------------------------------------------------------------------------

RichTextSource::RichTextSource() = default;
RichTextSource::~RichTextSource() = default;

int RichTextSource::loadFirst(const tagPrgItem& item, int width, int height, uint16_t,
                              ContentPage& first) {
    // Per-document state is cleared before any check, so a failed load keeps no pages of the
    // previous document.
    cut_ = DocumentCut{};
    nextPage_ = nextLine_ = pagesMade_ = 0;
    canvas_.reset(); // a new document: no strip or column of the last one
    ready_.clear();
    colorKey_ = -1;
    if (item.level != LEVEL_ACTOR || width <= 0 || height <= 0) return kLoadNothing;
    const tagActorBody& a = item.actor;
    if (!layout_) layout_ = std::make_unique<RichTextLayout>();
    if (a.ACTTYPE == ACT_RICHTEXT) {
        if (!item.contentBlock) return kLoadNothing;
        const ContentBlock& block = *item.contentBlock;
        // The RTF starts 4 bytes into the content block and ends at the smaller of the recorded
        // data length and the real size; 4 bytes or fewer mean there is no RTF.
        const size_t end = std::min(block.dataLength(ACT_RICHTEXT), block.bytes().size());
        if (end <= 4 || !layout_->load(block.bytes().subspan(4, end - 4))) return kLoadNothing;
        document_ = false;
        background_ = rgbFromColorRef(a.BGCOLOR);
        rendererBackground_ = background_;
        colorKey_ = transparentColorOf(item);
    } else if (a.ACTTYPE == ACT_OFFICE) {
        // MEDIA is a fixed array that may lack a terminator, so its length is bounded by the array
        // size.
        const std::string path(a.MEDIA, strnlen(a.MEDIA, sizeof a.MEDIA));
        std::string bytes;
        if (!isRtfPath(path) || !readWholeFile(path, kRtfFileLimit, bytes)) return kLoadNothing;
        if (!layout_->load({reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()}))
            return kLoadNothing;
        document_ = true;
        background_ = rendererBackground_;
    } else {
        return kLoadNothing;
    }
    negative_ = document_ && a.NEGATIVE != 0;
    width_ = width;
    height_ = height;
    cutType_ = cutTypeOf(a.SHOWTYPE);
    txt2img_ = a.TXT2IMG;
    // Documents take options 0 for their first page (and so for the cut).
    const RichOptions firstOptions = RichOptions::fromTxt2Img(document_ ? 0 : txt2img_);
    // Pieces are typeset on a very wide layout so each paragraph stays one line; other cuts use
    // the window width plus the 5-pixel right margin.
    cut_ = cutDocument(layout_->typeset(cutType_ == kCutPieces ? kPiecesLayoutWidth : width + 5),
                       width, height, cutType_, firstOptions.offset);
    if (effects::isRightwardScroll(a.SHOWTYPE)) {
        // Pages are made up front; a document whose pages would pass the memory limit stops
        // there, as a page that fails to render does.
        ContentPage page;
        size_t bytes = 0;
        while (bytes < kMaxReadyBytes && render(page)) {
            bytes += page.image.sizeBytes();
            // Each page goes to the front, so the deque holds the last page first, and the
            // document's last page is the first one shown.
            ready_.push_front(std::move(page));
            page = ContentPage{};
        }
        if (ready_.empty()) return kLoadNothing;
        first = std::move(ready_.front());
        ready_.pop_front();
        return kLoadPages;
    }
    return render(first) ? kLoadPages : kLoadNothing;
}

bool RichTextSource::produceNext(ContentPage& next) {
    if (!ready_.empty()) {
        next = std::move(ready_.front());
        ready_.pop_front();
        return true;
    }
    return render(next);
}

bool RichTextSource::render(ContentPage& page) {
    if (!layout_ || !layout_->loaded()) return false;
    // An office document uses options 0 for its first page only; its later pages, and every
    // rich-text page, use the item's TXT2IMG.
    const RichOptions o = RichOptions::fromTxt2Img(document_ && pagesMade_ == 0 ? 0 : txt2img_);
    const int w = width_, h = height_;
    // For column cuts, cutDocument has already folded the offset into the lines, so only the other
    // cuts shift by the options' offset.
    const int v = cutType_ == kCutColumn ? cut_.offset : o.offset;
    // The canvas is kept between pages and rebuilt only when the window size differs.
    if (!canvas_ || canvas_->image.width() != w || canvas_->image.height() != h)
        canvas_ = std::make_unique<Canvas>(w, h);
    QPainter& painter = canvas_->painter;
    // Source mode writes the background exactly over the previous page; text is then blended over
    // it.
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    painter.fillRect(0, 0, w, h, QColor(background_.r, background_.g, background_.b));
    painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
    int extentW = 0, extentH = 0;
    if (o.fixedPitch && cutType_ != kCutPieces) {
        // Bands of the pitch, one line centred in each; the page count follows the lines, so
        // no line is lost and no empty page follows when the pitch differs from the lines.
        if (nextLine_ >= cut_.lines.size()) return false;
        const int pitch = o.pitch;
        const int bands = std::max(1, h / pitch);
        int k = 0, rightEnd = 0;
        // Each band takes the next unused line. nextLine_ carries across calls, so pages use up
        // lines in order.
        for (; k < bands && nextLine_ < cut_.lines.size(); ++k, ++nextLine_) {
            const LineBox& l = cut_.lines[nextLine_];
            const int bandTop = k * pitch;
            // Example: pitch 20, a line at rows 100-116 and offset 0 give start 98. In band 0 the
            // clip then covers rows 2 to 18, the line's own rows only, so a neighbour's ink stays
            // hidden.
            const int start = l.top + v + (l.height() - pitch) / 2;
            const LineBox clip{0, std::max({bandTop, bandTop + l.top - start, 0}), w,
                               std::min({bandTop + pitch, bandTop + l.bottom - start, h})};
            drawColumn(cut_.left, start, 0, bandTop, clip);
            rightEnd = std::max(rightEnd, l.right - cut_.left);
        }
        extentW = std::min(rightEnd, w);
        extentH = std::min(k * pitch, h);
    } else {
        if (nextPage_ >= cut_.pages.size()) return false;
        const LineBox r = cut_.pages[nextPage_++];
        if (cutType_ == kCutPieces) {
            // Centres the piece vertically, raised by the offset: with h 100, a piece 30 high and
            // offset 0, down is 35 and rows 35 to 65 are drawn.
            const int down = (h - r.height()) / 2 - v;
            const LineBox clip{0, std::max(0, down), std::min(w, r.width()),
                               std::min(h, down + r.height())};
            drawPiece(cut_.pieceLine[nextPage_ - 1], r, down, clip);
            extentW = r.width();
            extentH = std::max(r.height(), down + r.height());
        } else {
            // The rows below the box stay background: the next line's top never shows.
            const LineBox clip{0, 0, w, std::min(h, r.height() - v)};
            // The page box is drawn from its own top plus the offset, so the offset moves the text
            // up.
            drawColumn(r.left, r.top + v, 0, 0, clip);
            extentW = r.width();
            extentH = r.height();
        }
    }
    // RGB32 pixels are 0xffRRGGBB words. The XOR with 0xFFFFFF inverts a negative page's colours
    // before the channels are split out.
    page.image = Surface(w, h);
    const uint32_t invert = negative_ ? 0xFFFFFFu : 0u;
    for (int y = 0; y < h; ++y) {
        uint8_t* out = page.image.row(y);
        const auto* in = reinterpret_cast<const uint32_t*>(canvas_->image.constScanLine(y));
        for (int x = 0; x < w; ++x) {
            const uint32_t p = in[x] ^ invert;
            out[3 * x] = static_cast<uint8_t>(p >> 16);
            out[3 * x + 1] = static_cast<uint8_t>(p >> 8);
            out[3 * x + 2] = static_cast<uint8_t>(p);
        }
    }
    // A line taller than the window would give an extent beyond the page.
    page.extentWidth = roundUp8(std::clamp(extentW, 0, w));
    page.extentHeight = roundUp8(std::clamp(extentH, 0, h));
    // Counting rendered pages lets only an office document's first page use the zero options.
    ++pagesMade_;
    return true;
}

} // namespace lumivo::rich
