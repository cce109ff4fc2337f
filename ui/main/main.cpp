// lumivo: the editor. Start-up follows the application shell's order: folders and passwords,
// the command line, the screen table and the start document, the start-up password, the main
// window at its stored place, the stored language, then the automatic shutdown while idle.
#include "app/app_shell.h"
#include "app/settings.h"
#include "comm/finder/device_search.h"
#include "controller/fonts/font_files.h"
#include "render/clock/wall_clock.h"
#include "render/renderers.h"
#include "screens/screen_data.h"
#include "ui/dialogs/dialogs.h"
#include "ui/main/app_icon.h"
#include "ui/main/command_texts.h"
#include "ui/main/main_window.h"
#include "ui/main/preview_controller.h"
#include "ui/main/preview_window.h"

#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QStyleFactory>
#include <QTime>
#include <QTimer>
#include <cstdio>
#include <cstdlib>
#include <string>

using namespace lumivo;

namespace {

std::filesystem::path workingPlaybill(const Folders& f, int number) {
    char name[16];
    std::snprintf(name, sizeof name, "av%04x.ldt", static_cast<unsigned>(number) & 0xFFFFu);
    return f.workPath(name);
}

const char* env(const char* name) {
    const char* v = std::getenv(name);
    return v && *v ? v : nullptr;
}

// Hidden test run: LUMIVO_TEST_PREVIEW_MS plays the whole playbill on a hand-stepped clock up to
// that many milliseconds (clocks drawn at LUMIVO_TEST_NOW), saves both windows and the screen
// manager as PNG files in LUMIVO_TEST_SHOT_DIR and quits, so the picture can be compared with
// lumivo-cli preview's. With no screen defined it saves the start view only.
// With LUMIVO_TEST_MESSAGES the messages go to that file, one line each, and questions are
// answered yes: a test run never waits for a click.
class FilePrompts final : public UserPrompts {
public:
    explicit FilePrompts(std::string path) : path_(std::move(path)) {}
    void showMessage(std::string_view text, std::string_view title, MessageIcon) override {
        if (std::FILE* f = std::fopen(path_.c_str(), "a")) {
            std::string line = std::string(title) + ": " + std::string(text);
            for (char& c : line)
                if (c == '\n') c = ' ';
            std::fprintf(f, "%s\n", line.c_str());
            std::fclose(f);
        }
    }
    bool ask(std::string_view text, std::string_view title) override {
        showMessage(text, title, MessageIcon::Question);
        return true;
    }

private:
    std::string path_;
};

struct TestRun {
    ManualTickClock clock{0};
    uint32_t endMs = 0;
    DateTime now;
    bool fixedNow = false;
    QString shotDir;
};

} // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QApplication::setStyle(QStyleFactory::create("Fusion"));
    QApplication::setApplicationName("Lumivo");
    QApplication::setWindowIcon(applicationIcon());

    AppShellOptions options;
    const QStringList args = QApplication::arguments();
    for (qsizetype i = 1; i < args.size(); ++i) {
        const QString& a = args[i];
        if ((a == "--data" || a == "--app") && i + 1 < args.size()) {
            (a == "--data" ? options.folders.dataDir : options.folders.appDir) =
                args[++i].toStdString();
        } else if (a == "--help" || a == "-h") {
            std::puts("usage: lumivo [--data DIR] [--app DIR] [/sN]");
            return 0;
        } else {
            options.args.push_back(a.toStdString());
        }
    }
    MessageBoxPrompts boxes;
    std::unique_ptr<FilePrompts> recorded;
    if (const char* file = env("LUMIVO_TEST_MESSAGES"))
        recorded = std::make_unique<FilePrompts>(file);
    UserPrompts& prompts = recorded ? static_cast<UserPrompts&>(*recorded) : boxes;
    AppShell shell(options, prompts);
    shell.folders().createWorkFolders();
    // Network screens with the host flag find their controller by device ID on the settings'
    // search target. The lookup runs on the send thread, so it gets a copy read here, never
    // the settings store itself. A bad setting leaves no address: the lookup finds nothing.
    FinderTarget searchTarget;
    MakeFinderTarget(shell.settings().Get(setting::kDeviceSearchAddress),
                     shell.settings().Get(setting::kDeviceSearchPort), searchTarget);
    InstallFinderDeviceSearch([searchTarget] { return searchTarget; });

    std::unique_ptr<TestRun> test;
    if (const char* ms = env("LUMIVO_TEST_PREVIEW_MS")) {
        test = std::make_unique<TestRun>();
        test->endMs = static_cast<uint32_t>(std::strtoul(ms, nullptr, 10));
        if (const char* now = env("LUMIVO_TEST_NOW"))
            test->fixedNow = parseDateTime(now, test->now);
        test->shotDir = env("LUMIVO_TEST_SHOT_DIR") ? env("LUMIVO_TEST_SHOT_DIR") : ".";
    }

    SetFontFolder(shell.folders().appFolder());
    registerBuiltInRenderers();

    // The start document, from the screen table and the /sN switch.
    CScreenData table;
    table.Load(shell.folders().screenTable().string(), false);
    std::vector<std::filesystem::path> working;
    for (int i = 0; i < table.Count(); ++i)
        working.push_back(workingPlaybill(shell.folders(), table.Screen(i).NUMBER));
    const StartDocument start = DecideStartDocument(working, shell.screenSwitch());

    // One attempt: cancel or a wrong password ends the program.
    if (!ui::runStartupPasswordCheck(nullptr, shell.passwords())) return 0;

    MainWindowOptions windowOptions;
    windowOptions.shell = &shell;
    windowOptions.prompts = &prompts;
    windowOptions.clock = test ? &test->clock : nullptr;
    windowOptions.startScreen = start.screenIndex;
    MainWindow window(windowOptions);
    if (test) {
        TestRun* t = test.get();
        window.preview().setEndWhen([t] { return t->clock.now() >= t->endMs; });
        window.preview().setRandomTime([t] { return static_cast<int64_t>(t->clock.now() / 1000); });
    }
    window.openStartDocument(start);
    window.show();
    shell.ApplyStoredLanguage();
    ApplyCommandTexts(window);
    const QTime began = QTime::currentTime();
    shell.StartAutoShutdown(began.hour(), began.minute());

    QTimer::singleShot(0, &window, [&window, &test] {
        window.startupFinished();
        if (!test) return;
        // The playbill from the start of the stepped clock, as lumivo-cli preview plays it.
        TestRun* t = test.get();
        window.preview().stop();
        QDir().mkpath(t->shotDir);
        if (window.document().ScreenCount() == 0) {
            // Nothing to play: the start view is the picture.
            window.grab().save(t->shotDir + "/start-view.png");
            window.close();
            QApplication::quit();
            return;
        }
        // The editor with a text item's property pane, as after a click on that item.
        const int selected = window.document().Selection();
        const PlayList& list = window.document().List();
        for (size_t i = 0; i < list.size(); ++i)
            if (list[i].level == LEVEL_ACTOR &&
                (list[i].actor.ACTTYPE == ACT_RICHTEXT || list[i].actor.ACTTYPE == ACT_TEXT)) {
                window.document().Select(static_cast<int>(i));
                break;
            }
        window.preview().stop();
        // The new pane's layout is settled by a posted event; a grab does not wait for it.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        window.grab().save(t->shotDir + "/main-editor.png");
        window.document().Select(selected);
        window.preview().stop();
        // The screen manager as "Define LED screen..." opens it, then cancelled.
        QTimer::singleShot(0, &window, [t] {
            if (auto* dlg = qobject_cast<QDialog*>(QApplication::activeModalWidget())) {
                dlg->grab().save(t->shotDir + "/screen-manager.png");
                dlg->reject();
            }
        });
        window.runCommand(MainCommand::DefineScreen);
        t->clock.set(0);
        if (t->fixedNow) setWallClockFixed(t->now, &t->clock);
        window.runCommand(MainCommand::Preview);
        QObject::connect(&window.preview(), &PreviewController::playingEnded, &window,
                         [&window, t] {
                             PreviewWindow* pw = window.previewWindow();
                             QDir().mkpath(t->shotDir);
                             pw->repaint();
                             window.grab().save(t->shotDir + "/main.png");
                             pw->grab().save(t->shotDir + "/preview.png");
                             pw->displayImage().save(t->shotDir + "/preview-display.png");
                             window.close();
                             QApplication::quit();
                         });
    });

    // The automatic shutdown looks while the program is idle.
    QTimer idle;
    QObject::connect(&idle, &QTimer::timeout, [&shell] { shell.autoShutdown().OnIdle(); });
    idle.start(15000);
    return QApplication::exec();
}
