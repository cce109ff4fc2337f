#include "render/gui_session.h"

#include <QGuiApplication>
#include <QString>
#include <QtGlobal>
#include <cstdio>

// Fontconfig, under Qt's font database, keeps allocations it frees only in FcFini, which Qt never
// calls; LeakSanitizer builds would report them at every exit of a program that drew text.
extern "C" const char* __lsan_default_suppressions();
extern "C" const char* __lsan_default_suppressions() {
    return "leak:libfontconfig.so\n";
}

namespace lumivo {
namespace {

QtMessageHandler previousHandler = nullptr;

// Headless programs run without a session's runtime folder, and Qt says so on every start;
// that line would break the command line's promise of one error line on failure.
void quietHeadlessNotes(QtMsgType type, const QMessageLogContext& context, const QString& text) {
    if (type == QtWarningMsg && text.startsWith(QLatin1String("QStandardPaths: XDG_RUNTIME_DIR")))
        return;
    if (previousHandler != nullptr)
        previousHandler(type, context, text);
    else
        std::fprintf(stderr, "%s\n", qPrintable(qFormatLogMessage(type, context, text)));
}

} // namespace

void ensureGuiApplication() {
    if (QGuiApplication::instance() != nullptr) return;
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    previousHandler = qInstallMessageHandler(quietHeadlessNotes);
    static int argc = 1;
    static char name[] = "lumivo";
    static char* argv[] = {name, nullptr};
    // Lives until the process ends: renderers may run until then.
    static QGuiApplication* app = new QGuiApplication(argc, argv);
    (void)app;
}

} // namespace lumivo
