/*
 * Describes the main window's commands as data that the window code reads: a per-language command
 * table for the menus, the toolbar layout, the mapping to playbill editing commands, and the
 * enabled and checked rules computed from a state snapshot. It also derives the status-bar panes
 * and the title from the current screen. It places the preview window and holds it on the desktop,
 * and it sizes the editor for showing and hiding. It reads and writes the option values in the
 * settings store.
 */
#include "app/main_commands.h"

#include "app/settings.h"
#include "base/screen_types.h"
#include "base/texts.h"
#include "playbill/document/document_settings.h"
#include "screens/models.h"
#include "screens/screen_data.h"

#include <algorithm>
#include <deque>
#include <iterator>
#include <mutex>
#include <set>

namespace lumivo {

namespace {

using C = MainCommand;

// A command's texts by number, so a language file can replace them; 0 for none.
struct CommandRow {
    // A menu of 0 keeps the command off the menus, as for the three add-level commands; a caption
    // or status of 0 gives an empty text.
    MainCommand command;
    int menu;
    int caption;
    std::string_view shortcut;
    int status;
    bool separatorBefore;
    bool checkable;
};

// The row order becomes the order of MainCommandTable, and so of the menu items; the table type
// has one entry per row.
constexpr CommandRow kRows[] = {
    {C::New, text::kMenuFile, text::kCmdNew, "Ctrl+N", text::kStatusNew, false, false},
    {C::Import, text::kMenuFile, text::kCmdImport, "", text::kStatusImport, false, false},
    {C::Export, text::kMenuFile, text::kCmdExport, "", text::kStatusExport, false, false},
    {C::Exit, text::kMenuFile, text::kCmdExit, "", text::kStatusExit, true, false},
    {C::AddItem, text::kMenuEdit, text::kCmdAddItem, "Ins", text::kStatusAddItem, false, false},
    {C::AddItems, text::kMenuEdit, text::kCmdAddItems, "", text::kStatusAddItems, false, false},
    {C::DeleteItem, text::kMenuEdit, text::kCmdDeleteItem, "Del", text::kStatusDeleteItem, false,
     false},
    {C::MoveUp, text::kMenuEdit, text::kCmdMoveUp, "Ctrl+Up", text::kStatusMoveUp, false, false},
    {C::MoveDown, text::kMenuEdit, text::kCmdMoveDown, "Ctrl+Down", text::kStatusMoveDown, false,
     false},
    {C::PlayingSchedule, text::kMenuEdit, text::kCmdPlayingSchedule, "",
     text::kStatusPlayingSchedule, true, false},
    {C::Preview, text::kMenuPlay, text::kCmdPreview, "F5", text::kStatusPreview, false, false},
    {C::Stop, text::kMenuPlay, text::kCmdStop, "Shift+F5", text::kStatusStop, false, false},
    {C::SendMessage, text::kMenuPlay, text::kCmdSendMessage, "", text::kStatusSendMessage, true,
     false},
    {C::SendData, text::kMenuPlay, text::kCmdSendData, "", text::kStatusSendData, false, false},
    {C::AutoTask, text::kMenuSetting, text::kCmdAutoTask, "", text::kStatusAutoTask, false, false},
    {C::DateTime, text::kMenuSetting, text::kCmdDateTime, "", text::kStatusDateTime, false, false},
    {C::ShowPreview, text::kMenuSetting, text::kCmdShowPreview, "", text::kStatusShowPreview, true,
     true},
    {C::ShowEditor, text::kMenuSetting, text::kCmdShowEditor, "", text::kStatusShowEditor, false,
     true},
    {C::DefineScreen, text::kMenuSetting, text::kCmdDefineScreen, "", text::kStatusDefineScreen,
     true, false},
    {C::ScreenWizard, text::kMenuSetting, text::kCmdScreenWizard, "", text::kStatusScreenWizard,
     false, false},
    {C::FontSetting, text::kMenuSetting, text::kCmdFontSetting, "", text::kStatusFontSetting, false,
     false},
    {C::ComPort, text::kMenuSetting, text::kCmdComPort, "", text::kStatusComPort, true, false},
    {C::GprsSetting, text::kMenuSetting, text::kCmdGprsSetting, "", text::kStatusGprsSetting, false,
     false},
    {C::Language, text::kMenuSetting, text::kCmdLanguage, "", text::kStatusLanguage, true, false},
    {C::Option, text::kMenuSetting, text::kCmdOption, "", 0, false, false},
    {C::Paint, text::kMenuTools, text::kCmdPaint, "", text::kStatusPaint, false, false},
    {C::Notepad, text::kMenuTools, text::kCmdNotepad, "", text::kStatusNotepad, false, false},
    {C::Calculator, text::kMenuTools, text::kCmdCalculator, "", text::kStatusCalculator, false,
     false},
    {C::FindDevice, text::kMenuTools, text::kCmdFindDevice, "", 0, true, false},
    {C::About, text::kMenuHelp, text::kCmdAbout, "F1", 0, false, false},
    {C::ChangePassword, text::kMenuSetting, text::kCmdChangePassword, "",
     text::kStatusChangePassword, true, false},
    {C::StartupPassword, text::kMenuSetting, text::kCmdStartupPassword, "",
     text::kStatusStartupPassword, false, false},
    {C::SetAdvancePassword, text::kMenuSetting, text::kCmdSetAdvancePassword, "",
     text::kStatusSetAdvancePassword, false, false},
    {C::AddProgram, 0, text::kCmdAddProgram, "", text::kStatusAddProgram, false, false},
    {C::AddWindow, 0, text::kCmdAddWindow, "", text::kStatusAddWindow, false, false},
    {C::AddPlayItem, 0, text::kCmdAddPlayItem, "", text::kStatusAddPlayItem, false, false},
};

// An empty entry is a toolbar separator.
constexpr std::optional<MainCommand> kToolBar[] = {
    C::New,        C::Import,      C::Export,    std::nullopt, C::ShowPreview,
    C::ShowEditor, std::nullopt,   C::AddItem,   C::AddItems,  C::DeleteItem,
    C::MoveUp,     C::MoveDown,    std::nullopt, C::Preview,   C::Stop,
    std::nullopt,  C::SendMessage, std::nullopt, C::SendData,
};

// Add item and Add items are possible when any of the three add kinds is possible.
bool anyAdd(const CommandState& c) {
    return c.canAddProgram || c.canAddWindow || c.canAddItem;
}

using Table = std::array<MainCommandInfo, std::size(kRows)>;

// The table in the language in use. Each language's table is made once and kept for the run,
// interned with its texts, so a view handed out stays valid after a language switch.
const Table& localTable() {
    // The statics are shared by every caller and thread; the lock covers both interning and table
    // lookup.
    static std::mutex mutex;
    // set::insert returns the existing element for a repeated text, so each text is stored once;
    // set nodes never move, so the views into them stay valid.
    static std::set<std::string, std::less<>> texts;
    // A deque keeps earlier tables in place when one is added, so references already returned stay
    // valid, which a vector's growth would not preserve.
    static std::deque<Table> tables;
    const std::lock_guard lock(mutex);
    auto text = [&](int id) -> std::string_view {
        if (id == 0) return {};
        return *texts.insert(LocalText(id)).first;
    };
    // The table is rebuilt from LocalText on every call. Interning gives equal views for equal
    // texts, so a language seen before matches its kept table. English, then French, then English
    // again keeps two tables, and the third call returns the first table.
    Table t;
    for (size_t i = 0; i < t.size(); ++i) {
        const CommandRow& r = kRows[i];
        t[i] = {r.command,      text(r.menu),      text(r.caption), r.shortcut,
                text(r.status), r.separatorBefore, r.checkable};
    }
    for (const Table& known : tables)
        if (known == t) return known;
    // A new language's table is kept for the rest of the run.
    return tables.emplace_back(t);
}

} // namespace

std::span<const MainCommandInfo> MainCommandTable() {
    return localTable();
}

const MainCommandInfo& CommandInfo(MainCommand command) {
    const Table& table = localTable();
    for (const MainCommandInfo& i : table)
        if (i.command == command) return i;
    // A command with no row would get the first row.
    return table[0]; // every enumerator has a row; a test checks it
}

std::span<const std::optional<MainCommand>> ToolBarLayout() {
    return kToolBar;
}

// The menu's Add item adds at the same level, while Add play item maps to EditCommand::AddItem;
// every other command has no editing counterpart.
std::optional<EditCommand> EditCommandOf(MainCommand command) {
    switch (command) {
    case C::AddItem:
        return EditCommand::AddSameLevel;
    case C::DeleteItem:
        return EditCommand::Delete;
    case C::MoveUp:
        return EditCommand::MoveUp;
    case C::MoveDown:
        return EditCommand::MoveDown;
    case C::AddProgram:
        return EditCommand::AddProgram;
    case C::AddWindow:
        return EditCommand::AddWindow;
    case C::AddPlayItem:
        return EditCommand::AddItem;
    default:
        return std::nullopt;
    }
}

CommandStatus EvaluateCommand(MainCommand command, const MainState& s) {
    // Without a current screen, every command that needs one stays disabled.
    const bool screen = s.screen != nullptr;
    const bool kestrel = screen && IsKestrelType(s.screen->TYPE);
    // Editing commands need editing to be unlocked and an item to be selected, on top of their own
    // ability flag.
    const bool edit = !s.editingLocked && s.hasSelection;
    CommandStatus r;
    switch (command) {
    case C::New:
        // New needs a screen and a list that is not empty.
        r.enabled = screen && !s.listEmpty;
        break;
    case C::Import:
    case C::Export:
    case C::PlayingSchedule:
    case C::AutoTask:
    case C::DateTime:
    case C::ComPort:
        r.enabled = screen;
        break;
    case C::AddItem:
        r.enabled = edit && anyAdd(s.edit);
        break;
    case C::AddItems:
        r.enabled = edit && anyAdd(s.edit);
        break;
    case C::DeleteItem:
        r.enabled = edit && s.edit.canDelete;
        break;
    case C::MoveUp:
        r.enabled = edit && s.edit.canMoveUp;
        break;
    case C::MoveDown:
        r.enabled = edit && s.edit.canMoveDown;
        break;
    case C::AddProgram:
        r.enabled = edit && s.edit.canAddProgram;
        break;
    case C::AddWindow:
        r.enabled = edit && s.edit.canAddWindow;
        break;
    case C::AddPlayItem:
        r.enabled = edit && s.edit.canAddItem;
        break;
    case C::Preview:
        // Preview and Send data need a Kestrel-type screen and a list that is not empty; Stop
        // depends on nothing but a running preview.
        r.enabled = kestrel && !s.listEmpty;
        break;
    case C::Stop:
        r.enabled = s.previewing;
        break;
    case C::FontSetting:
        // Only the controllers draw with their own fonts; the preview reads the library the
        // setting replaces, so not while it plays.
        r.enabled = kestrel && !s.previewing;
        break;
    case C::SendMessage:
        r.enabled = kestrel;
        break;
    case C::SendData:
        r.enabled = kestrel && !s.listEmpty;
        break;
    case C::ShowPreview:
        // Show preview is checked only when it is enabled, so with a missing preview window or
        // another screen type it shows unchecked.
        r.enabled = kestrel && s.previewWindowExists;
        r.checked = r.enabled && s.previewShown;
        break;
    case C::ShowEditor:
        r.enabled = true;
        r.checked = s.editorShown;
        break;
    case C::FindDevice:
        r.enabled = s.findDeviceListed;
        break;
    case C::SetAdvancePassword:
        r.enabled = s.advancePasswordListed;
        break;
    // These commands are enabled in every state.
    case C::Exit:
    case C::DefineScreen:
    case C::ScreenWizard:
    case C::GprsSetting:
    case C::Language:
    case C::Option:
    case C::Paint:
    case C::Notepad:
    case C::Calculator:
    case C::About:
    case C::ChangePassword:
    case C::StartupPassword:
        r.enabled = true;
        break;
    }
    return r;
}

std::array<std::string, 5> StatusPanes(const tagScreenInfo* screen) {
    std::array<std::string, 5> panes;
    // No screen gives five empty panes.
    if (!screen) return panes;
    panes[0] = ScreenLabel(*screen);
    std::string_view model = ScreenModelOrFallback(screen->MODEL).name;
    // The model name is cut before its first '(': "Name (x)" gives "Name ", with the space kept.
    if (const auto paren = model.find('('); paren != std::string_view::npos)
        model = model.substr(0, paren);
    panes[1] = std::string(model);
    panes[2] = std::string(ColorTypeName(screen->COLOR));
    panes[3] = std::to_string(screen->WIDTH);
    panes[4] = std::to_string(screen->HEIGHT);
    return panes;
}

std::string MainWindowTitle(std::string_view appTitle, const tagScreenInfo* screen) {
    // An empty title falls back to "Lumivo"; a screen adds " - " and its label.
    std::string title = appTitle.empty() ? std::string("Lumivo") : std::string(appTitle);
    if (screen) title += " - " + ScreenLabel(*screen);
    return title;
}

std::optional<WindowRect> PlacePreviewWindow(int align, const WindowRect& m, const WindowRect& p) {
    // Each case moves p so that it touches the main window m; an align of 0, or any value outside
    // 1 to 4, gives no placement. With m at left 100 and top 300, and p 200 high, case 1 puts p's
    // top-left at (100, 100).
    switch (align) {
    case 1: // its bottom-left at the main window's top-left
        return p.movedTo(m.left, m.top - p.height());
    case 2: // its top-left at the main window's top-right
        return p.movedTo(m.right, m.top);
    case 3: // its top-left at the main window's bottom-left
        return p.movedTo(m.left, m.bottom);
    case 4: // its top-right at the main window's top-left
        return p.movedTo(m.left - p.width(), m.top);
    default:
        return std::nullopt;
    }
}

WindowRect HoldPreviewOnDesktop(WindowRect p, int desktopWidth, int desktopHeight) {
    // Applies to each axis on its own: a value below 0 goes to 0, and a value past size - 20 goes
    // back to size - 200. On a 1920-wide desktop, a left of 1910 becomes 1720, while 1900 stays.
    auto hold = [](int v, int size) {
        if (v < 0) return 0;
        if (v > size - 20) return size - 200;
        return v;
    };
    return p.movedTo(hold(p.left, desktopWidth), hold(p.top, desktopHeight));
}

WindowRect EditorToggle::initial(int left, int top) const {
    // The shown size is the fixed width and the tool band plus the editor height.
    return {left, top, left + kWidth, top + toolBand_ + kEditorHeight};
}

void EditorToggle::remember(const WindowRect& window) {
    // Only the shown size is remembered, so a collapsed band never replaces it.
    if (shown_) remembered_ = window;
}

WindowRect EditorToggle::toggle(const WindowRect& current) {
    shown_ = !shown_;
    // Hiding keeps the top-left corner and collapses the window to the tool band alone.
    if (!shown_) return {current.left, current.top, current.left + kWidth, current.top + toolBand_};
    // Showing again restores the last remembered shown size, or the initial size when none was
    // remembered.
    if (remembered_)
        return {current.left, current.top, current.left + remembered_->width(),
                current.top + remembered_->height()};
    return initial(current.left, current.top);
}

OptionValues OptionValues::Read(const IniStore& s, int clockFormatCount) {
    OptionValues v;
    v.minimizeToTray = s.Get(setting::kMinimizeToTray) != 0;
    // Out-of-range values are clamped: the preview align to 0..4, which is the range
    // PlacePreviewWindow handles plus 0, and the zoom to 0..3.
    v.previewAlign = std::clamp(s.Get(setting::kPreviewAlign), 0, 4);
    v.previewTopmost = s.Get(setting::kPreviewTopmost) != 0;
    // A stored PreviewShow of 0 means hide at start; Write stores the inverse.
    v.hidePreviewAtStart = s.Get(setting::kPreviewShow) == 0;
    v.previewZoom = std::clamp(s.Get(setting::kPreviewZoom), 0, 3);
    // Any text mode other than 1 reads as 0.
    v.defaultTextMode = s.Get(setting::kDefaultTextMode) == 1 ? 1 : 0;
    const int size = s.Get(setting::kDefaultTextSize);
    // A size outside the kTextSizes indices reads as -1.
    v.defaultTextSize = size >= 0 && size < static_cast<int>(kTextSizes.size()) ? size : -1;
    // Only the low 16 bits of the effect are kept.
    v.defaultEffect = s.Get(setting::kDefaultEffect) & 0xFFFF;
    const int clock = s.Get(setting::kDefaultClockFormatOnOptions);
    // A clock format outside 0..clockFormatCount-1 reads as 0.
    v.defaultClockFormat = clock >= 0 && clock < clockFormatCount ? clock : 0;
    v.extendedAsciiName = s.Get(setting::kExtendedAsciiName);
    v.oneButtonSend = s.Get(setting::kOneButtonSend) != 0;
    v.packProgramFiles = s.Get(setting::kPackProgramFiles) != 0;
    v.convertVideo = s.Get(setting::kConvertVideo) != 0;
    v.autoShutdown = s.Get(setting::kAutoShutdown) != 0;
    const int t = s.Get(setting::kShutdownTime);
    // The time packs the hour in bits 8 to 15 and the minute in bits 0 to 7, so (7 << 8) | 30 =
    // 1822 is 7:30. A negative value, an hour over 23 or a minute over 59 gives 23 << 8 = 5888,
    // which is 23:00.
    v.shutdownTime = ((t >> 8) & 0xFF) < 24 && (t & 0xFF) < 60 && t >= 0 ? t : 23 << 8;
    return v;
}

bool OptionValues::Write(IniStore& s) const {
    // &= runs every Put even after one fails; the result is false when any of them failed.
    bool ok = true;
    ok &= s.Put(setting::kMinimizeToTray, minimizeToTray ? 1 : 0);
    ok &= s.Put(setting::kPreviewAlign, previewAlign);
    ok &= s.Put(setting::kPreviewTopmost, previewTopmost ? 1 : 0);
    ok &= s.Put(setting::kPreviewShow, hidePreviewAtStart ? 0 : 1);
    ok &= s.Put(setting::kPreviewZoom, previewZoom);
    ok &= s.Put(setting::kDefaultTextMode, defaultTextMode);
    ok &= s.Put(setting::kDefaultTextSize, defaultTextSize);
    ok &= s.Put(setting::kDefaultEffect, defaultEffect);
    ok &= s.Put(setting::kDefaultClockFormat, defaultClockFormat);
    ok &= s.Put(setting::kExtendedAsciiName, extendedAsciiName);
    ok &= s.Put(setting::kOneButtonSend, oneButtonSend ? 1 : 0);
    ok &= s.Put(setting::kPackProgramFiles, packProgramFiles ? 1 : 0);
    ok &= s.Put(setting::kConvertVideo, convertVideo ? 1 : 0);
    ok &= s.Put(setting::kAutoShutdown, autoShutdown ? 1 : 0);
    ok &= s.Put(setting::kShutdownTime, shutdownTime);
    return ok;
}

} // namespace lumivo
