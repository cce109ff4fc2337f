/*
 * Shows the preview canvas's display image enlarged by a zoom of 1 to 4 in a fixed-size tool
 * window. Each canvas pixel becomes a solid block, so no smoothing is ever applied. The display
 * image is copied under the canvas mutex, because the play thread writes it. Painting takes one of
 * two paths. With a visible grid or with parts present, the picture is composed with its overlays
 * first. Otherwise the image is enlarged straight to device pixels into enlarged_, which is kept
 * from frame to frame. The context menu sets zoom and grid, and the signals report zoom, moves and
 * closes by the user.
 */
#include "ui/main/preview_window.h"

#include "base/ini_store.h"
#include "base/texts.h"
#include "preview/player/screen_canvas.h"

#include <QActionGroup>
#include <QCloseEvent>
#include <QContextMenuEvent>
#include <QMenu>
#include <QPainter>
#include <algorithm>
#include <cmath>
#include <cstring>

namespace lumivo {

namespace {

constexpr IntSetting kShowGrid{"ENV", "Preview Show Grid", 0};

// Every pixel becomes a factor x factor block: one enlarged row is built, then copied down.
// Painting it is then a plain copy, with no smoothing anywhere. `out` is reused when it has the
// size already, so a frame allocates nothing.
void enlargeInto(QImage& out, const QImage& shown, int factor) {
    // Converts to 32-bit pixels first, so each source pixel is one QRgb that can be copied.
    const QImage src = shown.format() == QImage::Format_RGB32
                           ? shown
                           : shown.convertToFormat(QImage::Format_RGB32);
    const QSize size(src.width() * factor, src.height() * factor);
    if (out.size() != size || out.format() != QImage::Format_RGB32)
        out = QImage(size, QImage::Format_RGB32);
    if (out.isNull()) return;
    const size_t rowBytes = static_cast<size_t>(out.width()) * sizeof(QRgb);
    for (int y = 0; y < src.height(); ++y) {
        const auto* in = reinterpret_cast<const QRgb*>(src.constScanLine(y));
        // For example, a 2×2 image at factor 3 gives 6×6. Each source row fills output row 3y with
        // every pixel repeated three times, and that row is then copied into rows 3y+1 and 3y+2.
        auto* first = reinterpret_cast<QRgb*>(out.scanLine(y * factor));
        QRgb* o = first;
        for (int x = 0; x < src.width(); ++x)
            for (int k = 0; k < factor; ++k)
                *o++ = in[x];
        for (int k = 1; k < factor; ++k)
            std::memcpy(out.scanLine(y * factor + k), first, rowBytes);
    }
}

QImage enlarge(const QImage& shown, int factor) {
    QImage out;
    enlargeInto(out, shown, factor);
    return out;
}

} // namespace

PreviewWindow::PreviewWindow(ScreenCanvas& canvas, IniStore* settings, QWidget* parent)
    : QWidget(parent, Qt::Tool), canvas_(canvas), settings_(settings) {
    setObjectName("previewWindow");
    setAttribute(Qt::WA_OpaquePaintEvent);
    setToolTip(QString::fromStdString(LocalText(text::kPreviewTip)));
    // The grid setting is read from the settings, when there are any, and written back by setGrid.
    if (settings_) grid_ = settings_->Get(kShowGrid) != 0;
    fitToCanvas();
}

void PreviewWindow::renewTitle() {
    setWindowTitle(
        QString::fromStdString(LocalText(text::kPreviewTitle, {std::to_string(zoom_ * 100)})));
}

void PreviewWindow::setZoom(int zoom) {
    // Zooms outside 1 to 4 are clamped, so 7 becomes 4 and 0 becomes 1.
    zoom_ = std::clamp(zoom, 1, 4);
    fitToCanvas();
}

void PreviewWindow::setGrid(bool on) {
    grid_ = on;
    if (settings_) settings_->Put(kShowGrid, on ? 1 : 0);
    // The grid is only drawn above zoom 1, so at zoom 1 nothing visible changes.
    if (zoom_ > 1) update();
}

void PreviewWindow::fitToCanvas() {
    // The window is sized to exactly the enlarged canvas: a 128×32 canvas at zoom 3 gives 384×96.
    const QSize size(canvas_.width() * zoom_, canvas_.height() * zoom_);
    if (this->size() != size) setFixedSize(size);
    renewTitle();
    update();
}

QImage PreviewWindow::displayImage() const {
    std::lock_guard lock(canvas_.mutex());
    const Surface& d = canvas_.display();
    // An empty display gives a null image, which callers paint as black.
    if (d.empty()) return QImage();
    // A deep copy: the play thread writes the display image again at the next flush.
    return QImage(d.data(), d.width(), d.height(), static_cast<qsizetype>(d.stride()),
                  QImage::Format_RGB888)
        .copy();
}

QImage PreviewWindow::composed() const {
    const QImage shown = displayImage();
    const int z = zoom_;
    QImage out = enlarge(shown, z);
    if (out.isNull()) {
        out = QImage(1, 1, QImage::Format_RGB32);
        out.fill(Qt::black);
        return out;
    }
    QPainter p(&out);
    if (grid_ && z > 1) {
        const QColor grey(80, 80, 80), last(168, 168, 255);
        // A line runs along the last device column of each enlarged pixel, at x = k·z − 1. The
        // line at the right edge uses the lighter colour. For width 3 at z = 2, the image is 6
        // wide, lines fall at x = 1, 3 and 5, and x = 5 is the light one because (3 + 1)·2 − 1 = 7
        // ≥ 6.
        for (int k = 1; k * z - 1 < out.width(); ++k) {
            p.setPen((k + 1) * z - 1 >= out.width() ? last : grey);
            p.drawLine(k * z - 1, 0, k * z - 1, out.height() - 1);
        }
        for (int k = 1; k * z - 1 < out.height(); ++k) {
            p.setPen((k + 1) * z - 1 >= out.height() ? last : grey);
            p.drawLine(0, k * z - 1, out.width() - 1, k * z - 1);
        }
    }
    std::vector<CanvasRect> parts;
    {
        std::lock_guard lock(canvas_.mutex());
        parts = canvas_.parts();
    }
    for (const CanvasRect& r : parts)
        p.fillRect(QRect(r.x * z, r.y * z, r.w * z, r.h * z), QColor(192, 192, 192));
    return out;
}

void PreviewWindow::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::SmoothPixmapTransform, false);
    bool composeFirst = grid_ && zoom_ > 1;
    {
        std::lock_guard lock(canvas_.mutex());
        // Parts present also force the composed path, since only composed() draws them.
        composeFirst = composeFirst || !canvas_.parts().empty();
    }
    if (composeFirst) {
        p.drawImage(QPoint(0, 0), composed());
        return;
    }
    // The display image straight into the window, enlarged to device pixels when the screen's
    // scale is a whole number (else Qt scales the last step, still without smoothing).
    const QImage shown = displayImage();
    const qreal dpr = devicePixelRatioF();
    // At a whole device ratio the image is enlarged by zoom × ratio and tagged with that ratio, so
    // it maps one to one onto device pixels. At dpr 2 and zoom 3 the factor is 6. At dpr 1.5 only
    // the zoom is applied, and Qt scales the rest.
    const bool whole = std::abs(dpr - std::round(dpr)) < 0.01 && dpr >= 1;
    enlargeInto(enlarged_, shown, zoom_ * (whole ? static_cast<int>(std::round(dpr)) : 1));
    if (enlarged_.isNull()) return p.fillRect(rect(), Qt::black);
    enlarged_.setDevicePixelRatio(whole ? std::round(dpr) : 1.0);
    // The target rectangle is in logical pixels, the canvas size times the zoom, which matches the
    // window's fixed size.
    p.drawImage(QRect(0, 0, shown.width() * zoom_, shown.height() * zoom_), enlarged_);
}

