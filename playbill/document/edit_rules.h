#pragma once
// The rules of the tree editor's dialogs, without windows: "New program", "Copy from program",
// the built-in "Import playbill" chooser's file information and "Import to multiple screens".
#include "playbill/document/prg_list_doc.h"

#include <optional>
#include <string>
#include <vector>

namespace lumivo {

// "[%d] (%4d, %4d, %4d, %4d) w=%d, h=%d": number from 1, left, top, right, bottom, width, height.
std::string WindowListLine(int number, const WindowRect& rect);
std::vector<std::string> WindowListLines(const PlayList& list, int programOrdinal);
// Labels of every program, in order.
std::vector<std::string> ProgramLabels(const PlayList& list);

// "New program": a new program after the selected one, with the windows of another program or
// with a number of automatically laid out windows.
class NewProgramRules {
public:
    enum class Choice { CopyWindows, NewWindows };
    explicit NewProgramRules(const CPrgListDoc& doc);

    Choice choice() const { return choice_; }
    // Switching to "New window" sets the count to 2; back to copying, to the chosen program's.
    void setChoice(Choice choice);
    int chosenProgram() const { return chosen_; } // -1 when there is none
    bool chooseProgram(int ordinal);
    int windowCount() const { return count_; }
    bool setWindowCount(int count); // 1 to 10
    std::vector<std::string> windowLines() const;

    // OK: adds the program and gives it its windows; false when the document refused.
    bool accept(CPrgListDoc& doc) const;

private:
    const PlayList& list_;
    Choice choice_ = Choice::CopyWindows;
    int chosen_ = -1;
    int count_ = 1;
};

// "Copy from program": another program's window layout, or the whole program, into the
// selected program. The choice is remembered in "Program Clone Type".
class CopyFromProgramRules {
public:
    CopyFromProgramRules(const CPrgListDoc& doc, const IniStore* settings);

    int selectedProgram() const { return selected_; }
    int chosenProgram() const { return chosen_; }
    bool chooseProgram(int ordinal);
    bool withData() const { return withData_; }
    void setWithData(bool withData) { withData_ = withData; }
    bool okEnabled() const { return chosen_ >= 0 && chosen_ != selected_; }
    std::vector<std::string> windowLines() const;

    // OK: stores a changed choice, then copies.
    bool accept(CPrgListDoc& doc, IniStore* settings) const;

private:
    const PlayList& list_;
    int selected_ = -1;
    int chosen_ = -1;
    bool withData_ = false;
    bool storedWithData_ = false;
};

// "Copy from screen": an element taken from the working playbill of another screen of the same
// family, in place of the selected element of the same level: a whole program (windows, play
// items, its own attributes) as "Copy layout and data" does within one playbill, one window
// with its play items, or one play item. The source's windows are fitted to the current
// screen. The current screen is offered too; its elements come from the document.
class CopyFromScreenRules {
public:
    explicit CopyFromScreenRules(const CPrgListDoc& doc);

    // What is copied: the level of the selected element (LEVEL_PROGRAM when none is).
    PrgLevel level() const { return level_; }

    // The screens offered (indexes into the screen table) and their labels.
    const std::vector<int>& screens() const { return screens_; }
    const std::vector<std::string>& screenLabels() const { return labels_; }
    int chosenScreen() const { return chosenScreen_; } // a screen table index, -1 for none
    // Reads that screen's programs; a missing or unreadable working file offers none.
    bool chooseScreen(int screenIndex);
    std::vector<std::string> programLabels() const { return ProgramLabels(source_); }
    int chosenProgram() const { return chosenProgram_; }
    bool chooseProgram(int ordinal);
    std::vector<std::string> windowLines() const;
    std::vector<WindowRect> windowLayout() const;
    // Copying a window or a play item: the window of the chosen program (0 = its first; the
    // first is chosen with each program), -1 when copying a program.
    int chosenWindow() const { return chosenWindow_; }
    bool chooseWindow(int number);
    // Copying a play item: the labels of the chosen window's items and the chosen one.
    std::vector<std::string> itemLabels() const;
    int chosenItem() const { return chosenItem_; }
    bool chooseItem(int number);
    // An element of the selected element's level is chosen, and it is not the selected
    // element itself.
    bool okEnabled() const;

