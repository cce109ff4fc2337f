#pragma once
// The preview window: the current screen's display image enlarged by an integer zoom of 1 to
// 4, every canvas pixel a z x z block without smoothing, with an optional grid and the screen
// parts drawn over it.
#include <QImage>
#include <QWidget>

namespace lumivo {

class IniStore;
class ScreenCanvas;

class PreviewWindow : public QWidget {
    Q_OBJECT
public:
    // `settings` keeps "Preview Show Grid" (read here, written when it is switched).
    PreviewWindow(ScreenCanvas& canvas, IniStore* settings, QWidget* parent = nullptr);

    int zoom() const { return zoom_; }
    void setZoom(int zoom); // held to 1..4; resizes and renews the title
    bool grid() const { return grid_; }
    void setGrid(bool on);
    // Follows the canvas size (after a screen change).
    void fitToCanvas();
    // The picture the window shows, composed as painting composes it (for tests and shots).
    QImage composed() const;
    // The display image at zoom 1.
    QImage displayImage() const;

signals:
    void zoomChosen(int zoom);
    void moved(QPoint topLeft);
    void closedByUser();

protected:
    void paintEvent(QPaintEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void renewTitle();

    ScreenCanvas& canvas_;
    IniStore* settings_;
    int zoom_ = 1;
    bool grid_ = false;
    QImage enlarged_; // the last painted picture, kept for its memory
};

} // namespace lumivo
