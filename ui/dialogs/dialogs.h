#pragma once
// Entry points of the screen and password dialogs, for the main window's commands. Each takes
// what it works on explicitly and returns what changed; none of them writes the document.
//
//   Command                          Call
//   "Define LED &screen..."          runScreenManager(parent, ctx) with ctx.table copied from
//                                    the document's table and ctx.current its current screen;
//                                    on true: CScreenConfig t; t.CopyFrom(ctx.table, true);
//                                    doc.ApplyScreenTable(t); doc.SwitchScreen(ctx.current);
//                                    refresh the views and the status bar
//   "Screen setting wi&zard..."      runScreenWizardCommand(parent, ctx) (only when a tool
//                                    exists); on true reload the document's table from
//                                    "screen.cfg", refresh the views, SwitchScreen(0)
//   "Find &device..."                runScreenSearch(parent, tool, dataFolder)
//   "Change password"                runPasswordCommand(parent, passwords, ChangePassword)
//   "Set advance password"           runPasswordCommand(parent, passwords, SetAdvancePassword),
//                                    offered while Passwords::CommandOffered(...)
//   "Startup password"               runPasswordCommand(parent, passwords, StartupPassword)
//   start-up check                   runStartupPasswordCheck(parent, passwords): false = quit
//   no screen defined                ui::StartView (ui/dialogs/start_view.h) as the central
//                                    widget; its screensDefined() signal says "reload
//                                    screen.cfg and show the normal views"
//
// The lists of services (DialogServices) are optional: without a search tool the wizard, "Find
// screen..." and the editor's controller search are not offered; without a file chooser the
// standard file dialog is used.
#include "app/password.h"
#include "screens/screen_data.h"
#include "screens/screen_info.h"
#include "ui/dialogs/dialog_support.h"

#include <QString>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

class QWidget;

namespace lumivo {
class FontInfoReader;
}

namespace lumivo::ui {

// A controller found by the controller search (device search of the network route).
struct FoundController {
    std::string name; // its ID text: the device ID, or the MAC when it has none
    std::uint32_t ip = 0;
};

// The controller-settings tool of the screen wizard: searches for controllers and, in wizard
// mode, leaves the screens it defined in "screen.cf_" of the data folder.
class ScreenSearchTool {
public:
    enum class Mode { Search, Wizard };
    virtual ~ScreenSearchTool() = default;
    // The number of screens defined (wizard mode); search mode returns 0.
    virtual int run(QWidget* parent, Mode mode, const std::filesystem::path& dataFolder) = 0;
};

// What the dialogs need from around them. Every member may be left empty: the matching button
// is then not shown (search), or the standard choice is used (file chooser).
struct DialogServices {
    std::filesystem::path dataFolder; // handed to the controller-settings tool
    std::filesystem::path appFolder;  // "default.parts", "appbkgnd.jpg", "default.ldt"
    std::filesystem::path fontFolder; // the font files the font setting checks
    std::string extendedAsciiName;    // settings value "Extended ASCII Name"
    FileChooser chooseFile;
    // The controller search of the screen editor's direct network route (ui/finder's
    // "Search Controller"); nullopt when cancelled.
    std::function<std::optional<FoundController>(QWidget*)> searchController;
    // The outside tool of "Find screen..." and the wizard.
    ScreenSearchTool* searchTool = nullptr;
    // "Auto detect" of the screen editor's font setting: a reader over the edited route;
    // without it the button is not shown.
    std::function<std::unique_ptr<FontInfoReader>(const tagScreenInfo&, const tagCommInfo&)>
        fontInfoReader;
};

// ---- Passwords -------------------------------------------------------------------------------

// "Enter password": the typed text, nullopt when cancelled.
std::optional<std::string> runEnterPassword(QWidget* parent);
// "Input/Modify password" with the given rules: the new record, nullopt when cancelled.
std::optional<PasswordRecord> runChangePassword(QWidget* parent, const ChangePasswordRules& rules);
// One of the three password commands: the dialog, then the record is stored. True when the
// password changed (a store that cannot be written is reported; the change holds for the run).
bool runPasswordCommand(QWidget* parent, Passwords& passwords, PasswordCommand command);
// The start-up check: true when the program goes on (no start-up password, or the right one).
// A wrong password is reported; cancel and wrong both return false, and the program ends.
bool runStartupPasswordCheck(QWidget* parent, const Passwords& passwords);
// The screen manager's lock: asks once per lock; true when the command may go on.
bool askScreenSettingsPassword(QWidget* parent, ScreenSettingsLock& lock,
                               const PasswordRecord& screenRecord);

// ---- Screens ---------------------------------------------------------------------------------

struct ScreenManagerContext {
    CScreenData table;               // in: a copy of the document's table; out: the accepted table
    int current = 0;                 // in: the document's current screen; out: the selected row
    PasswordRecord screenPassword{}; // the screen-settings record (Passwords::screenRecord())
    DialogServices services;
};
// "LED screen". True when accepted: ctx.table and ctx.current hold the result.
bool runScreenManager(QWidget* parent, ScreenManagerContext& ctx);

struct ScreenEditorContext {
    tagScreenInfo info;                 // in/out
    tagCommInfo comm;                   // in/out
    int index = -1;                     // the edited entry of table, -1 for a new screen
    const CScreenData* table = nullptr; // for the duplicate check
    DialogServices services;
};
// "Screen editor". True when accepted: ctx.info and ctx.comm hold the result.
bool runScreenEditor(QWidget* parent, ScreenEditorContext& ctx);

// "Setting part(s) of screen": the new parts text, nullopt when cancelled.
std::optional<std::string> runPartsEditor(QWidget* parent, int width, int height,
                                          const std::string& partsText,
                                          const DialogServices& services);

struct ScreenWizardContext {
    std::filesystem::path dataFolder;
    int screenCount = 0; // screens defined now (0: replace without asking)
    DialogServices services;
};
// "Screen setting wizard": runs the tool in wizard mode and, when it defined screens (after
// "Remove all exists defined screens?" when screens exist), copies "screen.cf_" over
// "screen.cfg". True when "screen.cfg" was replaced: reload the table and switch to screen 0.
bool runScreenWizardCommand(QWidget* parent, const ScreenWizardContext& ctx);
// "Find &device..." / "Find screen...": the tool's search only; nothing is taken over.
void runScreenSearch(QWidget* parent, ScreenSearchTool& tool,
                     const std::filesystem::path& dataFolder);

} // namespace lumivo::ui