    bool accept(CPrgListDoc& doc) const;

private:
    // Index in source_ of the chosen element of level_, -1 for none.
    std::ptrdiff_t sourceIndex() const;
    std::ptrdiff_t windowIndex() const;

    const CPrgListDoc& doc_;
    PrgLevel level_ = LEVEL_PROGRAM;
    std::vector<int> screens_;
    std::vector<std::string> labels_;
    int chosenScreen_ = -1;
    PlayList source_;
    int chosenProgram_ = -1;
    int chosenWindow_ = -1;
    int chosenItem_ = -1;
};

// "Window layout" of the program pane: the selected program's window count and how its windows
// are placed: as they are (only while the count stays), in columns (the automatic layout) or in
// rows of equal height, the last one ending at the screen's bottom edge.
class WindowLayoutRules {
public:
    enum class Arrangement { Keep, Columns, Rows };
    explicit WindowLayoutRules(const CPrgListDoc& doc);

    int currentCount() const { return static_cast<int>(current_.size()); }
    int count() const { return count_; }
    // 1 to 10; another count than the program's own cannot keep the windows as they are, and
    // "Keep" then turns into "Columns".
    bool setCount(int count);
    Arrangement arrangement() const { return arrangement_; }
    bool setArrangement(Arrangement arrangement);
    bool keepOffered() const { return count_ == currentCount(); }
    std::vector<WindowRect> layout() const;
    std::vector<std::string> windowLines() const;
    // A program is selected and OK would change its windows.
    bool okEnabled() const;
    bool accept(CPrgListDoc& doc) const;

private:
    int width_ = 0;
    int height_ = 0;
    std::vector<WindowRect> current_;
    int count_ = 0;
    Arrangement arrangement_ = Arrangement::Keep;
};

// Rows of equal height (H / n, at least 1) over the full width; the last ends at H.
std::vector<WindowRect> RowLayout(int width, int height, int count);

// The file information the import chooser shows for a playbill file, and for a screen:
// "W x H (w x h)", the type name and the colour name, one per line.
std::string ScreenInfoText(const tagScreenInfo& screen);
std::optional<std::string> PlaybillFileInfoText(const std::string& path);

// The kind buttons of the play-item page, in their order.
enum class KindButton { Text, Clock, Temperature, File };
// The button shown pressed for a play item of a kind; none for kinds 0 and unknown ones.
std::optional<KindButton> PressedKindButton(std::uint16_t actType);
// The kind a button gives: Text gives ACT_RICHTEXT (image mode) unless "Default Text Mode" is 0,
// then ACT_TEXT.
ActType KindForButton(KindButton button, const IniStore* settings);

// "Import to multiple screens".
class ImportToScreensRules {
public:
    ImportToScreensRules(const CPrgListDoc& doc, std::string path);

    const std::vector<std::string>& rows() const { return rows_; }
    const std::vector<bool>& chosen() const { return chosen_; }
    bool setChosen(int row, bool chosen);
    void selectAll();
    void unselectAll();
    bool okEnabled() const;
    // The "Current screen" information of the focused row.
    std::string rowInfo(int row) const;
    const std::string& fileInfo() const { return fileInfo_; }

    // OK: writes the file into the chosen screens' working files; when refused (another size
    // or type) the dialog stays open and nothing is written.
    ImportToScreensResult accept(CPrgListDoc& doc) const;

private:
    const CPrgListDoc& doc_;
    std::string path_;
    std::string fileInfo_;
    std::vector<std::string> rows_;
    std::vector<bool> chosen_;
};

} // namespace lumivo
