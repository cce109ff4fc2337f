/*
 * Holds a private copy of one screen's records while the dialog edits it: each Choose or SetName
 * call keeps the copy in line with the models table, and Accept checks it against the table before
 * the caller takes it back. Free functions build the offered size lists in steps of 8, snap values
 * onto them, cut names, and make the list-level checks and the template for a new screen. Prompts
 * carry their texts as looked up when made.
 */
#include "screens/screen_editor.h"

#include "base/texts.h"
#include "screens/models.h"

#include <cstdlib>

namespace lumivo {
namespace {

std::vector<std::uint16_t> Range(std::uint16_t from, std::uint16_t to) {
    std::vector<std::uint16_t> values;
    // An unsigned counter, so stepping past 65535 cannot wrap and loop forever. Range(16, 40)
    // gives 16, 24, 32, 40; from > to gives an empty list.
    for (unsigned v = from; v <= to; v += 8)
        values.push_back(static_cast<std::uint16_t>(v));
    return values;
}

ScreenPrompt Prompt(int textId, int titleId, std::initializer_list<std::string_view> values = {}) {
    return {LocalText(textId, values), LocalText(titleId), textId, titleId};
}

ScreenPrompt TooLargePrompt() {
    return Prompt(text::kScreenTooLarge, text::kPrompt);
}

ScreenPrompt DuplicatePrompt() {
    return Prompt(text::kScreenIdDuplicate, text::kTitleDuplicateId);
}

ScreenPrompt GprsPrompt() {
    return Prompt(text::kGprsWithoutDtuId, text::kPrompt);
}

} // namespace

std::vector<std::uint16_t> OfferedWidths(std::uint16_t model) {
    const ScreenModel& m = ScreenModelOrFallback(model);
    return Range(m.minWidth, m.maxWidth);
}

std::vector<std::uint16_t> OfferedHeights(std::uint16_t model) {
    const ScreenModel& m = ScreenModelOrFallback(model);
    return Range(m.minHeight, m.maxHeight);
}

// Worked cases on 16, 24, 32: 20 lies 4 from both and gives 16; 22 gives 24; 10 gives 16; 50 gives
// 32. An empty list returns the value unchanged.
std::uint16_t SnapToOffered(std::uint16_t value, const std::vector<std::uint16_t>& offered) {
    if (offered.empty()) return value;
    for (std::size_t i = 0; i < offered.size(); ++i) {
        if (offered[i] < value) continue;
        if (i == 0) return offered[0];
        // Computed in int so the differences cannot wrap.
        const int above = offered[i] - value;
        const int below = value - offered[i - 1];
        return below <= above ? offered[i - 1] : offered[i];
    }
    return offered.back();
}

tagScreenInfo EditorDefaultScreen() {
    return tagScreenInfo{};
}

ScreenEditorRules::ScreenEditorRules(const tagScreenInfo& info, const tagCommInfo& comm, int index,
                                     const CScreenData& table)
    : info_(info), comm_(comm), index_(index), table_(table) {}

void ScreenEditorRules::ChooseModel(std::uint16_t model) {
    const ScreenModel& m = ScreenModelOrFallback(model);
    info_.MODEL = model;
    // TYPE is set before the checks below, so the Kestrel-F test at the end sees the new family.
    info_.TYPE = m.type;
    // Example: COLOR 119 on a change to Kestrel-D, which offers 1, 3 and 7, becomes that model's
    // default 7.
    if (!ModelOffersColor(m, info_.COLOR)) info_.COLOR = m.defaultColor;
    // Example: a width of 1024 on Kestrel-F, whose widths end at 640, snaps to 640.
    info_.WIDTH = SnapToOffered(info_.WIDTH, OfferedWidths(model));
    info_.HEIGHT = SnapToOffered(info_.HEIGHT, OfferedHeights(model));
    // Comm types beyond the relay kinds fall back to serial, and baud is capped at the default.
    if (comm_.commType > kCommRelayGprs) comm_.commType = kCommSerial;
    if (comm_.baud > kDefaultBaud) comm_.baud = kDefaultBaud;
    if (info_.TYPE == kScreenTypeKestrelF) comm_.SPECIAL.reset();
}

void ScreenEditorRules::ChooseWidth(std::uint16_t width) {
    info_.WIDTH = SnapToOffered(width, OfferedWidths(info_.MODEL));
}

void ScreenEditorRules::ChooseHeight(std::uint16_t height) {
    info_.HEIGHT = SnapToOffered(height, OfferedHeights(info_.MODEL));
}

namespace {
// Length of the UTF-8 sequence starting at text[i], or 0 when none starts there.
std::size_t Utf8SequenceAt(std::string_view text, std::size_t i) {
    const auto b = static_cast<unsigned char>(text[i]);
    // The lead byte fixes the length: below 0x80 one byte, 110xxxxx two, 1110xxxx three, 11110xxx
    // four; any other lead gives 0.
    const std::size_t n = b < 0x80           ? 1
                          : (b >> 5) == 0x6  ? 2
                          : (b >> 4) == 0xE  ? 3
                          : (b >> 3) == 0x1E ? 4
                                             : 0;
    if (n == 0 || i + n > text.size()) return 0;
    for (std::size_t k = 1; k < n; ++k)
        if ((static_cast<unsigned char>(text[i + k]) & 0xC0) != 0x80) return 0;
    return n;
}
} // namespace

std::string_view CutEditorName(std::string_view name) {
    // The dialog hands UTF-8: cut after whole characters so that no character is split, and
    // keep within what SCRNAME stores. Other bytes (an old name in a legacy code page) are cut
    // by bytes.
    constexpr std::size_t kStored = sizeof(tagScreenInfo{}.SCRNAME) - 1;
    std::size_t bytes = 0;
    for (std::size_t chars = 0; chars < kEditorNameMax && bytes < name.size(); ++chars) {
        const std::size_t n = Utf8SequenceAt(name, bytes);
        // The first byte that starts no valid sequence switches to a plain 20-byte cut of the
        // whole name.
        if (n == 0) return name.substr(0, kEditorNameMax);
        // Stops before a character that would not fit whole into SCRNAME.
        if (bytes + n > kStored) break;
        bytes += n;
    }
    return name.substr(0, bytes);
}

void ScreenEditorRules::SetName(std::string_view name) {
    SetFieldText(info_.SCRNAME, CutEditorName(name));
}

void ScreenEditorRules::ChooseCommType(std::uint8_t type) {
    const std::uint8_t old = comm_.commType;
    if (type == kCommNetwork) {
        // A network route gets host flag 1 only on a Kestrel-F screen.
        comm_.hostFlag = info_.TYPE == kScreenTypeKestrelF ? 1 : 0;
    } else if (type == kCommRelayNet || type == kCommRelayGprs) {
        const bool betweenRelays = old == kCommRelayNet || old == kCommRelayGprs;
        // Switching between the two relay kinds keeps the host flag; coming from any other kind
        // clears it.
        if (!betweenRelays) comm_.hostFlag = 0;
    } else {
        comm_.hostFlag = 0;
    }
    comm_.commType = type;
}

bool ScreenEditorRules::ChooseSpecial(SpecialMode mode) {
    // Where no special mode exists, asking for None succeeds with nothing to do and any other mode
    // fails; SPECIAL is left as it is.
    if (!SpecialAvailable()) return mode == SpecialMode::None;
    switch (mode) {
    case SpecialMode::None:
        comm_.SPECIAL.reset();
        break;
    case SpecialMode::Rotate:
        comm_.SPECIAL = "r:1";
        break;
    case SpecialMode::Parts:
        // Choosing Parts again keeps the existing "p:" text with whatever follows it.
        if (Special() != SpecialMode::Parts) comm_.SPECIAL = "p:";
        break;
    }
    return true;
}

SpecialMode ScreenEditorRules::Special() const {
    // Example readings: "p:..." is Parts, "r:1" Rotate, and any other text None.
    if (!comm_.SPECIAL || comm_.SPECIAL->empty()) return SpecialMode::None;
    if (comm_.SPECIAL->rfind("p:", 0) == 0) return SpecialMode::Parts;
    return comm_.SPECIAL->front() == 'r' ? SpecialMode::Rotate : SpecialMode::None;
}

std::optional<ScreenPrompt> ScreenEditorRules::Accept() const {
    // Checks run in order (size, duplicate ID, GPRS ID) and the first failure is the prompt.
    if (TooLarge(info_)) return TooLargePrompt();
    for (int i = 0; i < table_.Count(); ++i) {
        // The edited entry is skipped; a new screen's index of -1 skips nothing.
        if (i == index_) continue;
        const tagScreenInfo& other = table_.Screen(i);
        if (other.TYPE == info_.TYPE && other.NUMBER == info_.NUMBER) return DuplicatePrompt();
    }
    if (comm_.commType == kCommGprsDtu && FieldText(comm_.GPRSID).empty()) return GprsPrompt();
    return std::nullopt;
}

std::optional<ScreenPrompt> AcceptScreenTable(const CScreenData& table) {
    // Only the Kestrel family is passed, yet the ID check compares NUMBERs across every family.
    if (table.HasIdProblem(kScreenTypeKestrel)) return DuplicatePrompt();
    if (table.HasGprsWithoutId()) return GprsPrompt();
    return std::nullopt;
}

std::optional<ScreenPrompt> NewScreenRefusal(const CScreenData& table) {
    if (table.Count() >= kMaxScreens)
        return Prompt(text::kScreensAtMost, text::kPrompt, {std::to_string(kMaxScreens)});
    return std::nullopt;
}

NewScreenTemplate MakeNewScreenTemplate(const CScreenData& table, int selected) {
    NewScreenTemplate t{EditorDefaultScreen(), tagCommInfo{}};
    if (selected >= 0 && selected < table.Count()) {
        t.info = table.Screen(selected);
        t.comm = table.Comm(selected);
    }
    // The copied NUMBER is replaced by the next one free within its TYPE: copying NUMBER 3 when 4
    // is free gives 4; 0 when 1..254 are all taken.
    t.info.NUMBER = table.NextFreeNumber(t.info.NUMBER, t.info.TYPE);
    return t;
}

} // namespace lumivo
