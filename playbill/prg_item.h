#pragma once
// The play-list model: one element (program, window or play item) is a fixed-size tagPrgItem;
// a play list is the flat, depth-first list of the elements of one screen. Nesting is given by
// each element's level, never by pointers.
#include "screens/screen_info.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace lumivo {

// Element levels; SCREEN is the screen section of a playbill file and never a list element.
enum PrgLevel : std::int32_t {
    LEVEL_SCREEN = 1,
    LEVEL_PROGRAM = 2,
    LEVEL_AREA = 3,
    LEVEL_ACTOR = 4,
};

// Play-item kinds (ACTTYPE).
enum ActType : std::uint16_t {
    ACT_UNDEFINED = 0,
    ACT_IMAGE = 1,
    ACT_TEXTFILE = 2,
    ACT_OFFICE = 3,
    ACT_MOVIE = 4,
    ACT_CLOCK = 5,
    ACT_TEXT = 6, // character cells in the content block
    ACT_GIF = 7,
    ACT_RICHTEXT = 8, // RTF in the content block
    ACT_TEMPERATURE = 9,
    ACT_TIMECOUNTER = 10,
    ACT_WORKCOUNTER = 11,
};

inline constexpr std::uint16_t kEffectRandom = 0x8000; // SHOWTYPE bit 15

// Text font description (LOGFONT).
struct tagLogFont {
    std::int32_t height;
    std::int32_t width;
    std::int32_t escapement;
    std::int32_t orientation;
    std::int32_t weight;
    std::uint8_t italic;
    std::uint8_t underline;
    std::uint8_t strikeOut;
    std::uint8_t charSet;
    std::uint8_t outPrecision;
    std::uint8_t clipPrecision;
    std::uint8_t quality;
    std::uint8_t pitchAndFamily;
    char faceName[32]; // at most 31 characters
};

struct tagProgramBody {
    char PRGNAME[65];
    char BACKGRD[261];      // background image path, empty for none
    std::uint16_t SHOWMODE; // 0 centre, 1 zoom, 2 stretch, 3 tile; above 3 reads as 0
    std::uint8_t DISPATTR;  // bit 7: keep the previous display
    std::uint8_t LOOPCNT;   // 1 to 254, used when PLAYTIME is 0
    std::uint16_t PLAYTIME; // seconds, 0 = play LOOPCNT rounds
    // flags (bits 0-6 Sunday..Saturday, bit 8 period enabled), begin and end as hour << 8 | min.
    std::uint16_t TIMESCH[3];
};

struct tagAreaBody {
    std::int16_t LEFT; // multiple of 8
    std::int16_t TOP;
    std::uint16_t WIDTH; // multiple of 8, at least 8
    std::uint16_t HEIGHT;
    std::uint8_t WAITTYPE; // 0 still, 1 loop, 2 hide
    std::uint8_t BORDER;
    char AREANAME[33]; // at most 32 characters
};

struct tagActorBody {
    std::uint16_t ACTTYPE;
    std::uint16_t SHOWTYPE; // effect code, bit 15 random
    std::uint16_t SPEED;    // 0 (fastest) to 99
    std::uint16_t ACTTIME;  // stay seconds; for movies and GIFs the plays minus one
    char MEDIA[262];        // file path, caption or counter format depending on the kind
    std::uint16_t SHOWMODE;
    tagLogFont LOGFONT;
    std::uint32_t FNTCOLOR; // 0x00BBGGRR
    std::uint32_t BGCOLOR;  // 0x00BBGGRR
    std::uint8_t TRANSP;    // bit 7: has a colour key, bits 4-6 its red, green, blue
    std::int32_t NEGATIVE;
    std::int32_t VWASTEXT;
    std::uint8_t TCMODE;
    std::uint16_t TCBASE[6]; // year, month, day, hour, minute, second
    char TCTEXT[120];
    std::int32_t TXT2IMG;
    std::int32_t TIMEADJ;
};

// The content block of a text item. It is logically capacity() bytes long; only the first
// bytes().size() are stored, the rest read as zero. Reading never goes past the stored bytes.
class ContentBlock {
public:
    static constexpr std::size_t kNewCapacity = 16384;  // made by the editor
    static constexpr std::size_t kReadCapacity = 16394; // read from a playbill file

    explicit ContentBlock(std::size_t capacity = kNewCapacity) : capacity_(capacity) {}
    // Stores data, cut to the capacity.
    ContentBlock(std::size_t capacity, std::span<const std::uint8_t> data);

    std::size_t capacity() const { return capacity_; }
    std::span<const std::uint8_t> bytes() const { return data_; }
    std::uint8_t at(std::size_t i) const { return i < data_.size() ? data_[i] : 0; }
    // Replaces the stored bytes (cut to the capacity).
    void assign(std::span<const std::uint8_t> data);

    // Length the block has as a block of the given kind: ACT_TEXT 3 + cells x cell size (cell
    // size 6 when byte 2 is 6, else 3), ACT_RICHTEXT 4 + its i32 length; any other kind the
    // stored length. Never more than the capacity.
    std::size_t dataLength(std::uint16_t actType) const;

    bool operator==(const ContentBlock& o) const = default;

private:
    std::size_t capacity_;
    std::vector<std::uint8_t> data_;
};

