/*
 * Builds and edits play-list elements: the default content blocks of text items, new elements and
 * lists, media assignment, labels, position codes and index lookups. An element's body is a union
 * that is copied and cleared as raw bytes of the actor body, while its content block is owned and
 * deep-copied. AssignMediaFile picks a kind from the file extension and sets that kind's fields.
 * Renumber rewrites every posCode, and ElementLabel reads those codes, so it should run after the
 * list changes and before labels are built.
 */
#include "playbill/prg_item.h"

#include <algorithm>
#include <cstring>

namespace lumivo {

// Copying and resetting always handle sizeof(actor) bytes whatever the level, so the actor body
// must be the largest and most strictly aligned member of the union.
static_assert(sizeof(tagActorBody) >= sizeof(tagAreaBody));
static_assert(alignof(tagActorBody) >= alignof(tagProgramBody) &&
              alignof(tagActorBody) >= alignof(tagAreaBody));

// ---------------------------------------------------------------------------------------------
// Content blocks

ContentBlock::ContentBlock(std::size_t capacity, std::span<const std::uint8_t> data)
    : capacity_(capacity) {
    // Bytes past the capacity are dropped; bytes between the stored length and the capacity read
    // as zero through at().
    assign(data);
}

void ContentBlock::assign(std::span<const std::uint8_t> data) {
    const std::size_t n = std::min(data.size(), capacity_);
    data_.assign(data.begin(), data.begin() + static_cast<std::ptrdiff_t>(n));
}

std::size_t ContentBlock::dataLength(std::uint16_t actType) const {
    if (actType == ACT_TEXT) {
        // Bytes 0-1 hold the little-endian cell count and byte 2 the cell kind; for example 7
        // cells of kind 3 give 3 + 21 = 24, and a huge count is clamped to the capacity.
        const std::size_t cells = at(0) | (static_cast<std::size_t>(at(1)) << 8);
        const std::size_t cellSize = at(2) == 6 ? 6 : 3;
        return std::min(capacity_, 3 + cells * cellSize);
    }
    if (actType == ACT_RICHTEXT) {
        const auto n = static_cast<std::int32_t>(
            static_cast<std::uint32_t>(at(0)) | (static_cast<std::uint32_t>(at(1)) << 8) |
            (static_cast<std::uint32_t>(at(2)) << 16) | (static_cast<std::uint32_t>(at(3)) << 24));
        // A negative or oversized length never makes a reader or writer leave the block.
        const std::size_t body = n < 0 ? 0 : static_cast<std::size_t>(n);
        // For example, n = 199 gives 4 + 199 = 203; a negative n gives 4, and an oversized one is
        // held to the capacity.
        return std::min(capacity_, 4 + std::min(body, capacity_));
    }
    // This equals the stored length, which assign already keeps within the capacity.
    return data_.size();
}

// ---------------------------------------------------------------------------------------------
// Elements

tagPrgItem::tagPrgItem(const tagPrgItem& o)
    : hTreeItem(o.hTreeItem), posCode(o.posCode), level(o.level) {
    // Copies whichever body is active; the block is copied rather than shared, so editing the copy
    // leaves the source alone.
    std::memcpy(static_cast<void*>(&actor), &o.actor, sizeof(actor));
    if (o.contentBlock) contentBlock = std::make_unique<ContentBlock>(*o.contentBlock);
}

tagPrgItem& tagPrgItem::operator=(const tagPrgItem& o) {
    // Without this, the memcpy below would copy an object onto itself, and memcpy does not allow
    // overlapping ranges.
    if (this == &o) return *this;
    hTreeItem = o.hTreeItem;
    posCode = o.posCode;
    level = o.level;
    std::memcpy(static_cast<void*>(&actor), &o.actor, sizeof(actor));
    contentBlock = o.contentBlock ? std::make_unique<ContentBlock>(*o.contentBlock) : nullptr;
    return *this;
}

void tagPrgItem::ResetBody() {
    // Clearing the actor body clears all three bodies, because it spans the whole union.
    std::memset(static_cast<void*>(&actor), 0, sizeof(actor));
    contentBlock.reset();
}

namespace {

void SetTcBaseDefault(tagActorBody& a) {
    const std::uint16_t base[6] = {2008, 8, 18, 0, 0, 0};
    // The six values fill TCBASE in the order year, month, day, hour, minute, second.
    std::memcpy(a.TCBASE, base, sizeof(base));
}

} // namespace

ContentBlock DefaultTextBlock(std::int32_t defaultTextSize) {
    static constexpr char kWord[] = "Welcome";
    // Seven cells, one per character of the word, without its NUL.
    constexpr std::size_t cells = sizeof(kWord) - 1;
    std::uint8_t attr = 0x12;
    // Only the low three bits (the size bits) are replaced; for example, size 5 gives (0x12 & ~7)
    // | 5 = 0x15, and -1 keeps 0x12.
    if (defaultTextSize >= 0)
        attr =
            static_cast<std::uint8_t>((attr & ~7u) | (static_cast<unsigned>(defaultTextSize) & 7u));
    // The header is the cell count as a u16 plus cell kind 3, and each cell is attribute, lead
    // byte 0, character, so the block holds 3 + 7 x 3 = 24 bytes, the same as
    // dataLength(ACT_TEXT).
    std::vector<std::uint8_t> b = {static_cast<std::uint8_t>(cells), 0, 3};
    for (std::size_t i = 0; i < cells; ++i) {
        b.push_back(attr);
        b.push_back(0);
        b.push_back(static_cast<std::uint8_t>(kWord[i]));
    }
    return ContentBlock(ContentBlock::kNewCapacity, b);
}

ContentBlock DefaultRichTextBlock() {
    static constexpr std::string_view kRtf =
        "{\\rtf1\\ansi\\ansicpg936\\deff0\\deflang1033\\deflangfe2052{\\fonttbl{\\f0\\fnil"
        "\\fcharset0 MS Shell Dlg;}}\r\n"
        "{\\colortbl ;\\red255\\green0\\blue0;}\r\n"
        "\\viewkind4\\uc1\\pard\\cf1\\lang2052\\f0\\fs24 Welcome\\fs32\\par\r\n"
        "}\r\n";
    // Guards the length field written below against edits to the text.
    static_assert(kRtf.size() == 198);
    // n = 199 needs only bytes 0 and 1; bytes 2-3 of the i32 length and the final NUL at index 202
    // come from the zero fill.
    const std::uint32_t n = kRtf.size() + 1; // with its NUL
    std::vector<std::uint8_t> b(4 + n, 0);
    b[0] = static_cast<std::uint8_t>(n);
    b[1] = static_cast<std::uint8_t>(n >> 8);
    std::copy(kRtf.begin(), kRtf.end(), b.begin() + 4);
    return ContentBlock(ContentBlock::kNewCapacity, b);
}

tagPrgItem NewElement(std::int32_t level, const tagScreenInfo* screen,
                      const NewElementSettings& settings) {
    tagPrgItem e(level);
    switch (level) {
    case LEVEL_PROGRAM:
        // With PLAYTIME 0 the program plays LOOPCNT rounds, here one.
        e.program.LOOPCNT = 1;
        e.program.PLAYTIME = 0;
        // Bits 0-6 enable every weekday; bit 8 stays clear, so no time period is active.
        e.program.TIMESCH[0] = 0x007F;
        break;
    case LEVEL_AREA:
        e.area.LEFT = 0;
        e.area.TOP = 0;
        e.area.WIDTH = screen ? screen->WIDTH : 0;
        e.area.HEIGHT = screen ? screen->HEIGHT : 0;
        // Loop mode: the window repeats its items.
        e.area.WAITTYPE = 1;
        e.area.BORDER = 0;
        break;
    case LEVEL_ACTOR: {
        auto& a = e.actor;
        SetFieldText(a.MEDIA, "Welcome");
        const bool rich = settings.defaultTextMode != 0;
        // Any nonzero defaultTextMode selects rich text, which also picks the matching content
        // block below.
        a.ACTTYPE = rich ? ACT_RICHTEXT : ACT_TEXT;
        e.contentBlock = std::make_unique<ContentBlock>(
            rich ? DefaultRichTextBlock() : DefaultTextBlock(settings.defaultTextSize));
        a.SHOWTYPE = settings.defaultEffect;
        a.SPEED = 0;
        // Stays three seconds.
        a.ACTTIME = 3;
        a.SHOWMODE = 2;
        SetTcBaseDefault(a);
        a.TXT2IMG = rich ? 16 : 0;
        break;
    }
    default:
        break;
    }
    return e;
}

PlayList NewPlayList(const tagScreenInfo* screen, const NewElementSettings& settings) {
    PlayList list;
    list.push_back(NewElement(LEVEL_PROGRAM, screen, settings));
    list.push_back(NewElement(LEVEL_AREA, screen, settings));
    list.push_back(NewElement(LEVEL_ACTOR, screen, settings));
    // The codes come out as 0x000000 for the program, 0x100000 for the window and 0x100000 for the
    // item.
    Renumber(list);
    return list;
}

// ---------------------------------------------------------------------------------------------
// Media files

tagLogFont DefaultFont(std::string_view face) {
    tagLogFont f{};
    f.height = -16; // 12 points at 96 dots per inch
    f.weight = 400;
    SetFieldText(f.faceName, face);
    return f;
}

std::uint32_t DefaultTextColor(std::uint16_t screenColor) {
    switch (screenColor) {
    case 0:
        return 0x000000;
    case 1:
        return 0x0000FF;
    case 2:
        return 0x00FF00;
    case 3:
        return 0x00FFFF;
    default:
        return 0xFFFFFF;
    }
}

std::string_view FileNamePart(std::string_view path) {
    // Both separators count; a path with neither is returned whole.
    const auto sep = path.find_last_of("/\\");
    return sep == std::string_view::npos ? path : path.substr(sep + 1);
}

namespace {

char Lower(char c) {
    // ASCII letters only; bytes of other character sets compare unchanged.
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

bool EqualNoCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (Lower(a[i]) != Lower(b[i])) return false;
    return true;
}

// The extension occurs in the list followed by ";", a blank or the end of the list.
bool InPatternList(std::string_view ext, std::string_view list) {
    if (ext.empty() || ext.size() > list.size()) return false;
    // For example, ".jpg" matches at offset 7 of "*.bmp;*.jpg;..." and is followed by ';'; ".mp"
    // fails on "*.mpg" because 'g' follows it.
    for (std::size_t i = 0; i + ext.size() <= list.size(); ++i) {
        if (!EqualNoCase(list.substr(i, ext.size()), ext)) continue;
        const std::size_t end = i + ext.size();
        if (end == list.size() || list[end] == ';' || list[end] == ' ') return true;
    }
    return false;
}

constexpr std::string_view kImageList = "*.bmp;*.jpg;*.gif;*.png;*.tif";
constexpr std::string_view kOfficeList = "*.doc;*.rtf;*.xls";
constexpr std::string_view kVideoList = "*.avi;*.mpg;*.mpeg;*.wmv;*.mp4";

bool IsStillFileKind(std::uint16_t k) {
    return k == ACT_IMAGE || k == ACT_TEXTFILE || k == ACT_OFFICE;
}

} // namespace

AssignResult AssignMediaFile(tagPrgItem& item, std::string_view path, const tagScreenInfo* screen) {
    if (item.level != LEVEL_ACTOR) return AssignResult::NotAPlayItem;
    // The extension is taken from the file name only, so a dot in a folder name is never used; it
    // keeps its leading dot.
    const std::string_view name = FileNamePart(path);
    const auto dot = name.rfind('.');
    if (dot == std::string_view::npos) return AssignResult::NoExtension;
    const std::string_view ext = name.substr(dot);
    // A path cut to fit MEDIA would name another file.
    if (path.size() >= sizeof(item.actor.MEDIA) || path.find('\0') != std::string_view::npos)
        return AssignResult::PathTooLong;

    std::uint16_t kind;
    // Every check that can fail runs before the item is touched, which keeps it unchanged on any
    // result but Assigned.
    if (EqualNoCase(ext, ".txt")) {
        kind = ACT_TEXTFILE;
    } else if (InPatternList(ext, kImageList)) {
        kind = ACT_IMAGE;
        // A GIF becomes ACT_GIF only for a screen that IsKestrelType accepts and with more than
        // one frame; counting stops at 2, so large files are not scanned whole.
        if (screen && IsKestrelType(screen->TYPE) && EqualNoCase(ext, ".gif") &&
            CountGifFrames(std::string(path), 2) > 1)
            kind = ACT_GIF;
    } else if (InPatternList(ext, kOfficeList)) {
        kind = ACT_OFFICE;
    } else if ((screen && InPatternList(ext, kVideoList)) || EqualNoCase(ext, ".anx")) {
        kind = ACT_MOVIE;
    } else if (EqualNoCase(ext, ".swf")) {
        return AssignResult::NoConverter;
    } else {
        return AssignResult::UnknownExtension;
    }

    auto& a = item.actor;
    const std::uint16_t previous = a.ACTTYPE;
    const bool changed = kind != previous;
    // Every file kind drops the content block, including one left over from a text item.
    item.contentBlock.reset();
    switch (kind) {
    case ACT_IMAGE:
        // The changed guards keep the user's settings when a file of the same kind is picked
        // again.
        if (changed) {
            a.NEGATIVE = 0;
            a.VWASTEXT = 0;
            a.SHOWMODE = 2;
        }
        break;
    case ACT_TEXTFILE:
        if (changed) {
            const std::uint16_t color = screen ? screen->COLOR : 0;
            // VWASTEXT is set only when the screen's COLOR equals kColorFull; without a screen the
            // colour reads as 0.
            a.VWASTEXT = color == kColorFull ? 1 : 0;
            a.SHOWMODE = 2;
            a.NEGATIVE = 0;
            a.LOGFONT = DefaultFont();
            a.FNTCOLOR = DefaultTextColor(color);
        }
        break;
    case ACT_OFFICE:
        if (changed) {
            a.NEGATIVE = 0;
            a.VWASTEXT = 0;
            a.SHOWMODE = 0;
        } else if (!EqualNoCase(ext, ".doc")) {
            a.VWASTEXT = 0;
        }
        break;
    case ACT_MOVIE:
        if (changed) a.SHOWMODE = 2;
        // For movies ACTTIME counts plays minus one, so 1 means two plays; the fields below are
        // cleared on every assignment, not only on a change of kind.
        a.ACTTIME = 1;
        a.NEGATIVE = 0;
        a.SHOWTYPE = 0;
        a.VWASTEXT = 0;
        break;
    case ACT_GIF:
        if (changed) {
            a.SHOWMODE = 2;
            a.NEGATIVE = 0;
        }
        a.ACTTIME = 1;
        a.SHOWTYPE = 0;
        a.VWASTEXT = 0;
        break;
    default:
        break;
    }
    // Switching between the still-file kinds keeps the stay time and the effect.
    if (IsStillFileKind(kind) && changed && !IsStillFileKind(previous)) {
        // For example, a text item given a ".bmp" gets 3 seconds and a random effect, but an image
        // item given a ".doc" keeps its values.
        a.ACTTIME = 3;
        a.SHOWTYPE = kEffectRandom;
    }
    a.ACTTYPE = kind;
    SetFieldText(a.MEDIA, path);
    return AssignResult::Assigned;
}

void SwitchToGif(tagPrgItem& item) {
    auto& a = item.actor;
    // Only the kind and its timing fields change; MEDIA and the display settings stay.
    a.ACTTYPE = ACT_GIF;
    a.SHOWTYPE = 0;
    a.SPEED = 0;
    a.ACTTIME = 1;
    a.NEGATIVE = 0;
}

// These are the same stay time and random effect that AssignMediaFile gives when a still kind is
// first entered.
void SwitchToImage(tagPrgItem& item) {
    auto& a = item.actor;
    a.ACTTYPE = ACT_IMAGE;
    a.SHOWTYPE = kEffectRandom;
    a.SPEED = 0;
    a.ACTTIME = 3;
    a.NEGATIVE = 0;
}

// ---------------------------------------------------------------------------------------------
// Labels and position codes

namespace {

// "[Text]" label: the first characters of the cells, at most 10 display columns.
std::string TextCellsPreview(const ContentBlock* block) {
    std::string out;
    if (!block) return out;
    // This is the same header that dataLength(ACT_TEXT) reads.
    const std::size_t cells = block->at(0) | (static_cast<std::size_t>(block->at(1)) << 8);
    const std::size_t cellSize = block->at(2) == 6 ? 6 : 3;
    int columns = 0;
    for (std::size_t i = 0; i < cells; ++i) {
        const std::size_t off = 3 + i * cellSize;
        // Stops at a cell that would run past the capacity, even when the count claims more.
        if (off + cellSize > block->capacity()) break;
        const std::uint8_t lead = block->at(off + cellSize - 2);
        const std::uint8_t ch = block->at(off + cellSize - 1);
        // A nonzero lead byte makes a two-byte, two-column character; for example, twelve ASCII
        // cells stop after ten, and "Welcome" shows all seven.
        const int width = lead ? 2 : 1;
        if (columns + width > 10) break;
        if (lead) {
            out.push_back(static_cast<char>(lead));
        } else if (ch == 0) {
            break;
        }
        out.push_back(static_cast<char>(ch));
        columns += width;
    }
    return out;
}

} // namespace

std::string ElementLabel(const tagPrgItem& e, const LabelWords& words) {
    switch (e.level) {
    case LEVEL_PROGRAM: {
        std::string s(FieldText(e.program.PRGNAME));
        if (s.empty()) s = words.program;
        // Bits 20 and up hold the program ordinal; for example, the second program has code
        // 0x100000 and reads "Program[2]".
        return s + "[" + std::to_string((e.posCode >> 20) + 1) + "]";
    }
    case LEVEL_AREA: {
        std::string s(FieldText(e.area.AREANAME));
        if (s.empty()) s = words.window;
        // Bits 16-19 hold the window number; for example, the window of NewPlayList has code
        // 0x100000 and reads "Window[1]".
        return s + "[" + std::to_string(((e.posCode >> 16) & 15) + 1) + "]";
    }
    case LEVEL_ACTOR:
        break;
    default:
        return {};
    }
    const auto& a = e.actor;
    const std::string media(FieldText(a.MEDIA));
    switch (a.ACTTYPE) {
    case ACT_UNDEFINED:
        return words.undefined;
    case ACT_CLOCK:
        return words.clock + media;
    case ACT_TEMPERATURE:
        // SHOWMODE bit 1 selects the humidity label.
        return ((a.SHOWMODE & 2) ? words.humidity : words.temperature) + media;
    case ACT_TEXT:
        return words.text + TextCellsPreview(e.contentBlock.get());
    case ACT_RICHTEXT:
        return words.text + media;
    case ACT_TIMECOUNTER:
        return words.timeCounter + media;
    case ACT_WORKCOUNTER:
        return words.workCounter + media;
    default:
        // File kinds show only the file name, without its folder.
        return std::string(FileNamePart(media));
    }
}

bool Renumber(PlayList& list) {
    std::uint32_t programs = 0; // programs seen so far
    std::uint32_t window = 0;   // window ordinal within the program
    std::uint32_t item = 0;     // item ordinal within the window
    std::uint32_t windowCode = 0;
    bool changed = false;
    for (auto& e : list) {
        std::uint32_t code;
        if (e.level == LEVEL_PROGRAM) {
            // The program ordinal goes in bits 20 and up; the window and item counters restart for
            // each program.
            code = programs * 0x100000u;
            ++programs;
            window = 0;
            item = 0;
        } else if (e.level == LEVEL_AREA) {
            // This uses the program count after the increment, and the window ordinal is taken
            // modulo 16 to fit bits 16-19.
            code = (programs * 16u + (window % 16u)) * 0x10000u;
            windowCode = code;
            ++window;
            item = 0;
        } else if (e.level == LEVEL_ACTOR) {
            // Item ordinals fill the low 16 bits below the code of the last window seen.
            code = windowCode + (item & 0xFFFFu);
            ++item;
        } else {
            // Elements of other levels keep their posCode and do not count toward change.
            continue;
        }
        if (e.posCode != code) {
            e.posCode = code;
            changed = true;
        }
    }
    return changed;
}

void FreeContentBlocks(PlayList& list) {
    // Kinds are left as they are, so text items have no content block afterwards.
    for (auto& e : list)
        e.contentBlock.reset();
}

tagPrgItem* ElementAt(PlayList& list, std::ptrdiff_t index) {
    if (index < 0 || static_cast<std::size_t>(index) >= list.size()) return nullptr;
    return &list[static_cast<std::size_t>(index)];
}

const tagPrgItem* ElementAt(const PlayList& list, std::ptrdiff_t index) {
    if (index < 0 || static_cast<std::size_t>(index) >= list.size()) return nullptr;
    return &list[static_cast<std::size_t>(index)];
}

int ProgramOrdinalOf(const PlayList& list, std::ptrdiff_t index) {
    if (index < 0 || static_cast<std::size_t>(index) >= list.size()) return -1;
    int ordinal = -1;
    // Counts the programs up to and including the index; an element before any program gives -1.
    for (std::ptrdiff_t i = 0; i <= index; ++i)
        if (list[static_cast<std::size_t>(i)].level == LEVEL_PROGRAM) ++ordinal;
    return ordinal;
}

std::ptrdiff_t ProgramIndex(const PlayList& list, int ordinal) {
    if (ordinal < 0) return -1;
    int seen = 0;
    for (std::size_t i = 0; i < list.size(); ++i) {
        if (list[i].level != LEVEL_PROGRAM) continue;
        // The post-increment compares before counting, so ordinal 0 finds the first program.
        if (seen++ == ordinal) return static_cast<std::ptrdiff_t>(i);
    }
    return -1;
}

tagPrgItem* SelectedPlayItem(PlayList& list, std::ptrdiff_t selection, std::uint16_t kind) {
    tagPrgItem* e = ElementAt(list, selection);
    if (!e || e->level != LEVEL_ACTOR) return nullptr;
    // A kind of 0 skips this check and accepts any play item.
    if (kind != 0 && e->actor.ACTTYPE != kind) return nullptr;
    return e;
}

} // namespace lumivo
