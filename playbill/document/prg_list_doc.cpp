// The document's state, life cycle and file commands.
#include "playbill/document/prg_list_doc.h"

#include "base/data_paths.h"
#include "base/file_access.h"
#include "playbill/playbill_file.h"

#include <system_error>

namespace lumivo {

namespace fs = std::filesystem;

// Builds the screen table from the data folder's screen file. A start screen that is negative or
// not below the table's count becomes 0. With an empty table, 0 is not below a count of 0, so
// CurrentScreen then returns null and OnNewDocument leaves the list empty.
CPrgListDoc::CPrgListDoc(DocumentServices services, int startScreen)
    : services_(std::move(services)) {
    screens_.Load(DataPaths{services_.dataFolder}.screenTable().string(), false);
    current_ = startScreen >= 0 && startScreen < screens_.Count() ? startScreen : 0;
}

// Records why an operation was refused and returns false, so callers can write `return
// refuse(...)`. SwitchScreen, which returns an index, calls it and then returns -1 itself.
bool CPrgListDoc::refuse(std::string why) {
    refusal_ = std::move(why);
    return false;
}

// The text is looked up even when no message sink is set. Because it is returned, readCompatible
// and ImportPlaybill can show the text and record it as the refusal in one step.
std::string CPrgListDoc::showError(int textId, MessageIcon icon) {
    std::string shown = LocalText(textId);
    if (services_.messages) services_.messages->showMessage(shown, LocalText(text::kError), icon);
    return shown;
}

// Without a settings store, each setting reads as its own fallback value.
int CPrgListDoc::settingInt(const IntSetting& s) const {
    return services_.settings ? services_.settings->Get(s) : s.fallback;
}

NewElementSettings CPrgListDoc::ElementSettings() const {
    NewElementSettings s;
    s.defaultTextMode = settingInt(setting::kDefaultTextMode);
    s.defaultTextSize = settingInt(setting::kDefaultTextSize);
    s.defaultEffect = static_cast<std::uint16_t>(settingInt(setting::kDefaultEffect));
    return s;
}

// Only the upper bound is checked. current_ never goes below 0, because the constructor,
// SwitchScreen and ApplyScreenTable store only 0 or a table index.
const tagScreenInfo* CPrgListDoc::CurrentScreen() const {
    return current_ < screens_.Count() ? &screens_.Screen(current_) : nullptr;
}

// Guarded the same way as CurrentScreen, so prepareScreen may dereference it once CurrentScreen is
// non-null.
const tagCommInfo* CPrgListDoc::CurrentComm() const {
    return current_ < screens_.Count() ? &screens_.Comm(current_) : nullptr;
}

const tagPrgItem* CPrgListDoc::ElementAt(int index) const {
    return lumivo::ElementAt(list_, index);
}

tagPrgItem* CPrgListDoc::SelectedPlayItem(std::uint16_t kind) {
    return lumivo::SelectedPlayItem(list_, selection_, kind);
}

// An index outside the table gives an empty string. SwitchScreen and ApplyScreenTable test for
// that before touching the file system.
std::string CPrgListDoc::WorkingFile(int screenIndex) const {
    if (screenIndex < 0 || screenIndex >= screens_.Count()) return {};
    return WorkingFilePath(screens_.Screen(screenIndex), services_.dataFolder);
}

// The observer is told on every call, even when the path does not change.
void CPrgListDoc::setPath(const std::string& path) {
    path_ = path;
    if (services_.observer) services_.observer->TitleChanged(path_);
}

void CPrgListDoc::prepareScreen() {
    const tagScreenInfo* screen = CurrentScreen();
    if (!screen) return;
    if (services_.preview) services_.preview->PrepareScreen(previewSlot_, *screen, *CurrentComm());
    if (services_.fonts) services_.fonts->SelectFontLibrary(screen->FONTLIB);
}

// Only TYPE, WIDTH and HEIGHT decide compatibility; NUMBER and the screen's other fields may
// differ.
bool CPrgListDoc::screenMatches(const tagScreenInfo& file, const tagScreenInfo& screen) const {
    return file.TYPE == screen.TYPE && file.WIDTH == screen.WIDTH && file.HEIGHT == screen.HEIGHT;
}

// The schedule's program columns follow the programs: a schedule read from a file made for
// another number of programs gets columns added (not playing) or removed at its end.
void CPrgListDoc::alignScheduleColumns() {
    const int programs = CountPrograms(list_);
    if (schedule_.entryCount() == 0) {
        schedule_.SetProgramCount(programs);
        return;
    }
    // For example, a schedule with 3 columns and a list with 5 programs gets columns 3 and 4
    // appended as not playing. With 5 columns and 3 programs, columns 4 and 3 are deleted.
    while (schedule_.programCount() < programs)
        schedule_.InsertProgramColumn(schedule_.programCount(), false);
    while (schedule_.programCount() > programs)
        schedule_.DeleteProgramColumn(schedule_.programCount() - 1);
}

// Every caller passes -1 for programOrdinal except SaveProgramFile, which passes the ordinal of
// the selected program.
bool CPrgListDoc::writeListTo(const std::string& path, const PlayList& list,
                              const tagScreenInfo& screen, int programOrdinal) {
    if (path.empty()) return refuse("no file name");
    if (!IsKestrelType(screen.TYPE)) return refuse("the screen's TYPE is not 6 or 7");
    std::string bytes;
    WritePlaybill(bytes, list, screen, programOrdinal, path);
    if (!writeSharedFile(path, bytes)) return refuse("cannot write " + path);
    return true;
}

// Renumbering comes first so the schedule is aligned against the renumbered list. A selection past
// the end is dropped and then set to 0: selection 7 in a 5-element list becomes -1, then 0.
// Commands are recomputed before the observers are told, so the views read the new state.
void CPrgListDoc::afterListReplaced() {
    Renumber(list_);
    alignScheduleColumns();
    if (selection_ >= static_cast<int>(list_.size())) selection_ = -1;
    // The rebuilt tree selects the remembered element, else the first one.
    if (selection_ < 0 && !list_.empty()) selection_ = 0;
    recomputeCommands();
    if (services_.observer) {
        services_.observer->DocumentReplaced();
        services_.observer->StructureChanged();
        services_.observer->SelectionChanged(selection_);
    }
}

// The observer is told before anything is cleared. The version goes back to 100. Without a screen,
// the list and the path both stay empty, yet the call still returns true.
bool CPrgListDoc::OnNewDocument() {
    refusal_.clear();
    if (services_.observer) services_.observer->DocumentReplacing();
    schedule_.ClearSchedule();
    selection_ = -1;
    list_.clear();
    modified_ = false;
    unreadable_ = false;
    version_ = 100;
    const tagScreenInfo* screen = CurrentScreen();
    if (screen) {
        prepareScreen();
        list_ = NewPlayList(screen, ElementSettings());
    }
    afterListReplaced();
    setPath(screen ? WorkingFile(current_) : std::string());
    return true;
}

// The file is read into a local list, so a read or structure failure leaves list_ empty (the
// caller has already cleared it). Fitting the windows to the screen marks the document modified,
// so the corrected list is written back later. The schedule is loaded only once the list has been
// accepted.
bool CPrgListDoc::readDocument(const std::string& path) {
    if (!CurrentScreen()) return refuse("no screen is defined");
    PlayList read;
    PlaybillReadInfo info;
    if (LoadListFromFile(path, read, nullptr, &info) < 0) return refuse("cannot read " + path);
    if (!IsWellFormed(read)) return refuse(LocalText(text::kPlaybillDamaged));
    version_ = info.version;
    list_ = std::move(read);
    if (FitWindowsToScreen(list_, *CurrentScreen())) modified_ = true;
    schedule_.LoadSchedule(SchedulePath(path));
    return true;
}

// The path is set before reading, so a failed open still gives the document that path and title.
bool CPrgListDoc::OnOpenDocument(const std::string& path) {
    refusal_.clear();
    if (services_.observer) services_.observer->DocumentReplacing();
    schedule_.ClearSchedule();
    list_.clear();
    selection_ = -1;
    modified_ = false;
    setPath(path);
    const bool ok = readDocument(path);
    // The schedule beside a file that could not be read was not read either: leave it alone.
    unreadable_ = !ok;
    afterListReplaced();
    // The preview and font library are prepared only when a list was actually read.
    if (!list_.empty()) prepareScreen();
    return ok;
}

// The schedule is saved beside the file only after the list itself was written.
bool CPrgListDoc::writeDocument(const std::string& path) {
    const tagScreenInfo* screen = CurrentScreen();
    if (!screen) return refuse("no screen is defined");
    if (!writeListTo(path, list_, *screen, -1)) return false;
    schedule_.SaveSchedule(SchedulePath(path));
    return true;
}

// The path changes even when the save fails. A successful write clears unreadable_, because the
// file now holds this list and saving its schedule is allowed again.
bool CPrgListDoc::OnSaveDocument(const std::string& path) {
    refusal_.clear();
    setPath(path);
    if (!writeDocument(path)) {
        showError(text::kSaveDocumentFailed);
        return false;
    }
    modified_ = false;
    unreadable_ = false;
    return true;
}

// With no screen this does nothing and reports success. The list is written only when modified,
// but the schedule is saved beside path_ whenever the path is set and its file was read.
bool CPrgListDoc::SaveWorking() {
    refusal_.clear();
    if (!CurrentScreen()) return true;
    if (modified_) {
        if (!writeListTo(WorkingFile(current_), list_, *CurrentScreen(), -1)) {
            showError(text::kSaveDocumentFailed);
            return false;
        }
    }
    if (!path_.empty() && !unreadable_) schedule_.SaveSchedule(SchedulePath(path_));
    modified_ = false;
    return true;
}

// The old screen's list is saved first. A write failure is only shown and does not stop the
// switch. The selection is stored as the old screen's run word, to be restored on return.
int CPrgListDoc::SwitchScreen(int index) {
    refusal_.clear();
    if (current_ >= 0 && current_ < screens_.Count()) {
        if (modified_ && !writeListTo(WorkingFile(current_), list_, screens_.Screen(current_), -1))
            showError(text::kSaveDocumentFailed);
        if (!path_.empty() && !unreadable_) schedule_.SaveSchedule(SchedulePath(path_));
        screens_.SetRunWord(current_, selection_);
        modified_ = false;
    }
    // A bad index is refused after the old screen was already saved; current_ stays unchanged. The
    // message counts screens from 1.
    if (index < 0 || index >= screens_.Count()) {
        refuse("no screen " + std::to_string(index + 1) + " in the screen table");
        return -1;
    }
    current_ = index;
    if (services_.fonts) services_.fonts->SelectFontLibrary(screens_.Screen(index).FONTLIB);
    previewSlot_ = 0;
    const std::string file = WorkingFile(index);
    std::error_code ec;
    if (!file.empty() && fs::exists(file, ec)) {
        const int remembered = screens_.RunWord(index);
        OnOpenDocument(file);
        // The remembered selection is used only when it still lies inside the reopened list.
        // Otherwise the selection set by afterListReplaced stays.
        if (remembered >= 0 && remembered < static_cast<int>(list_.size())) Select(remembered);
    } else {
        OnNewDocument();
    }
    if (services_.observer) services_.observer->ViewsUpdated();
    return index;
}

// Old screens are matched to the new table by TYPE and NUMBER, taking the first match. The list in
// memory is not reloaded, so the caller has to call SwitchScreen on the returned index. If the
// current screen was dropped, the index is 0 and the path is empty.
int CPrgListDoc::ApplyScreenTable(const CScreenConfig& newTable) {
    refusal_.clear();
    // The current list goes to its own working file now: afterwards the current index names a
    // screen of the new table, which may be another one.
    SaveWorking();
    int newCurrent = 0;
    bool currentKept = false;
    for (int i = 0; i < screens_.Count(); ++i) {
        const tagScreenInfo& old = screens_.Screen(i);
        int match = -1;
        for (int j = 0; j < newTable.Count() && match < 0; ++j)
            if (newTable.Screen(j).TYPE == old.TYPE && newTable.Screen(j).NUMBER == old.NUMBER)
                match = j;
        const std::string file = WorkingFile(i);
        std::error_code ec;
        if (match < 0) {
            // The screen is gone: so are its working playbill and the schedule beside it.
            if (!file.empty()) {
                fs::remove(file, ec);
                fs::remove(SchedulePath(file), ec);
            }
            continue;
        }
        const tagScreenInfo& now = newTable.Screen(match);
        // A kept screen whose geometry changed has its working file refitted. It is rewritten only
        // when fitting changed something. A load failure leaves the file as it was, and write
        // failures are not reported.
        if (!SameGeometry(old, now) && !file.empty() && fs::exists(file, ec)) {
            PlayList other;
            if (LoadListFromFile(file, other, nullptr) >= 0 && FitWindowsToScreen(other, now))
                writeListTo(file, other, now, -1);
        }
        if (i == current_) {
            newCurrent = match;
            currentKept = true;
        }
    }
    screens_.CopyFrom(newTable, false);
    // The run words are reset for all kMaxScreens slots, not only for the screens in the new
    // table.
    for (int i = 0; i < kMaxScreens; ++i)
        screens_.SetRunWord(i, 0);
    screens_.Save(DataPaths{services_.dataFolder}.screenTable().string());
    current_ = newCurrent;
    // The list in memory belongs to the old current screen; it is reopened by SwitchScreen.
    modified_ = false;
    setPath(currentKept ? WorkingFile(current_) : std::string());
    return newCurrent;
}

bool CPrgListDoc::ExportPlaybill(const std::string& path) {
    refusal_.clear();
    const tagScreenInfo* screen = CurrentScreen();
    if (!screen) return refuse("no screen is defined");
    if (path.empty()) return refuse("no file name");
    // An empty document is one whose working file could not be read; keep that file.
    if (list_.empty()) return refuse("the playbill is empty");
    // Saving to the working file first also makes it the document's path. The export then writes a
    // second copy, with its own schedule, beside `path`.
    if (!OnSaveDocument(WorkingFile(current_))) return false;
    if (!writeListTo(path, list_, *screen, -1)) return false;
    schedule_.SaveSchedule(SchedulePath(path));
    return true;
}

bool CPrgListDoc::readCompatible(const std::string& path, const tagScreenInfo& screen,
                                 PlayList& out) {
    tagScreenInfo fileScreen{};
    // Only the file's screen header is read first, so a file made for another screen is refused
    // before the list is loaded. A file that loads with no elements counts as unreadable.
    if (!PeekScreen(path, fileScreen)) {
        showError(text::kFailed);
        return refuse("cannot read " + path);
    }
    if (!screenMatches(fileScreen, screen)) return refuse(showError(text::kImportGeometryDiffers));
    if (LoadListFromFile(path, out, nullptr) < 0 || out.empty()) {
        showError(text::kFailed);
        return refuse("cannot read " + path);
    }
    return true;
}

bool CPrgListDoc::ImportPlaybill(const std::string& path) {
    refusal_.clear();
    const tagScreenInfo* screen = CurrentScreen();
    if (!screen) return refuse("no screen is defined");
    // Read it aside first, so that a damaged file leaves the document as it was.
    PlayList read;
    if (!readCompatible(path, *screen, read)) return false;
    if (!IsWellFormed(read)) return refuse(showError(text::kPlaybillDamaged));
    modified_ = false;
    // The file is read a second time, now into the document. Saving it to the working file then
    // moves the path there and puts the imported schedule beside the working file.
    if (!OnOpenDocument(path)) return false;
    return OnSaveDocument(WorkingFile(current_));
}

bool CPrgListDoc::SaveProgramFile(const std::string& path) {
    refusal_.clear();
    const tagScreenInfo* screen = CurrentScreen();
    const tagPrgItem* selected = ElementAt(selection_);
    // Both program-file commands need a program-level element selected; a window or item selection
    // is refused.
    if (!screen || !selected || selected->level != LEVEL_PROGRAM)
        return refuse("no program is selected");
    if (!writeListTo(path, list_, *screen, ProgramOrdinalOf(list_, selection_))) {
        showError(text::kFailed);
        return false;
    }
    return true;
}

bool CPrgListDoc::LoadProgramFile(const std::string& path) {
    refusal_.clear();
    const tagScreenInfo* screen = CurrentScreen();
    const tagPrgItem* selected = ElementAt(selection_);
    if (!screen || !selected || selected->level != LEVEL_PROGRAM)
        return refuse("no program is selected");
    PlayList loaded;
    if (!readCompatible(path, *screen, loaded)) return false;
    // readCompatible has already checked the screen. The structural replacement and its
    // renumbering are left to ReplaceProgramWithList, whose failure is reported only with the
    // generic failure text.
    if (!ReplaceProgramWithList(loaded)) {
        showError(text::kFailed);
        return false;
    }
    return true;
}

} // namespace lumivo