// One element of a play list. The body is chosen by level; the three bodies share storage and a
// new element is zero-filled. The content block is owned and deep-copied with the element.
struct tagPrgItem {
    std::uintptr_t hTreeItem = 0; // node in the tree display, run-time only
    std::uint32_t posCode = 0;    // valid after Renumber
    std::int32_t level = 0;
    union {
        tagProgramBody program;
        tagAreaBody area;
        tagActorBody actor;
    };
    std::unique_ptr<ContentBlock> contentBlock; // text kinds only

    tagPrgItem() { ResetBody(); }
    explicit tagPrgItem(std::int32_t lvl) : level(lvl) { ResetBody(); }
    tagPrgItem(const tagPrgItem& o);
    tagPrgItem& operator=(const tagPrgItem& o);
    tagPrgItem(tagPrgItem&& o) noexcept = default;
    tagPrgItem& operator=(tagPrgItem&& o) noexcept = default;
    ~tagPrgItem() = default;

    // Zero-fills the body and drops the content block (level and posCode stay).
    void ResetBody();
};

static_assert(sizeof(tagActorBody) >= sizeof(tagProgramBody));

using PlayList = std::vector<tagPrgItem>;

// Values of section "CUSTOM" of the settings file that new elements take.
struct NewElementSettings {
    std::int32_t defaultTextMode = 1;  // not 0: new text items are ACT_RICHTEXT, else ACT_TEXT
    std::int32_t defaultTextSize = -1; // 0-7: size bits of the new text-mode cells; -1 keep
    std::uint16_t defaultEffect = kEffectRandom;
};

// A new element of level 2, 3 or 4 with its defaults. A window covers the whole screen (0 x 0
// without a screen). Any other level gives a zero-filled element of that level.
tagPrgItem NewElement(std::int32_t level, const tagScreenInfo* screen,
                      const NewElementSettings& settings = {});

// A new play list: one program, one full-screen window, one "Welcome" text item.
PlayList NewPlayList(const tagScreenInfo* screen, const NewElementSettings& settings = {});

// The default content blocks of new text items.
ContentBlock DefaultTextBlock(std::int32_t defaultTextSize);
ContentBlock DefaultRichTextBlock();

// Result of AssignMediaFile.
enum class AssignResult {
    Assigned,
    NoExtension,
    UnknownExtension,
    NoConverter,  // ".swf": no film converter on this system
    PathTooLong,  // the path does not fit MEDIA
    NotAPlayItem, // the element is not of level 4
};

// Decides the kind of a play item from the file's extension and sets the kind's defaults. On any
// result but Assigned the item is left unchanged. screen is the current screen (null: none).
AssignResult AssignMediaFile(tagPrgItem& item, std::string_view path, const tagScreenInfo* screen);

// The editor's "View as animator" / "View as still image".
void SwitchToGif(tagPrgItem& item);
void SwitchToImage(tagPrgItem& item);

// Default text font: face (localisable, "Arial"), 12 points at 96 dots per inch, weight 400.
tagLogFont DefaultFont(std::string_view face = "Arial");
// Default text colour (0x00BBGGRR) of a screen's COLOR.
std::uint32_t DefaultTextColor(std::uint16_t screenColor);

// Number of image frames of a GIF file, counting stops at `limit`; 0 when the file cannot be
// read as a GIF.
int CountGifFrames(const std::string& path, int limit = 2);

// Bracketed words of labels; the language files replace the English ones.
struct LabelWords {
    std::string program = "Program";
    std::string window = "Window";
    std::string undefined = "[Undefined]";
    std::string clock = "[Clock]";
    std::string temperature = "[Temperature]";
    std::string humidity = "[Humidity]";
    std::string text = "[Text]";
    std::string timeCounter = "[Time counter]";
    std::string workCounter = "[Work counter]";
};

// The text shown for an element in the tree and in lists (bytes of the screen's character set
// for text items). Elements of other levels give an empty text.
std::string ElementLabel(const tagPrgItem& element, const LabelWords& words = LabelWords{});

// The file-name part of a path (after the last "/" or "\").
std::string_view FileNamePart(std::string_view path);

// Recomputes every posCode; true when at least one code changed.
bool Renumber(PlayList& list);

// Releases the content block of every element.
void FreeContentBlocks(PlayList& list);

// Lookups used by the commands.
tagPrgItem* ElementAt(PlayList& list, std::ptrdiff_t index);
const tagPrgItem* ElementAt(const PlayList& list, std::ptrdiff_t index);
// 0-based ordinal of the program that holds the element at index (the program itself counts),
// -1 when no program precedes it or the index is outside the list.
int ProgramOrdinalOf(const PlayList& list, std::ptrdiff_t index);
// Index of the PROGRAM element with the given ordinal, -1 when there is none.
std::ptrdiff_t ProgramIndex(const PlayList& list, int ordinal);
// The selected element as a play item of kind k (k = 0 accepts any kind); null otherwise.
tagPrgItem* SelectedPlayItem(PlayList& list, std::ptrdiff_t selection, std::uint16_t kind);

// Text of a fixed field and its setter live in screens/screen_info.h (FieldText, SetFieldText).

} // namespace lumivo
