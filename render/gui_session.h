#pragma once
// Qt's fonts and text layout need a QGuiApplication. Programs without a window (lumivo-cli, the
// simulator, tests) get one on the offscreen platform; a program that made its own keeps it.
// Call from the main thread before the first renderer that draws text runs.

namespace lumivo {

void ensureGuiApplication();

} // namespace lumivo