void PreviewWindow::contextMenuEvent(QContextMenuEvent* event) {
    QMenu menu(tr("Zoom"), this);
    auto* group = new QActionGroup(&menu);
    for (int z = 1; z <= 4; ++z) {
        QAction* a = menu.addAction(QString("%1%").arg(z * 100));
        a->setCheckable(true);
        a->setChecked(z == zoom_);
        a->setData(z);
        group->addAction(a);
    }
    menu.addSeparator();
    QAction* gridAction = menu.addAction(tr("Show grid"));
    gridAction->setCheckable(true);
    gridAction->setChecked(grid_);
    QAction* chosen = menu.exec(event->globalPos());
    if (!chosen) return;
    if (chosen == gridAction) {
        setGrid(!grid_);
    } else {
        setZoom(chosen->data().toInt());
        // The clamped zoom is reported, so listeners can store it.
        emit zoomChosen(zoom_);
    }
}

void PreviewWindow::moveEvent(QMoveEvent* event) {
    QWidget::moveEvent(event);
    emit moved(pos());
}

void PreviewWindow::closeEvent(QCloseEvent* event) {
    event->accept();
    // Only closes from the window system count as the user's. Closes made by the program emit
    // nothing.
    if (event->spontaneous()) emit closedByUser();
}

} // namespace lumivo
