/*
 * Renders the embedded SVG below into square pixmaps of seven sizes, 16 to 256 pixels, and gathers
 * them in one QIcon. The platform then chooses the nearest ready-made size for title bars, task
 * bars and tray icons rather than scaling a single bitmap.
 */
#include "ui/main/app_icon.h"

#include <QPainter>
#include <QPixmap>
#include <QSvgRenderer>

namespace lumivo {

namespace {
// A sign board of LED dots.
constexpr char kSvg[] = R"(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 64 64">
<rect x="3" y="12" width="58" height="36" rx="5" fill="#1d2330" stroke="#8aa0c0" stroke-width="2"/>
<g fill="#ff3b30"><circle cx="13" cy="22" r="3"/><circle cx="23" cy="22" r="3"/>
<circle cx="33" cy="22" r="3"/></g>
<g fill="#ffcc00"><circle cx="43" cy="22" r="3"/><circle cx="53" cy="22" r="3"/>
<circle cx="13" cy="32" r="3"/></g>
<g fill="#34c759"><circle cx="23" cy="32" r="3"/><circle cx="33" cy="32" r="3"/>
<circle cx="43" cy="32" r="3"/><circle cx="53" cy="32" r="3"/></g>
<g fill="#ff3b30"><circle cx="13" cy="40" r="3"/><circle cx="23" cy="40" r="3"/>
<circle cx="33" cy="40" r="3"/><circle cx="43" cy="40" r="3"/><circle cx="53" cy="40" r="3"/></g>
<rect x="28" y="48" width="8" height="10" fill="#8aa0c0"/>
<rect x="18" y="57" width="28" height="4" rx="2" fill="#8aa0c0"/></svg>)";
} // namespace

// A new renderer and seven new pixmaps are made on every call, so callers that need the icon more
// than once should keep the returned QIcon.
QIcon applicationIcon() {
    QSvgRenderer renderer{QByteArray(kSvg)};
    QIcon icon;
    // The drawing uses the SVG's 64 by 64 view box, and render() scales it to each side, so at 16
    // pixels one unit is a quarter pixel.
    for (int side : {16, 24, 32, 48, 64, 128, 256}) {
        QPixmap pm(side, side);
        // A new QPixmap holds undefined contents; filling it with transparency keeps the corners
        // outside the board see-through.
        pm.fill(Qt::transparent);
        QPainter p(&pm);
        renderer.render(&p);
        p.end();
        icon.addPixmap(pm);
    }
    return icon;
}

} // namespace lumivo
