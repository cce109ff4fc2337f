#pragma once
// The rules of the screen editor and the screen list, bound to the records: model coupling, size
// snapping, route choices and the checks made when the user accepts. The dialogs drive these.
#include "screens/screen_data.h"
#include "screens/screen_info.h"

#include <optional>
#include <string>
#include <vector>

namespace lumivo {

// A refusal shown to the user: its texts in the language in use when it was made, and their
// numbers. Two prompts are equal when they show the same.
struct ScreenPrompt {
    std::string text;
    std::string title;
    int textId = 0;
    int titleId = 0;
    bool operator==(const ScreenPrompt& o) const { return text == o.text && title == o.title; }
};

inline constexpr std::size_t kEditorNameMax = 20;
// The name as the editor keeps it: at most 20 characters (UTF-8 characters when the text is
// UTF-8, never split, else bytes) and at most what SCRNAME stores.
std::string_view CutEditorName(std::string_view name);

enum class SpecialMode { None, Rotate, Parts };

// Offered values of a model, in the order the lists show them.
std::vector<std::uint16_t> OfferedWidths(std::uint16_t model);
std::vector<std::uint16_t> OfferedHeights(std::uint16_t model);
// The offered value nearest to `value`: scanning upwards, the first offered value at or above it
// ends the scan; on equal distance the smaller wins.
std::uint16_t SnapToOffered(std::uint16_t value, const std::vector<std::uint16_t>& offered);

// One screen being edited. `index` is the edited entry of `table` (-1 for a new screen); the
// table is only read, for the duplicate check.
class ScreenEditorRules {
public:
    ScreenEditorRules(const tagScreenInfo& info, const tagCommInfo& comm, int index,
                      const CScreenData& table);

    const tagScreenInfo& Info() const { return info_; }
    const tagCommInfo& Comm() const { return comm_; }
    tagScreenInfo& Info() { return info_; }
    tagCommInfo& Comm() { return comm_; }
    int Index() const { return index_; }

    // Sets TYPE from the models table, keeps COLOR when offered (else the model's default), snaps
    // WIDTH and HEIGHT, brings comm type and baud into range, clears SPECIAL for TYPE 7.
    void ChooseModel(std::uint16_t model);
    void ChooseWidth(std::uint16_t width);
    void ChooseHeight(std::uint16_t height);
    // The name field takes at most 20 characters.
    void SetName(std::string_view name);
    // Chooses the route kind and sets the host flag as the editor does: type 2 gets 1 on a TYPE 7
    // screen and 0 otherwise; 3 and 4 keep the flag only when switching between them.
    void ChooseCommType(std::uint8_t type);
    // The special mode; false (and nothing changes) on a TYPE 7 screen, where only None exists.
    bool ChooseSpecial(SpecialMode mode);
    SpecialMode Special() const;
    bool SpecialAvailable() const { return info_.TYPE != kScreenTypeKestrelF; }

    // The check made when the editor is accepted: empty when accepted.
    std::optional<ScreenPrompt> Accept() const;

private:
    tagScreenInfo info_;
    tagCommInfo comm_;
    int index_;
    const CScreenData& table_;
};

// The editor's own record for a new screen when nothing is selected.
tagScreenInfo EditorDefaultScreen();

// The screen list's checks.
// Accepting the list: duplicate or invalid IDs, then a GPRS route without DTU ID.
std::optional<ScreenPrompt> AcceptScreenTable(const CScreenData& table);
// "New": refused when the table is full; otherwise the template for the editor: a copy of the
// selected screen (or the editor defaults when selected is out of range) with the next free ID.
struct NewScreenTemplate {
    tagScreenInfo info;
    tagCommInfo comm;
};
std::optional<ScreenPrompt> NewScreenRefusal(const CScreenData& table);
NewScreenTemplate MakeNewScreenTemplate(const CScreenData& table, int selected);

} // namespace lumivo
