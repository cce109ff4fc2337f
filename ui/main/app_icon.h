#pragma once
// The application icon, drawn from SVG so it is sharp at every scale.
#include <QIcon>

namespace lumivo {
QIcon applicationIcon();
}
