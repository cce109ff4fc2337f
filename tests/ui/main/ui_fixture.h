/*
 * Builds a real main window over a demo data folder that a shell script fills through the
 * command-line tool, with every message box and question recorded rather than shown. The window is
 * started the same way the program starts. First the work folders are made. Then a candidate
 * working file is listed for each screen in the screen table, and a start document is chosen from
 * them. After that the window is opened and shown, the stored language is applied and the command
 * texts are set. A single `QApplication` is shared by every test in the process.
 */
#pragma once
// A real main window on a demo data folder made by lumivo-cli, with recorded messages.
#include "app/app_shell.h"
#include "screens/screen_data.h"
#include "support/test_support.h"
#include "ui/main/command_texts.h"
#include "ui/main/main_window.h"

#include <QApplication>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

namespace lumivo::test {

inline QApplication& app() {
    // Qt requires `argc` and `argv` to stay valid for the whole life of the `QApplication`, so
    // they are statics that live as long as the process.
    static int argc = 1;
    static char name[] = "ui_main_test";
    static char* argv[] = {name, nullptr};
    // The application is created on the first call and never deleted, so later calls and later
    // tests all reuse the same instance.
    static QApplication* a = new QApplication(argc, argv);
    return *a;
}

struct RecordedMessage {
    std::string text, title;
};

class RecordingPrompts final : public UserPrompts {
public:
    std::vector<RecordedMessage> messages;
    bool answer = true;
    // Messages and questions go into one list in the order they arrive, so a test can check the
    // whole sequence of prompts.
    void showMessage(std::string_view text, std::string_view title, MessageIcon) override {
        messages.push_back({std::string(text), std::string(title)});
    }
    bool ask(std::string_view text, std::string_view title) override {
        messages.push_back({std::string(text), std::string(title)});
        // Every question gets the same reply, so a test sets `answer` before the step that asks.
        return answer;
    }
    // Only the message text is searched, never the title; a match anywhere in any recorded message
    // counts.
    bool saw(std::string_view part) const {
        for (const auto& m : messages)
            if (m.text.find(part) != std::string::npos) return true;
        return false;
    }
};

// The demo playbill: 0 program, 1 window, 2 and 3 text items, 4 window, 5 clock, 6 program,
// 7 window, 8 clock.
inline void makeDemoData(const std::filesystem::path& data) {
    // Each path is wrapped in single quotes so that paths with spaces reach the script as single
    // arguments.
    const std::string cmd = std::string("bash '") + LUMIVO_SOURCE_DIR +
                            "/scripts/make-demo-data.sh' '" + LUMIVO_CLI_PATH + "' '" +
                            data.string() + "'";
    // `ASSERT_EQ` in a void function only returns from this helper, so the caller's test carries
    // on even when the script failed.
    ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd;
}

struct Editor {
    TempDir dir;
    RecordingPrompts prompts;
    std::unique_ptr<AppShell> shell;
    std::unique_ptr<MainWindow> window;
    // This is copied into the window options inside `open`, so it must be set before `open` is
    // called.
    std::function<void(ui::SendDataDialog&)> sendDialogOpened;

    std::filesystem::path appDir = std::filesystem::path(LUMIVO_BINARY_DIR) / "bin";

    std::filesystem::path data() const { return dir / "data"; }
    // This is the file name that `open` builds for screen number 1.
    std::filesystem::path working() const { return dir / "data/work/av0001.ldt"; }

    // Opens the editor as lumivo does; `prepare` may spoil files first.
    void open(std::vector<std::string> args = {}) {
        // The `QApplication` must exist before any widget is created.
        app();
        AppShellOptions o;
        o.folders.dataDir = data();
        o.folders.appDir = appDir;
        o.profileFile = dir / "profile.ini";
        o.args = std::move(args);
        o.powerOff = [] {};
        o.detectLanguage = [] { return 1033; };
        shell = std::make_unique<AppShell>(o, prompts);
        // The work folders are created before the screen table is read and the working paths are
        // built from it.
        shell->folders().createWorkFolders();
        CScreenData table;
        table.Load(shell->folders().screenTable().string(), false);
        std::vector<std::filesystem::path> files;
        for (int i = 0; i < table.Count(); ++i) {
            char name[16];
            // The screen number is written as four lowercase hex digits, so screen 1 gives
            // `av0001.ldt`; a number above 0xFFFF would give a longer name, which still fits the
            // 16-byte buffer.
            std::snprintf(name, sizeof name, "av%04x.ldt", table.Screen(i).NUMBER);
            files.push_back(shell->folders().workPath(name));
        }
        // The start document is chosen from the candidate files in screen-table order and from the
        // shell's screen switch; its screen index then goes into the window options.
        const StartDocument start = DecideStartDocument(files, shell->screenSwitch());
        MainWindowOptions wo;
        wo.shell = shell.get();
        wo.prompts = &prompts;
        wo.startScreen = start.screenIndex;
        wo.sendDialogOpened = sendDialogOpened;
        window = std::make_unique<MainWindow>(wo);
        window->openStartDocument(start);
        window->show();
        // The language and the command texts are applied after the window is shown, and
        // `startupFinished` runs last, the same order the program uses.
        shell->ApplyStoredLanguage();
        ApplyCommandTexts(*window);
        window->startupFinished();
    }
    ~Editor() {
        // The window is closed and destroyed before the shell and the temporary folder it works in
        // are destroyed.
        if (window) window->close();
        window.reset();
    }
};

} // namespace lumivo::test
