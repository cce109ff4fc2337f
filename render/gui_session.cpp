#include "render/gui_session.h"

#include <QGuiApplication>
#include <QtGlobal>

// Fontconfig, under Qt's font database, keeps allocations it frees only in FcFini, which Qt never
// calls; LeakSanitizer builds would report them at every exit of a program that drew text.
extern "C" const char* __lsan_default_suppressions();
extern "C" const char* __lsan_default_suppressions() {
    return "leak:libfontconfig.so\n";
}

namespace lumivo {

void ensureGuiApplication() {
    if (QGuiApplication::instance() != nullptr) return;
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    static int argc = 1;
    static char name[] = "lumivo";
    static char* argv[] = {name, nullptr};
    // Lives until the process ends: renderers may run until then.
    static QGuiApplication* app = new QGuiApplication(argc, argv);
    (void)app;
}

} // namespace lumivo
