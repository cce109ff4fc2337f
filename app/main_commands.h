#pragma once
// The main window's commands without a window: their captions, shortcuts and status texts, when
// each is available and marked, the status bar panes, the preview window's placement, the
// editor-shown toggle's geometry and the options dialog's values. The editor's window only asks.
#include "base/geometry.h"
#include "playbill/document/prg_list_doc.h"
#include "screens/screen_info.h"

#include <array>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace lumivo {

class IniStore;

enum class MainCommand {
    New,
    Import,
    Export,
    Exit,
    AddItem,
    AddItems,
    DeleteItem,
    MoveUp,
    MoveDown,
    PlayingSchedule,
    Preview,
    Stop,
    SendMessage,
    SendData,
    AutoTask,
    DateTime,
    ShowPreview,
    ShowEditor,
    DefineScreen,
    ScreenWizard,
    FontSetting, // the current screen's character set and font sizes
    ComPort,
    GprsSetting,
    Language,
    Option,
    Paint,
    Notepad,
    Calculator,
    FindDevice,
    About,
    ChangePassword,
    StartupPassword,
    SetAdvancePassword,
    // Entries of the tree's context menu only.
    AddProgram,
    AddWindow,
    AddPlayItem,
};

struct MainCommandInfo {
    MainCommand command;
    std::string_view menu;     // "&File" ...; empty: not in the menu bar
    std::string_view caption;  // "&New" ...
    std::string_view shortcut; // portable key sequence text ("Ctrl+N"); empty for none
    std::string_view status;   // status bar help; empty for none
    bool separatorBefore = false;
    bool checkable = false;
    friend bool operator==(const MainCommandInfo&, const MainCommandInfo&) = default;
};

// Every command in menu order (menu-bar commands first, by menu), with the menu titles,
// captions and status texts in the language in use (numbered texts). The views stay valid for
// the whole run, also after a language switch.
std::span<const MainCommandInfo> MainCommandTable();
const MainCommandInfo& CommandInfo(MainCommand command);
// The tool bar, in order; nullopt stands for a separator.
std::span<const std::optional<MainCommand>> ToolBarLayout();

// What the availability rules look at.
struct MainState {
    const tagScreenInfo* screen = nullptr; // the current screen, null when none is defined
    bool listEmpty = true;
    bool previewing = false;          // the current screen is being previewed
    bool previewWindowExists = false; // made for screens of TYPE 6 or 7
    bool previewShown = false;
    bool editorShown = true;
    bool editingLocked = false; // the document's lock (editor hidden or previewing)
    bool hasSelection = false;
    CommandState edit; // the document's command state of the selection
    bool findDeviceListed = false;
    bool advancePasswordListed = false; // "Panelkit password" on
};

struct CommandStatus {
    bool enabled = false;
    bool checked = false;
    friend bool operator==(const CommandStatus&, const CommandStatus&) = default;
};

CommandStatus EvaluateCommand(MainCommand command, const MainState& state);

// The structural command a menu command runs; nullopt for the others.
std::optional<EditCommand> EditCommandOf(MainCommand command);

// Status bar panes 1 to 5: screen label, model name up to its first "(", colour name, WIDTH and
// HEIGHT; all empty without a screen.
std::array<std::string, 5> StatusPanes(const tagScreenInfo* screen);

// The window title: "App title" when set, else the application's name, followed by the
// current screen's label.
std::string MainWindowTitle(std::string_view appTitle, const tagScreenInfo* screen);

// Where the preview window goes for "Preview Align" 1 to 4 ("Freedom" and unknown values:
// nowhere), keeping its size.
std::optional<WindowRect> PlacePreviewWindow(int align, const WindowRect& mainWindow,
                                             const WindowRect& preview);
// The stored preview position held inside the desktop at start: a negative coordinate becomes
// 0, one beyond the desktop size minus 20 becomes the desktop size minus 200.
WindowRect HoldPreviewOnDesktop(WindowRect preview, int desktopWidth, int desktopHeight);

// "Show editor": the window keeps its left and top and becomes 718 wide and the tool band high
// while hidden; shown again it takes back the size it had, or 718 x (tool band + 360).
class EditorToggle {
public:
    static constexpr int kWidth = 718;
    static constexpr int kEditorHeight = 360;

    explicit EditorToggle(int toolBandHeight) : toolBand_(toolBandHeight) {}
    bool shown() const { return shown_; }
    int toolBand() const { return toolBand_; }
    // The start size with the editor shown.
    WindowRect initial(int left, int top) const;
    // Every move or resize while the editor is shown.
    void remember(const WindowRect& window);
    // Toggles and answers the window's new rectangle from its current one.
    WindowRect toggle(const WindowRect& current);

private:
    int toolBand_;
    bool shown_ = true;
    std::optional<WindowRect> remembered_;
};

// The options dialog's values, read with their defaults and corrections, written back whole.
struct OptionValues {
    bool minimizeToTray = false;
    int previewAlign = 1; // 0-4
    bool previewTopmost = false;
    bool hidePreviewAtStart = false; // the opposite of "Preview Show"
    int previewZoom = 0;             // 0-3
    int defaultTextMode = 1;         // 0 text mode, 1 image mode
    int defaultTextSize = -1;        // 0-7, -1 none
    int defaultEffect = 0x8000;
    int defaultClockFormat = 1;
    std::string extendedAsciiName;
    bool oneButtonSend = false;
    bool packProgramFiles = false;
    bool convertVideo = true;
    bool autoShutdown = false;
    int shutdownTime = 23 << 8; // hour << 8 | minute

    static OptionValues Read(const IniStore& settings, int clockFormatCount);
    // False when a value could not be written.
    bool Write(IniStore& settings) const;
    friend bool operator==(const OptionValues&, const OptionValues&) = default;
};

// The font heights of the text-mode size indexes 0 to 7.
inline constexpr std::array<int, 8> kTextSizes = {8, 12, 16, 24, 32, 40, 48, 56};

} // namespace lumivo
