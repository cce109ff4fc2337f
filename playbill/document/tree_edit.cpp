// The structural edits of the playbill tree: adding, deleting, moving, window counts and
// layouts, copying and replacing programs, changing a play item's kind, and the import into
// several screens.
#include "playbill/document/prg_list_doc.h"
#include "playbill/playbill_file.h"

#include <algorithm>
#include <iterator>

namespace lumivo {

namespace {

// The date styles of clocks in the order of the settings list.
constexpr std::uint16_t kClockStyles[] = {0x1000, 0x2000, 0x3000, 0x0800,
                                          0x1800, 0x2800, 0x3800, 0x0000};
// A new clock shows year, month, day, hour, minute, second and weekday, 24-hour time, one part
// per line.
constexpr std::uint16_t kNewClockBits = 0x57F;

// Pixel height of a point size on a 96 dots-per-inch display, rounded.
std::int32_t pointsToPixels(int points) {
    // Rounds to the nearest pixel by adding 36, half of 72, before dividing. 8 points gives (768 +
    // 36) / 72 = 11 pixels, and 16 points gives (1536 + 36) / 72 = 21.
    return (points * 96 + 36) / 72;
}

// A new window always comes with one new play item directly after it, so the list never holds an
// empty window.
PlayList newWindowWithItem(const tagScreenInfo* screen, const NewElementSettings& settings) {
    PlayList block;
    block.push_back(NewElement(LEVEL_AREA, screen, settings));
    block.push_back(NewElement(LEVEL_ACTOR, screen, settings));
    return block;
}

} // namespace

// Derives which edit commands are allowed from the selected element and its siblings; every flag
// is false when nothing is selected. RunCommand trusts these cached flags, so they must be
// recomputed after each change to the list or the selection.
void CPrgListDoc::recomputeCommands() {
    commands_ = {};
    const tagPrgItem* e = ElementAt(selection_);
    if (!e) return;
    const auto at = static_cast<std::size_t>(selection_);
    commands_.canMoveUp = PreviousSibling(list_, at) >= 0;
    commands_.canMoveDown = NextSibling(list_, at) >= 0;
    // Deleting needs a sibling, so each parent keeps at least one child.
    commands_.canDelete = commands_.canMoveUp || commands_.canMoveDown;
    commands_.canAddProgram = e->level == LEVEL_PROGRAM;
    // Whether a window can be added depends on how many windows the parent program already has,
    // compared against kMaxWindowsPerProgram.
    if (e->level == LEVEL_PROGRAM || e->level == LEVEL_AREA) {
        const std::ptrdiff_t program = ParentProgram(list_, at);
        commands_.canAddWindow =
            program >= 0 && WindowsOf(list_, static_cast<std::size_t>(program)).size() <
                                static_cast<std::size_t>(kMaxWindowsPerProgram);
    }
    commands_.canAddItem = e->level == LEVEL_AREA || e->level == LEVEL_ACTOR;
}

// Runs after each structural change. Renumber happens before the observers are told, so they read
// the renumbered list; they then hear about the structure, the selection and the views, in that
// order.
void CPrgListDoc::notifyStructure() {
    Renumber(list_);
    modified_ = true;
    recomputeCommands();
    if (services_.observer) {
        services_.observer->StructureChanged();
        services_.observer->SelectionChanged(selection_);
        services_.observer->ViewsUpdated();
    }
}

// -1 clears the selection. Any other index outside the list is refused and leaves the selection as
// it was.
bool CPrgListDoc::Select(int index) {
    if (index < -1 || index >= static_cast<int>(list_.size()))
        return refuse("no element " + std::to_string(index) + " (the list has " +
                      std::to_string(list_.size()) + ")");
    selection_ = index;
    recomputeCommands();
    if (services_.observer) services_.observer->SelectionChanged(selection_);
    return true;
}

bool CPrgListDoc::EditingLocked() const {
    // Locked when the editor is hidden, or when a preview service exists and is currently
    // previewing.
    return !editorShown_ || (services_.preview && services_.preview->IsPreviewing());
}

// Entry point for the edit commands. It checks the lock and the cached command flags, then
// delegates with Selecting::Select, so the new or moved element becomes the selection.
bool CPrgListDoc::RunCommand(EditCommand command) {
    refusal_.clear();
    if (EditingLocked())
        return refuse("editing is locked while the editor is hidden or the "
                      "screen is previewed");
    const tagPrgItem* e = ElementAt(selection_);
    if (!e) return refuse("nothing is selected");
    const CommandState& c = commands_;
    switch (command) {
    // Adds an element at the selected element's own level, checked against the flag that belongs
    // to that level.
    case EditCommand::AddSameLevel: {
        const bool allowed = (e->level == LEVEL_PROGRAM && c.canAddProgram) ||
                             (e->level == LEVEL_AREA && c.canAddWindow) ||
                             (e->level == LEVEL_ACTOR && c.canAddItem);
        if (!allowed) return refuse("cannot add an element of that level here");
        // AddElement returns how many entries it inserted, so 0 means it refused.
        return AddElement(static_cast<PrgLevel>(e->level), selection_, Selecting::Select) > 0;
    }
    case EditCommand::AddProgram:
        if (!c.canAddProgram) return refuse("select a program to add a program after it");
        return AddElement(LEVEL_PROGRAM, selection_, Selecting::Select) > 0;
    case EditCommand::AddWindow:
        if (!c.canAddWindow)
            return refuse("select a program or window of a program with fewer than 10 windows");
        return AddElement(LEVEL_AREA, selection_, Selecting::Select) > 0;
    case EditCommand::AddItem:
        if (!c.canAddItem) return refuse("select a window or play item to add a play item");
        return AddElement(LEVEL_ACTOR, selection_, Selecting::Select) > 0;
    case EditCommand::Delete:
        if (!c.canDelete)
            return refuse("the last program, window or play item of its parent stays");
        return DeleteElement(selection_, ContentRelease::Release, Selecting::Select);
    case EditCommand::MoveUp:
        if (!c.canMoveUp) return refuse("the element is already the first of its parent");
        return MoveElement(MoveDirection::Up);
    case EditCommand::MoveDown:
        if (!c.canMoveDown) return refuse("the element is already the last of its parent");
        return MoveElement(MoveDirection::Down);
    }
    // Reached only for an EditCommand value outside the listed cases.
    return false;
}

// Returns the number of list entries inserted, or 0 when refused. A program or window added at its
// own level goes after the reference's whole block. A window added under a program, or an item
// added under a window or item, goes directly after the reference.
int CPrgListDoc::AddElement(PrgLevel level, int reference, Selecting selecting) {
    refusal_.clear();
    // A negative reference means the current selection.
    if (reference < 0) reference = selection_;
    const tagPrgItem* r = ElementAt(reference);
    if (!r) {
        refuse("no element " + std::to_string(reference) + " to add to");
        return 0;
    }
    const auto ref = static_cast<std::size_t>(reference);
    const tagScreenInfo* screen = CurrentScreen();
    const NewElementSettings settings = ElementSettings();
    PlayList created;
    std::size_t at = 0;
    bool program = false;
    if (r->level == LEVEL_PROGRAM && level == LEVEL_PROGRAM) {
        // BlockEnd is the index just past the reference and everything under it, so the new
        // program lands after all of the reference program's windows and items.
        at = BlockEnd(list_, ref);
        created.push_back(NewElement(LEVEL_PROGRAM, screen, settings));
        for (auto& e : newWindowWithItem(screen, settings))
            created.push_back(std::move(e));
        program = true;
    } else if (r->level == LEVEL_PROGRAM && level == LEVEL_AREA) {
        // A window added under a program becomes that program's first window.
        at = ref + 1;
        created = newWindowWithItem(screen, settings);
    } else if (r->level == LEVEL_AREA && level == LEVEL_AREA) {
        at = BlockEnd(list_, ref);
        created = newWindowWithItem(screen, settings);
    } else if ((r->level == LEVEL_AREA || r->level == LEVEL_ACTOR) && level == LEVEL_ACTOR) {
        // The new item goes right after the reference; under a window, that makes it the window's
        // first item.
        at = ref + 1;
        created.push_back(NewElement(LEVEL_ACTOR, screen, settings));
    } else {
        refuse("cannot add that level below the element");
        return 0;
    }
    // The schedule column is inserted before the list changes, so ProgramOrdinalOf still sees the
    // reference at its old position. The new column follows the reference's column, and column k
    // keeps matching program k.
    if (program) schedule_.InsertProgramColumn(ProgramOrdinalOf(list_, reference) + 1, false);
    const int count = static_cast<int>(created.size());
    list_.insert(list_.begin() + static_cast<std::ptrdiff_t>(at),
                 std::make_move_iterator(created.begin()), std::make_move_iterator(created.end()));
    // With Keep, the selection shifts by the inserted count when it lies at or after the insert
    // point. Example: selection 5, insert at 3, three entries inserted: the selection becomes 8.
    if (selecting == Selecting::Select)
        selection_ = static_cast<int>(at);
    else if (selection_ >= static_cast<int>(at)) // the same element stays selected
        selection_ += count;
    notifyStructure();
    return count;
}

// Erases the element at index together with everything under it, up to BlockEnd.
void CPrgListDoc::removeBlock(std::size_t index, ContentRelease /*release*/) {
    // Content blocks are owned by their elements, so removing them releases the blocks; a
    // moved or copied element owns a copy of its own.
    const std::size_t end = BlockEnd(list_, index);
    list_.erase(list_.begin() + static_cast<std::ptrdiff_t>(index),
                list_.begin() + static_cast<std::ptrdiff_t>(end));
}

bool CPrgListDoc::DeleteElement(int index, ContentRelease release, Selecting selecting) {
    refusal_.clear();
    if (index < 0) index = selection_;
    const tagPrgItem* e = ElementAt(index);
    if (!e) return refuse("no element " + std::to_string(index) + " to delete");
    const auto at = static_cast<std::size_t>(index);
    // The list keeps a program, each program a window and each window a play item.
    if (PreviousSibling(list_, at) < 0 && NextSibling(list_, at) < 0)
        return refuse("the last program, window or play item of its parent stays");
    // The preview is stopped before anything is removed.
    if (services_.preview) services_.preview->StopPreview();
    // The program's column goes with it whatever the caller asks, so that column k keeps
    // belonging to program k.
    if (e->level == LEVEL_PROGRAM) schedule_.DeleteProgramColumn(ProgramOrdinalOf(list_, index));
    removeBlock(at, release);
    // Selects the entry that moved into the removed block's place, or the new last entry when the
    // block ended the list.
    selection_ = std::min(index, static_cast<int>(list_.size()) - 1);
    // With Keep the selection still moves as above, but observers hear only StructureChanged, not
    // SelectionChanged or ViewsUpdated.
    if (selecting == Selecting::Select) {
        notifyStructure();
    } else {
        Renumber(list_);
        modified_ = true;
        recomputeCommands();
        if (services_.observer) services_.observer->StructureChanged();
    }
    return true;
}

// Swaps the selected element's whole block with the neighbouring sibling's block, so children
// travel with their parent.
bool CPrgListDoc::MoveElement(MoveDirection direction) {
    refusal_.clear();
    const bool up = direction == MoveDirection::Up;
    const tagPrgItem* e = ElementAt(selection_);
    if (!e) return refuse("nothing is selected");
    const auto sel = static_cast<std::size_t>(selection_);
    const std::ptrdiff_t sibling = up ? PreviousSibling(list_, sel) : NextSibling(list_, sel);
    if (sibling < 0)
        return refuse(up ? "the element is already the first of its parent"
                         : "the element is already the last of its parent");
    // Whatever the direction, a is the start of the earlier block and b the start of the later
    // one.
    const std::size_t a = up ? static_cast<std::size_t>(sibling) : sel;
    const std::size_t b = up ? sel : static_cast<std::size_t>(sibling);
    const std::size_t bEnd = BlockEnd(list_, b);
    // The schedule column swap uses the ordinal from before the rotate, that is, the program's old
    // position.
    if (e->level == LEVEL_PROGRAM)
        schedule_.SwapProgramColumn(ProgramOrdinalOf(list_, selection_), !up);
    // B's block goes before A; A's block ends where B's begins.
    std::rotate(list_.begin() + static_cast<std::ptrdiff_t>(a),
                list_.begin() + static_cast<std::ptrdiff_t>(b),
                list_.begin() + static_cast<std::ptrdiff_t>(bEnd));
    // Moving down: with sel = 4, b = 7 and bEnd = 10, the rotate moves the sibling's three entries
    // to 4..6, so the selection becomes 4 + 3 = 7. Moving up, the selected block now starts at a.
    selection_ = static_cast<int>(up ? a : sel + (bEnd - b));
    notifyStructure();
    return true;
}

// Adds one play item per path after the selected window or item, and returns how many were added.
// Paths are walked in reverse because each item goes directly after the selection, so the last
// insert ends up first and the items appear in the paths' order.
int CPrgListDoc::AddMediaItems(const std::vector<std::string>& paths) {
    refusal_.clear();
    const tagPrgItem* e = ElementAt(selection_);
    if (!e || (e->level != LEVEL_AREA && e->level != LEVEL_ACTOR)) {
        refuse("select a window or play item to add media files");
        return 0;
    }
    const int selected = selection_;
    int added = 0;
    for (auto it = paths.rbegin(); it != paths.rend(); ++it) {
        // Stops at the first refused insert; items already added stay in the list.
        if (AddElement(LEVEL_ACTOR, selected, Selecting::Keep) == 0) break;
        // The new item is always at selected + 1, because Keep leaves the selection on the element
        // just before the insert point.
        AssignMediaFile(list_[static_cast<std::size_t>(selected) + 1], *it, CurrentScreen());
        ++added;
    }
    // Restores the selection and reports the whole batch with a single notifyStructure.
    selection_ = selected;
    notifyStructure();
    return added;
}

// Grows or shrinks the selected program to count windows. Each window is then placed from layout
// when layout has exactly one rect per window, otherwise from AutoLayout for the current screen.
bool CPrgListDoc::SetWindowCount(int count, const std::vector<WindowRect>* layout) {
    refusal_.clear();
    const tagPrgItem* e = ElementAt(selection_);
    if (!e || e->level != LEVEL_PROGRAM) return refuse("no program is selected");
    // A layout with exactly count rects lifts the per-program window limit. This is how copying a
    // program's layout can keep all of the source's windows.
    const bool fromLayout = layout && static_cast<std::size_t>(count) == layout->size();
    if (count < 1 || (count > kMaxWindowsPerProgram && !fromLayout))
        return refuse("a program has 1 to 10 windows");
    const auto program = static_cast<std::size_t>(selection_);
    const std::vector<std::size_t> windows = WindowsOf(list_, program);
    const auto have = static_cast<int>(windows.size());
    const std::size_t end = BlockEnd(list_, program);
    if (count > have) {
        PlayList added;
        const NewElementSettings settings = ElementSettings();
        // Each missing window is appended at the end of the program's block, together with its own
        // play item.
        for (int k = have; k < count; ++k)
            for (auto& x : newWindowWithItem(CurrentScreen(), settings))
                added.push_back(std::move(x));
        list_.insert(list_.begin() + static_cast<std::ptrdiff_t>(end),
                     std::make_move_iterator(added.begin()), std::make_move_iterator(added.end()));
    } else if (count < have) {
        if (services_.preview) services_.preview->StopPreview();
        // Shrinking keeps the first count windows and erases from the first surplus window to the
        // program's end, taking the surplus windows' items with them.
        list_.erase(list_.begin() +
                        static_cast<std::ptrdiff_t>(windows[static_cast<size_t>(count)]),
                    list_.begin() + static_cast<std::ptrdiff_t>(end));
    }
    const std::vector<std::size_t> placed = WindowsOf(list_, program);
    std::vector<WindowRect> rects;
    if (layout && layout->size() == placed.size()) {
        rects = *layout;
    } else {
        const tagScreenInfo* screen = CurrentScreen();
        // Without a current screen, the layout is computed for a 0 by 0 area.
        rects = AutoLayout(screen ? screen->WIDTH : 0, screen ? screen->HEIGHT : 0,
                           static_cast<int>(placed.size()));
    }
    for (std::size_t k = 0; k < placed.size() && k < rects.size(); ++k) {
        tagAreaBody& a = list_[placed[k]].area;
        const WindowRect& r = rects[k];
        a.LEFT = static_cast<std::int16_t>(r.left);
        a.TOP = static_cast<std::int16_t>(r.top);
        // A rect whose right edge lies left of its left edge gives width 0 instead of a wrapped
        // unsigned value; the height is handled the same way.
        a.WIDTH = static_cast<std::uint16_t>(std::max(r.right - r.left, 0));
        a.HEIGHT = static_cast<std::uint16_t>(std::max(r.bottom - r.top, 0));
    }
    notifyStructure();
    return true;
}

// Without data, only the source's window layout is applied to the selected program, through
// SetWindowCount. With data, the source's whole block is inserted in front of the selected
// program, and the old block is then removed.
bool CPrgListDoc::CopyProgramFrom(int sourceOrdinal, bool withData) {
    refusal_.clear();
    const tagPrgItem* e = ElementAt(selection_);
    if (!e || e->level != LEVEL_PROGRAM) return refuse("no program is selected");
    const std::ptrdiff_t source = ProgramIndex(list_, sourceOrdinal);
    // sourceOrdinal is zero-based; the refusal text shows it one-based.
    if (source < 0) return refuse("no program " + std::to_string(sourceOrdinal + 1) + " to copy");
    if (source == selection_) return refuse("a program cannot be copied onto itself");
    if (!withData) {
        const std::vector<WindowRect> layout =
            WindowLayoutOf(list_, static_cast<std::size_t>(source));
        return SetWindowCount(static_cast<int>(layout.size()), &layout);
    }
    if (services_.preview) services_.preview->StopPreview();
    const auto from = static_cast<std::size_t>(source);
    // Copies own copies of their content blocks.
    PlayList copy(list_.begin() + static_cast<std::ptrdiff_t>(from),
                  list_.begin() + static_cast<std::ptrdiff_t>(BlockEnd(list_, from)));
    const auto at = static_cast<std::size_t>(selection_);
    list_.insert(list_.begin() + static_cast<std::ptrdiff_t>(at), copy.begin(), copy.end());
    // The copy takes over the replaced program's schedule column.
    removeBlock(at + copy.size(), ContentRelease::Release);
    // The copy's program element now sits where the replaced program began.
    selection_ = static_cast<int>(at);
    notifyStructure();
    return true;
}

// Replaces the selected program with every program of a loaded list. The list must start with a
// program and pass IsWellFormed before anything changes.
bool CPrgListDoc::ReplaceProgramWithList(const PlayList& loaded) {
    refusal_.clear();
    const tagPrgItem* e = ElementAt(selection_);
    if (!e || e->level != LEVEL_PROGRAM) return refuse("no program is selected");
    if (loaded.empty() || loaded.front().level != LEVEL_PROGRAM)
        return refuse("the program file does not begin with a program");
    if (!IsWellFormed(loaded)) return refuse(LocalText(text::kPlaybillDamaged));
    if (services_.preview) services_.preview->StopPreview();
    const auto at = static_cast<std::size_t>(selection_);
    const int ordinal = ProgramOrdinalOf(list_, selection_);
    list_.insert(list_.begin() + static_cast<std::ptrdiff_t>(at), loaded.begin(), loaded.end());
    // The old program now starts right after the inserted entries, and only its block is removed.
    removeBlock(at + loaded.size(), ContentRelease::Release);
    // The first program takes over the replaced program's column; the others get new ones.
    const int programs = CountPrograms(loaded);
    // Example: a loaded list of 3 programs replacing program ordinal 2 adds columns at ordinals 3
    // and 4.
    for (int k = 1; k < programs; ++k)
        schedule_.InsertProgramColumn(ordinal + k, false);
    selection_ = static_cast<int>(at);
    notifyStructure();
    return true;
}

// Replaces the selected window or play item with a copied block of the same level.
bool CPrgListDoc::ReplaceElementWithBlock(const PlayList& block) {
    refusal_.clear();
    const tagPrgItem* e = ElementAt(selection_);
    if (!e || (e->level != LEVEL_AREA && e->level != LEVEL_ACTOR))
        return refuse("no window or play item is selected");
    if (block.empty() || block.front().level != e->level)
        return refuse("the copy is not of the selected element's kind");
    // A window brings at least one play item and nothing else; a play item comes alone.
    const bool window = e->level == LEVEL_AREA;
    // A window block needs the window plus at least one item; a play item block is exactly one
    // entry.
    if (window ? block.size() < 2 : block.size() != 1)
        return refuse("the copy is not one whole element");
    for (std::size_t i = 1; i < block.size(); ++i)
        if (block[i].level != LEVEL_ACTOR) return refuse("the copy is not one whole element");
    if (services_.preview) services_.preview->StopPreview();
    const auto at = static_cast<std::size_t>(selection_);
    // Copies: each inserted play item owns its own content block.
    list_.insert(list_.begin() + static_cast<std::ptrdiff_t>(at), block.begin(), block.end());
    removeBlock(at + block.size(), ContentRelease::Release);
    // The selection index is unchanged and now points at the first inserted entry.
    notifyStructure();
    return true;
}

// Turns the selected play item into another kind with that kind's default settings. It needs a
// current screen whose TYPE passes IsKestrelType.
bool CPrgListDoc::ChangeItemKind(ActType kind, const std::string& mediaPath) {
    refusal_.clear();
    const tagScreenInfo* screen = CurrentScreen();
    if (!screen || !IsKestrelType(screen->TYPE)) return refuse("no screen of TYPE 6 or 7");
    tagPrgItem* item = SelectedPlayItem(0);
    if (!item) return refuse("no play item is selected");
    if (kind != ACT_IMAGE && kind != ACT_CLOCK && kind != ACT_TEXT && kind != ACT_RICHTEXT &&
        kind != ACT_TEMPERATURE)
        return refuse("the kind must be 1, 5, 6, 8 or 9");
    if (kind == ACT_IMAGE && mediaPath.empty()) return refuse("kind 1 needs a media file");

    // Worked on a copy, so that a refused file leaves the item as it was.
    tagPrgItem changed = *item;
    tagActorBody& a = changed.actor;
    // VWASTEXT is cleared for every kind; only the rich-text case may set it again below.
    a.VWASTEXT = 0;
    const auto clockFont = [&] {
        tagLogFont font = DefaultFont();
        // Screens lower than 16 pixels get an 8-point font, others a 16-point one; at 96 dpi these
        // become 11 and 21 pixels.
        font.height = pointsToPixels(screen->HEIGHT < 16 ? 8 : 16);
        return font;
    };
    switch (kind) {
    case ACT_IMAGE: {
        // AssignMediaFile works on the copy, so a refused file leaves the real item untouched.
        const AssignResult r = AssignMediaFile(changed, mediaPath, screen);
        if (r != AssignResult::Assigned)
            return refuse("the file is not a media file of a known kind: " + mediaPath);
        a.BGCOLOR = 0;
        changed.contentBlock.reset();
        break;
    }
    case ACT_CLOCK: {
        int style = settingInt(setting::kDefaultClockFormat);
        // A stored setting outside the style table falls back to the first style.
        if (style < 0 || style >= static_cast<int>(std::size(kClockStyles))) style = 0;
        a.ACTTYPE = ACT_CLOCK;
        SetFieldText(a.MEDIA, "");
        a.SPEED = 0;
        a.ACTTIME = 3;
        // The chosen date style is combined with the new-clock bits by OR.
        a.SHOWMODE = static_cast<std::uint16_t>(kClockStyles[style] | kNewClockBits);
        changed.contentBlock.reset();
        a.FNTCOLOR = 0x00FFFF;
        a.LOGFONT = clockFont();
        a.TIMEADJ = 0;
        a.BGCOLOR = 0;
        break;
    }
    case ACT_TEXT:
        a.ACTTYPE = ACT_TEXT;
        SetFieldText(a.MEDIA, "Welcome");
        a.SHOWTYPE = kEffectRandom;
        a.SPEED = 0;
        a.ACTTIME = 3;
        a.SHOWMODE = 0;
        a.TXT2IMG = 0;
        a.BGCOLOR = 0;
        changed.contentBlock =
            std::make_unique<ContentBlock>(DefaultTextBlock(settingInt(setting::kDefaultTextSize)));
        break;
    case ACT_RICHTEXT:
        a.ACTTYPE = ACT_RICHTEXT;
        a.SHOWMODE = 0;
        a.SPEED = 0;
        a.ACTTIME = 3;
        a.NEGATIVE = 0;
        a.TXT2IMG = 0;
        changed.contentBlock = std::make_unique<ContentBlock>(DefaultRichTextBlock());
        SetFieldText(a.MEDIA, "Welcome");
        // VWASTEXT is set to 1 only when the screen's COLOR equals kColorFull.
        if (screen->COLOR == kColorFull) a.VWASTEXT = 1;
        a.BGCOLOR = 0;
        break;
    case ACT_TEMPERATURE:
        a.ACTTYPE = ACT_TEMPERATURE;
        SetFieldText(a.MEDIA, "");
        a.SHOWMODE = 0;
        a.SPEED = 0;
        a.ACTTIME = 3;
        a.NEGATIVE = 0;
        changed.contentBlock.reset();
        a.FNTCOLOR = 0x00FFFF;
        a.LOGFONT = clockFont();
        a.BGCOLOR = 0;
        break;
    default: // refused above
        return false;
    }
    // The item is overwritten only after every step has succeeded. The preview is stopped before
    // the change and restarted on the selected item after it.
    if (services_.preview) services_.preview->StopPreview();
    *item = std::move(changed);
    modified_ = true;
    recomputeCommands();
    if (services_.observer) {
        services_.observer->StructureChanged(); // the label may have changed
        services_.observer->ViewsUpdated();
    }
    if (services_.preview) services_.preview->PreviewItem(selection_);
    return true;
}

// Every index, the file's screen geometry and the playbill itself are checked before anything is
// written, so a refusal writes nothing. The current screen is only flagged in currentChosen. Each
// other screen gets the file loaded for it and written to its working file, and is listed under
// written or skipped.
ImportToScreensResult CPrgListDoc::ImportToScreens(const std::string& path,
                                                   const std::vector<int>& screenIndexes) {
    refusal_.clear();
    ImportToScreensResult result;
    if (screenIndexes.empty()) {
        refuse("no screen is chosen");
        return result;
    }
    for (int i : screenIndexes) {
        if (i < 0 || i >= screens_.Count()) {
            refuse("no screen " + std::to_string(i + 1) + " in the screen table");
            return result;
        }
    }
    tagScreenInfo fileScreen{};
    if (!PeekScreen(path, fileScreen)) {
        showError(text::kFailed);
        refuse("cannot read " + path);
        return result;
    }
    for (int i : screenIndexes) {
        if (!screenMatches(fileScreen, screens_.Screen(i))) {
            refuse(showError(text::kImportGeometryDiffers, MessageIcon::Warning));
            return result;
        }
    }
    PlayList check;
    // Loaded once without a target screen, only to check that the file is readable and well
    // formed.
    if (LoadListFromFile(path, check, nullptr) < 0 || check.empty() || !IsWellFormed(check)) {
        const std::string shown = showError(text::kPlaybillDamaged);
        // An empty result is reported as unreadable; otherwise the refusal carries the
        // damaged-playbill message that was shown.
        refuse(check.empty() ? "cannot read a playbill from " + path : shown);
        return result;
    }
    result.accepted = true;
    for (int i : screenIndexes) {
        if (i == current_) {
            result.currentChosen = true;
            continue;
        }
        const tagScreenInfo& target = screens_.Screen(i);
        PlayList list;
        // Loading again with the target screen lets the reader drop the windows and items that the
        // target's TYPE does not keep.
        if (LoadListFromFile(path, list, &target) < 0) {
            result.skipped.push_back(i);
            continue;
        }
        if (writeListTo(WorkingFile(i), list, target, -1))
            result.written.push_back(i);
        else
            result.skipped.push_back(i);
    }
    return result;
}

// Selects the n-th window (zero-based) of the program that the selected program or window belongs
// to. Returns the new selection, or -1 when refused.
int CPrgListDoc::SelectNthWindow(int n) {
    refusal_.clear();
    const tagPrgItem* e = ElementAt(selection_);
    if (!e || (e->level != LEVEL_PROGRAM && e->level != LEVEL_AREA)) {
        refuse("select a program or one of its windows");
        return -1;
    }
    const std::ptrdiff_t program = ParentProgram(list_, static_cast<std::size_t>(selection_));
    const std::vector<std::size_t> windows = WindowsOf(list_, static_cast<std::size_t>(program));
    if (n < 0 || static_cast<std::size_t>(n) >= windows.size()) {
        refuse("the program has no window " + std::to_string(n + 1));
        return -1;
    }
    Select(static_cast<int>(windows[static_cast<std::size_t>(n)]));
    return selection_;
}

} // namespace lumivo
