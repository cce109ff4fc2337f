/*
 * Implements the tree editor's dialog rules without any windows. Each rules object reads the
 * document's state when it is built, validates the caller's choices in setters that return false
 * and change nothing when the input is out of range, and applies the final choice through accept,
 * which calls back into CPrgListDoc. NewProgramRules and CopyFromProgramRules keep a reference to
 * the document's list, and CopyFromScreenRules, WindowLayoutRules and ImportToScreensRules read
 * the document while they live, so the document must outlive them. Free helpers format window
 * rectangles as list lines, lay out windows in rows, map play-item kinds to kind buttons and
 * format screen information.
 */
#include "playbill/document/edit_rules.h"

#include "playbill/playbill_file.h"
#include "screens/models.h"

#include <algorithm>
#include <cstdio>

namespace lumivo {

// Width and height are computed as right - left and bottom - top. For example, number 1 with (0,
// 0, 64, 32) gives "[1] (   0,    0,   64,   32) w=64, h=32". snprintf cuts the text to the
// 160-byte buffer instead of overrunning it.
std::string WindowListLine(int number, const WindowRect& r) {
    char buf[160];
    std::snprintf(buf, sizeof buf, "[%d] (%4d, %4d, %4d, %4d) w=%d, h=%d", number, r.left, r.top,
                  r.right, r.bottom, r.right - r.left, r.bottom - r.top);
    return buf;
}

// An ordinal that names no program makes ProgramIndex negative, which gives an empty list;
// otherwise the windows are numbered from 1 in the order WindowLayoutOf returns them.
std::vector<std::string> WindowListLines(const PlayList& list, int programOrdinal) {
    std::vector<std::string> lines;
    const std::ptrdiff_t program = ProgramIndex(list, programOrdinal);
    if (program < 0) return lines;
    const auto rects = WindowLayoutOf(list, static_cast<std::size_t>(program));
    for (std::size_t k = 0; k < rects.size(); ++k)
        lines.push_back(WindowListLine(static_cast<int>(k + 1), rects[k]));
    return lines;
}

// Only LEVEL_PROGRAM elements are taken, so a label's position in the result is the program
// ordinal the other rules use.
std::vector<std::string> ProgramLabels(const PlayList& list) {
    std::vector<std::string> labels;
    for (const tagPrgItem& e : list)
        if (e.level == LEVEL_PROGRAM) labels.push_back(ElementLabel(e));
    return labels;
}

namespace {
// Returns 0 when the ordinal names no program, so callers need no separate check.
int windowCountOf(const PlayList& list, int ordinal) {
    const std::ptrdiff_t program = ProgramIndex(list, ordinal);
    return program < 0
               ? 0
               : static_cast<int>(WindowsOf(list, static_cast<std::size_t>(program)).size());
}
} // namespace

// Picks the first program so that count_ starts at its window count; with no programs, chosen_
// stays -1 and count_ stays 1.
NewProgramRules::NewProgramRules(const CPrgListDoc& doc) : list_(doc.List()) {
    if (CountPrograms(list_) > 0) chooseProgram(0);
}

// Going back to copying recomputes the count only when a program is chosen; otherwise count_ keeps
// its last value, such as the 2 set for new windows.
void NewProgramRules::setChoice(Choice choice) {
    choice_ = choice;
    if (choice == Choice::NewWindows)
        count_ = 2;
    else if (chosen_ >= 0)
        count_ = windowCountOf(list_, chosen_);
}

// An ordinal out of range leaves both the choice and the count as they were.
bool NewProgramRules::chooseProgram(int ordinal) {
    if (ordinal < 0 || ordinal >= CountPrograms(list_)) return false;
    chosen_ = ordinal;
    count_ = windowCountOf(list_, ordinal);
    return true;
}

bool NewProgramRules::setWindowCount(int count) {
    if (count < 1 || count > kMaxWindowsPerProgram) return false;
    count_ = count;
    return true;
}

std::vector<std::string> NewProgramRules::windowLines() const {
    return chosen_ >= 0 ? WindowListLines(list_, chosen_) : std::vector<std::string>{};
}

// NewWindows with a count below 2 keeps the program exactly as AddElement created it and skips
// SetWindowCount.
bool NewProgramRules::accept(CPrgListDoc& doc) const {
    // The source layout is taken before the new program shifts the programs after it.
    std::vector<WindowRect> layout;
    if (choice_ == Choice::CopyWindows) {
        const std::ptrdiff_t source = ProgramIndex(doc.List(), chosen_);
        if (source < 0) return false;
        layout = WindowLayoutOf(doc.List(), static_cast<std::size_t>(source));
    }
    // AddElement returning 0 counts as refusal; the new program goes at the current selection and
    // becomes selected.
    if (doc.AddElement(LEVEL_PROGRAM, doc.Selection(), Selecting::Select) == 0) return false;
    if (choice_ == Choice::NewWindows) return count_ < 2 || doc.SetWindowCount(count_, nullptr);
    // The window count passed is the number of copied rectangles, so it always matches the layout
    // given.
    return doc.SetWindowCount(static_cast<int>(layout.size()), &layout);
}

CopyFromProgramRules::CopyFromProgramRules(const CPrgListDoc& doc, const IniStore* settings)
    : list_(doc.List()) {
    // The ordinal is kept only when the selected element is itself a program; a selected window or
    // play item leaves no target, and accept then refuses.
    selected_ = ProgramOrdinalOf(list_, doc.Selection());
    const tagPrgItem* e = doc.ElementAt(doc.Selection());
    if (!e || e->level != LEVEL_PROGRAM) selected_ = -1;
    const int programs = CountPrograms(list_);
    // The first choice avoids the target: when program 0 is selected the choice starts at 1. With
    // a single program that is selected, 1 is not below 1, so nothing is chosen.
    const int initial = selected_ == 0 ? 1 : 0;
    chosen_ = initial < programs ? initial : -1;
    const int clone =
        settings ? settings->Get(setting::kProgramCloneType) : setting::kProgramCloneType.fallback;
    // Both flags start from the stored value, so accept writes the setting only when the user
    // changed it.
    withData_ = storedWithData_ = clone == 1;
}

bool CopyFromProgramRules::chooseProgram(int ordinal) {
    if (ordinal < 0 || ordinal >= CountPrograms(list_)) return false;
    chosen_ = ordinal;
    return true;
}

std::vector<std::string> CopyFromProgramRules::windowLines() const {
    return chosen_ >= 0 ? WindowListLines(list_, chosen_) : std::vector<std::string>{};
}

// The changed choice is stored before the copy runs, so it stays stored even if CopyProgramFrom
// fails.
bool CopyFromProgramRules::accept(CPrgListDoc& doc, IniStore* settings) const {
    if (!okEnabled() || selected_ < 0) return false;
    if (settings && withData_ != storedWithData_)
        settings->Put(setting::kProgramCloneType, withData_ ? 1 : 0);
    return doc.CopyProgramFrom(chosen_, withData_);
}

// Only screens whose TYPE equals the current screen's are offered. Without a current screen
// nothing is offered and the level stays LEVEL_PROGRAM.
CopyFromScreenRules::CopyFromScreenRules(const CPrgListDoc& doc) : doc_(doc) {
    const tagScreenInfo* current = doc.CurrentScreen();
    if (!current) return;
    if (const tagPrgItem* selected = doc.ElementAt(doc.Selection()))
        level_ = static_cast<PrgLevel>(selected->level);
    for (int i = 0; i < doc.ScreenCount(); ++i) {
        if (doc.Screens().Screen(i).TYPE != current->TYPE) continue;
        screens_.push_back(i);
        labels_.push_back(ScreenLabel(doc.Screens().Screen(i)));
    }
    // Another screen first, when there is one.
    for (int i : screens_)
        if (i != doc.CurrentScreenIndex()) {
            chooseScreen(i);
            return;
        }
    if (!screens_.empty()) chooseScreen(screens_.front());
}

// Every choice below the screen is reset, because the program, window and item numbers referred to
// the previous source.
bool CopyFromScreenRules::chooseScreen(int screenIndex) {
    if (std::find(screens_.begin(), screens_.end(), screenIndex) == screens_.end()) return false;
    chosenScreen_ = screenIndex;
    source_.clear();
    chosenProgram_ = -1;
    chosenWindow_ = -1;
    chosenItem_ = -1;
    // The current screen's elements are copied from the live list, including edits that are not
    // yet saved.
    if (screenIndex == doc_.CurrentScreenIndex()) {
        source_ = doc_.List();
    } else {
        PlayList read;
        // A failed load or a malformed list leaves source_ empty, since it was cleared above, so
        // no programs are offered.
        if (LoadListFromFile(doc_.WorkingFile(screenIndex), read, nullptr) >= 0 &&
            IsWellFormed(read))
            source_ = std::move(read);
        FitWindowsToScreen(source_, *doc_.CurrentScreen());
    }
    // Choosing the first program cascades to its first window and item, depending on the level.
    if (CountPrograms(source_) > 0) chooseProgram(0);
    return true;
}

bool CopyFromScreenRules::chooseProgram(int ordinal) {
    if (ordinal < 0 || ordinal >= CountPrograms(source_)) return false;
    chosenProgram_ = ordinal;
    chosenWindow_ = -1;
    chosenItem_ = -1;
    if (level_ != LEVEL_PROGRAM) chooseWindow(0); // a well-formed program has a window
    return true;
}

bool CopyFromScreenRules::chooseWindow(int number) {
    // A window is only chosen when copying a window or a play item.
    if (level_ == LEVEL_PROGRAM || chosenProgram_ < 0) return false;
    const auto program = static_cast<std::size_t>(ProgramIndex(source_, chosenProgram_));
    if (number < 0 || static_cast<std::size_t>(number) >= WindowsOf(source_, program).size())
        return false;
    chosenWindow_ = number;
    chosenItem_ = level_ == LEVEL_ACTOR ? 0 : -1; // a well-formed window has a play item
    return true;
}

// Turns the chosen program ordinal and window number into an index in source_, or -1 when either
// is missing or the number is past the program's windows.
std::ptrdiff_t CopyFromScreenRules::windowIndex() const {
    if (chosenProgram_ < 0 || chosenWindow_ < 0) return -1;
    const auto program = static_cast<std::size_t>(ProgramIndex(source_, chosenProgram_));
    const std::vector<std::size_t> windows = WindowsOf(source_, program);
    const auto n = static_cast<std::size_t>(chosenWindow_);
    return n < windows.size() ? static_cast<std::ptrdiff_t>(windows[n]) : -1;
}

// A window's play items are the elements after it up to BlockEnd.
std::vector<std::string> CopyFromScreenRules::itemLabels() const {
    std::vector<std::string> labels;
    const std::ptrdiff_t window = windowIndex();
    if (level_ != LEVEL_ACTOR || window < 0) return labels;
    const std::size_t end = BlockEnd(source_, static_cast<std::size_t>(window));
    for (std::size_t i = static_cast<std::size_t>(window) + 1; i < end; ++i)
        labels.push_back(ElementLabel(source_[i]));
    return labels;
}

// The bound is rebuilt from the current window on each call rather than cached.
bool CopyFromScreenRules::chooseItem(int number) {
    if (level_ != LEVEL_ACTOR || number < 0 ||
        static_cast<std::size_t>(number) >= itemLabels().size())
        return false;
    chosenItem_ = number;
    return true;
}

// A play item's index is the window's index + 1 + item number; for example, a window at 7 with
// item 2 gives 10.
std::ptrdiff_t CopyFromScreenRules::sourceIndex() const {
    switch (level_) {
    case LEVEL_PROGRAM:
        return chosenProgram_ < 0 ? -1 : ProgramIndex(source_, chosenProgram_);
    case LEVEL_AREA:
        return windowIndex();
    default: {
        const std::ptrdiff_t window = windowIndex();
        return window < 0 || chosenItem_ < 0 ? -1 : window + 1 + chosenItem_;
    }
    }
}

std::vector<std::string> CopyFromScreenRules::windowLines() const {
    return chosenProgram_ >= 0 ? WindowListLines(source_, chosenProgram_)
                               : std::vector<std::string>{};
}

std::vector<WindowRect> CopyFromScreenRules::windowLayout() const {
    const std::ptrdiff_t program = ProgramIndex(source_, chosenProgram_);
    return program < 0 ? std::vector<WindowRect>{}
                       : WindowLayoutOf(source_, static_cast<std::size_t>(program));
}

// The selected element must be of the level being copied. On the current screen, the chosen source
// may not be the selected element itself, because that would replace it with itself.
bool CopyFromScreenRules::okEnabled() const {
    const tagPrgItem* selected = doc_.ElementAt(doc_.Selection());
    if (!selected || selected->level != level_) return false;
    const std::ptrdiff_t from = sourceIndex();
    if (from < 0) return false;
    return chosenScreen_ != doc_.CurrentScreenIndex() || from != doc_.Selection();
}

bool CopyFromScreenRules::accept(CPrgListDoc& doc) const {
    if (!okEnabled()) return false;
    const auto from = static_cast<std::size_t>(sourceIndex());
    // A play item is a single element; a program or window takes its whole block up to BlockEnd.
    const std::size_t end = level_ == LEVEL_ACTOR ? from + 1 : BlockEnd(source_, from);
    // The copies own copies of their content blocks.
    const PlayList block(source_.begin() + static_cast<std::ptrdiff_t>(from),
                         source_.begin() + static_cast<std::ptrdiff_t>(end));
    return level_ == LEVEL_PROGRAM ? doc.ReplaceProgramWithList(block)
                                   : doc.ReplaceElementWithBlock(block);
}

// For example, height 32 and 3 rows gives a row height of 10, tops 0, 10 and 20, and bottoms 10,
// 20 and 32. When the count exceeds the height, the row height is clamped to 1 and the trailing
// rows have zero height at H.
std::vector<WindowRect> RowLayout(int width, int height, int count) {
    std::vector<WindowRect> rects;
    if (count < 1) return rects;
    const int row = std::max(height / count, 1);
    for (int k = 0; k < count; ++k) {
        const int top = std::min(k * row, height);
        const int bottom = k == count - 1 ? height : std::min(top + row, height);
        rects.push_back({0, top, width, bottom});
    }
    return rects;
}

// Without a current screen, width and height stay 0. current_ stays empty unless a program is
// selected, which disables every setter that needs it.
WindowLayoutRules::WindowLayoutRules(const CPrgListDoc& doc) {
    if (const tagScreenInfo* s = doc.CurrentScreen()) {
        width_ = s->WIDTH;
        height_ = s->HEIGHT;
    }
    const tagPrgItem* selected = doc.ElementAt(doc.Selection());
    if (selected && selected->level == LEVEL_PROGRAM)
        current_ = WindowLayoutOf(doc.List(), static_cast<std::size_t>(doc.Selection()));
    // The count starts at the program's own count, so "Keep" is offered at first.
    count_ = currentCount();
}

bool WindowLayoutRules::setCount(int count) {
    if (current_.empty() || count < 1 || count > kMaxWindowsPerProgram) return false;
    count_ = count;
    // Only a count that differs from the program's own forces "Keep" into "Columns"; going back to
    // the program's count does not restore "Keep".
    if (!keepOffered() && arrangement_ == Arrangement::Keep) arrangement_ = Arrangement::Columns;
    return true;
}

bool WindowLayoutRules::setArrangement(Arrangement arrangement) {
    if (arrangement == Arrangement::Keep && !keepOffered()) return false;
    arrangement_ = arrangement;
    return true;
}

// Rows leaves the switch and falls through to RowLayout below.
std::vector<WindowRect> WindowLayoutRules::layout() const {
    switch (arrangement_) {
    case Arrangement::Keep:
        return current_;
    case Arrangement::Columns:
        return AutoLayout(width_, height_, count_);
    case Arrangement::Rows:
        break;
    }
    return RowLayout(width_, height_, count_);
}

std::vector<std::string> WindowLayoutRules::windowLines() const {
    std::vector<std::string> lines;
    const std::vector<WindowRect> rects = layout();
    for (std::size_t k = 0; k < rects.size(); ++k)
        lines.push_back(WindowListLine(static_cast<int>(k + 1), rects[k]));
    return lines;
}

// "Keep" always reproduces current_, so OK is possible only with Columns or Rows and a layout that
// differs from the current one.
bool WindowLayoutRules::okEnabled() const {
    return !current_.empty() && layout() != current_;
}

bool WindowLayoutRules::accept(CPrgListDoc& doc) const {
    if (!okEnabled()) return false;
    const std::vector<WindowRect> rects = layout();
    return doc.SetWindowCount(count_, &rects);
}

// Kinds are grouped onto four buttons: text kinds, counter and clock kinds, temperature, and the
// file-based kinds.
std::optional<KindButton> PressedKindButton(std::uint16_t actType) {
    switch (actType) {
    case ACT_TEXT:
    case ACT_RICHTEXT:
        return KindButton::Text;
    case ACT_CLOCK:
    case ACT_TIMECOUNTER:
    case ACT_WORKCOUNTER:
        return KindButton::Clock;
    case ACT_TEMPERATURE:
        return KindButton::Temperature;
    case ACT_IMAGE:
    case ACT_TEXTFILE:
    case ACT_OFFICE:
    case ACT_MOVIE:
    case ACT_GIF:
        return KindButton::File;
    default:
        return std::nullopt;
    }
}

// Without settings, the fallback of 1 applies, which gives ACT_RICHTEXT. The final return handles
// values outside the enum.
ActType KindForButton(KindButton button, const IniStore* settings) {
    switch (button) {
    case KindButton::Text: {
        const int mode = settings ? settings->Get(setting::kDefaultTextMode)
                                  : setting::kDefaultTextMode.fallback;
        return mode != 0 ? ACT_RICHTEXT : ACT_TEXT;
    }
    case KindButton::Clock:
        return ACT_CLOCK;
    case KindButton::Temperature:
        return ACT_TEMPERATURE;
    case KindButton::File:
        return ACT_IMAGE;
    }
    return ACT_IMAGE;
}

// An empty colour name is shown as "Full color". For example, a 128 x 32 screen gives "128 x 32 (w
// x h)", the type name and the colour name on three lines.
std::string ScreenInfoText(const tagScreenInfo& s) {
    std::string color(ColorTypeName(s.COLOR));
    if (color.empty()) color = "Full color";
    return std::to_string(s.WIDTH) + " x " + std::to_string(s.HEIGHT) + " (w x h)\n" +
           "Kestrel-E\n" + color;
}

// Returns nullopt when PeekScreen cannot read the file's screen.
std::optional<std::string> PlaybillFileInfoText(const std::string& path) {
    tagScreenInfo s{};
    if (!PeekScreen(path, s)) return std::nullopt;
    return ScreenInfoText(s);
}

// An unreadable file leaves the file information empty. There is one row per screen, and the first
// row is chosen, so OK starts enabled whenever a screen exists.
ImportToScreensRules::ImportToScreensRules(const CPrgListDoc& doc, std::string path)
    : doc_(doc), path_(std::move(path)) {
    fileInfo_ = PlaybillFileInfoText(path_).value_or(std::string());
    for (int i = 0; i < doc.ScreenCount(); ++i)
        rows_.push_back(ScreenLabel(doc.Screens().Screen(i)));
    chosen_.assign(rows_.size(), false);
    if (!chosen_.empty()) chosen_[0] = true;
}

bool ImportToScreensRules::setChosen(int row, bool chosen) {
    if (row < 0 || row >= static_cast<int>(chosen_.size())) return false;
    chosen_[static_cast<std::size_t>(row)] = chosen;
    return true;
}

void ImportToScreensRules::selectAll() {
    chosen_.assign(chosen_.size(), true);
}
void ImportToScreensRules::unselectAll() {
    chosen_.assign(chosen_.size(), false);
}

bool ImportToScreensRules::okEnabled() const {
    return std::find(chosen_.begin(), chosen_.end(), true) != chosen_.end();
}

// The row is checked against the document's screen count at the time of the call.
std::string ImportToScreensRules::rowInfo(int row) const {
    if (row < 0 || row >= doc_.ScreenCount()) return {};
    return ScreenInfoText(doc_.Screens().Screen(row));
}

// Screen indexes are passed in ascending row order.
ImportToScreensResult ImportToScreensRules::accept(CPrgListDoc& doc) const {
    std::vector<int> screens;
    for (std::size_t i = 0; i < chosen_.size(); ++i)
        if (chosen_[i]) screens.push_back(static_cast<int>(i));
    return doc.ImportToScreens(path_, screens);
}

} // namespace lumivo
