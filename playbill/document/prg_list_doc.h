#pragma once
// The playbill document: the screen table, the current screen, its play list, the selection and
// its playing schedule, with the file commands and the structural edits of the tree editor.
// Every structural change keeps the list well formed (each program has a window, each window an
// item), renumbers it and keeps the schedule's program columns in step with the programs.
//
// Operations refuse bad input (an index outside the list, a command whose condition does not
// hold, a file of another screen or with a broken structure) by returning false, 0 or -1 and
// leaving the document as it was; LastRefusal() then says why.
#include "base/messages.h"
#include "base/texts.h"
#include "controller/schedule/play_schedule.h"
#include "playbill/document/document_hooks.h"
#include "playbill/document/document_settings.h"
#include "playbill/document/list_structure.h"
#include "playbill/prg_item.h"
#include "screens/screen_data.h"

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace lumivo {

// The English texts of the document's messages; what it shows is the language's text of the same
// number. The one shown when a playbill or program file was made for another screen:
inline const char* const kMsgGeometryDiffers = builtinCText(text::kImportGeometryDiffers);
inline const char* const kMsgFailed = builtinCText(text::kFailed);
inline const char* const kMsgSaveFailed = builtinCText(text::kSaveDocumentFailed);
inline const char* const kMsgBrokenPlaybill = builtinCText(text::kPlaybillDamaged);

struct DocumentServices {
    std::filesystem::path dataFolder; // the screen file and the work folder
    IniStore* settings = nullptr;     // section "CUSTOM"; null reads every default
    DocumentObserver* observer = nullptr;
    PreviewControl* preview = nullptr;
    FontLibrarySelector* fonts = nullptr;
    MessageSink* messages = nullptr;
};

// The editor's command state, recomputed whenever the selection or the structure changes.
struct CommandState {
    bool canAddProgram = false;
    bool canAddWindow = false;
    bool canAddItem = false;
    bool canDelete = false;
    bool canMoveUp = false;
    bool canMoveDown = false;
    friend bool operator==(const CommandState&, const CommandState&) = default;
};

inline constexpr int kMaxWindowsPerProgram = 10;

// The structural commands of the "Edit" menu.
enum class EditCommand {
    AddSameLevel,
    AddProgram,
    AddWindow,
    AddItem,
    Delete,
    MoveUp,
    MoveDown,
};

// Whether an added element becomes the selection (and a deletion is announced to the views as a
// selection change), or the selection stays on the element it was on.
enum class Selecting { Select, Keep };
// Whether a deleted element's content blocks are released.
enum class ContentRelease { Release, Keep };
enum class MoveDirection { Up, Down };

struct ImportToScreensResult {
    bool accepted = false;      // false: nothing was written (geometry differs, bad input)
    bool currentChosen = false; // the document imports into the current screen as well
    std::vector<int> written;   // screens whose working file was written
    std::vector<int> skipped;   // screens whose write failed
};

class CPrgListDoc {
public:
    // Reads the screen table from the data folder's screen file (no default screen is made);
    // startScreen is clamped to 0 when outside the table. The list stays empty until
    // OnNewDocument, OnOpenDocument or SwitchScreen.
    explicit CPrgListDoc(DocumentServices services, int startScreen = 0);
    CPrgListDoc(const CPrgListDoc&) = delete;
    CPrgListDoc& operator=(const CPrgListDoc&) = delete;

    // State.
    const std::string& Path() const { return path_; }
    bool IsModified() const { return modified_; }
    void SetModified(bool modified = true) { modified_ = modified; }
    std::uint16_t FileVersion() const { return version_; }
    int Selection() const { return selection_; }
    int CurrentScreenIndex() const { return current_; }
    int PreviewSlot() const { return previewSlot_; }
    const CScreenConfig& Screens() const { return screens_; }
    const PlayList& List() const { return list_; }
    // Attribute edits of the property panes: `change(tagPrgItem&)` is applied to the element at
    // `index` and the document is marked modified; false (nothing applied) when there is no such
    // element. The change keeps the element's level; structure goes through the edits below.
    template <class Change> bool modifyElement(int index, Change&& change);
    // The same for every element in turn.
    template <class Change> void modifyElements(Change&& change);
    const PlaySchedule& Schedule() const { return schedule_; }
    PlaySchedule& Schedule() { return schedule_; }
    const CommandState& Commands() const { return commands_; }
    const std::string& LastRefusal() const { return refusal_; }

    // Lookups used by the views.
    const tagScreenInfo* CurrentScreen() const;
    const tagCommInfo* CurrentComm() const;
    int ScreenCount() const { return screens_.Count(); }
    const tagPrgItem* ElementAt(int index) const;
    std::string WorkingFile(int screenIndex) const;

    // Life cycle and files.
    bool OnNewDocument();
    bool OnOpenDocument(const std::string& path);
    bool OnSaveDocument(const std::string& path);
    bool SaveWorking();
    int SwitchScreen(int index);
    int ApplyScreenTable(const CScreenConfig& newTable);
    bool ExportPlaybill(const std::string& path);
    // Imports a playbill file into the current screen (the file must have its TYPE, WIDTH and
    // HEIGHT); the schedule beside the file comes along.
    bool ImportPlaybill(const std::string& path);
    bool SaveProgramFile(const std::string& path);
    bool LoadProgramFile(const std::string& path);

    // Selection and the editing lock.
    bool Select(int index);
    void SetEditorShown(bool shown) { editorShown_ = shown; }
    bool EditingLocked() const;
    // Runs a menu command on the selection when the lock and the command state allow it.
    bool RunCommand(EditCommand command);

    // Structural edits.
    int AddElement(PrgLevel level, int reference, Selecting selecting);
    bool DeleteElement(int index, ContentRelease release, Selecting selecting);
    bool MoveElement(MoveDirection direction);
    int AddMediaItems(const std::vector<std::string>& paths);
    bool SetWindowCount(int count, const std::vector<WindowRect>* layout);
    bool CopyProgramFrom(int sourceOrdinal, bool withData);
    bool ReplaceProgramWithList(const PlayList& loaded);
    // Puts a copy of `block` in place of the selected window (with its play items) or play
    // item: a window block is one window and its play items, an item block one play item.
    // The copy is selected; refused when the block is not of the selected element's kind.
    bool ReplaceElementWithBlock(const PlayList& block);
    // ACT_IMAGE needs the chosen media file; ACT_CLOCK, ACT_TEXT, ACT_RICHTEXT and
    // ACT_TEMPERATURE need none; other kinds are refused.
    bool ChangeItemKind(ActType kind, const std::string& mediaPath = {});
    ImportToScreensResult ImportToScreens(const std::string& path,
                                          const std::vector<int>& screenIndexes);
    // Selects the n-th window (0 = first) of the selected program or of the program of the
    // selected window; returns its index or -1.
    int SelectNthWindow(int n);

    // The values of section "CUSTOM" new elements take.
    NewElementSettings ElementSettings() const;

private:
    tagPrgItem* SelectedPlayItem(std::uint16_t kind);
    bool refuse(std::string why);
    void notifyStructure();
    void recomputeCommands();
    void prepareScreen();
    void afterListReplaced();
    bool readDocument(const std::string& path);
    bool writeDocument(const std::string& path);
    bool writeListTo(const std::string& path, const PlayList& list, const tagScreenInfo& screen,
                     int programOrdinal);
    bool screenMatches(const tagScreenInfo& fileScreen, const tagScreenInfo& screen) const;
    // Reads a playbill made for a screen like `screen` into `out`, showing and recording why
    // not; the document itself is left as it is.
    bool readCompatible(const std::string& path, const tagScreenInfo& screen, PlayList& out);
    void alignScheduleColumns();
    void setPath(const std::string& path);
    // Shows text `textId` in the language in use, titled "Error"; returns the text shown.
    std::string showError(int textId, MessageIcon icon = MessageIcon::Error);
    int settingInt(const IntSetting& s) const;
    void removeBlock(std::size_t index, ContentRelease release);

    DocumentServices services_;
    std::string path_;
    bool modified_ = false;
    std::uint16_t version_ = 100;
    int selection_ = -1;
    int current_ = 0;
    int previewSlot_ = 0;
    CScreenConfig screens_;
    PlayList list_;
    PlaySchedule schedule_;
    CommandState commands_;
    bool editorShown_ = true;
    bool unreadable_ = false; // the document's file could not be read
    std::string refusal_;
};

template <class Change> bool CPrgListDoc::modifyElement(int index, Change&& change) {
    refusal_.clear();
    if (index < 0 || index >= static_cast<int>(list_.size()))
        return refuse("no element " + std::to_string(index));
    change(list_[static_cast<std::size_t>(index)]);
    modified_ = true;
    return true;
}

template <class Change> void CPrgListDoc::modifyElements(Change&& change) {
    for (tagPrgItem& e : list_)
        change(e);
    modified_ = true;
}

} // namespace lumivo
