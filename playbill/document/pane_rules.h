#pragma once
// The rules of the property panes, without windows: which attribute a control edits, its range
// and its transformation. The panes in ui/panes only drive these and write the results back
// through CPrgListDoc::modifyElement.
#include "playbill/prg_item.h"

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace lumivo {

// "Speed": the entry shows 100 - SPEED (0 when SPEED is 100 or more); an entry outside 1..100
// is taken at the nearer bound.
int SpeedEntry(std::uint16_t speed);
int ClampSpeedEntry(int entry);
std::uint16_t SpeedFromEntry(int entry);

// "Stay": 0 to 999 seconds, 0 to 255 for sensors.
int StayMaximum(std::uint16_t actType);
int ClampStay(int entry, std::uint16_t actType);

// "Show": the effect list and what choosing an entry does to the stay field.
class EffectChoiceRules {
public:
    // The stay field of a scroll counts repeats and is labelled "Redo" without a unit.
    static bool StayCountsRepeats(std::uint16_t effectCode);
    // The ACTTIME after choosing `newCode` on an item showing `oldCode` with `actTime`: changed
    // only when the effect class (scroll or not) changes.
    static std::uint16_t ActTimeAfter(std::uint16_t oldCode, std::uint16_t newCode,
                                      std::uint16_t actTime);
    // Index in the 68-entry list of a stored SHOWTYPE; an unknown code shows entry 0.
    static int ListIndexOf(std::uint16_t showType);
    static std::uint16_t CodeAt(int listIndex);
    // Applies the choice of list entry `listIndex` to an item.
    static void Choose(tagActorBody& item, int listIndex);
};

// "Transparent color": bit 7 of TRANSP switches the colour key, bits 4-6 hold its red, green
// and blue; bits 0-3 are kept.
namespace transp {
bool KeyOn(std::uint8_t transp);
std::uint8_t WithKey(std::uint8_t transp, bool on);
// The colour (0x00BBGGRR) bits 4-6 give.
std::uint32_t KeyColor(std::uint8_t transp);
std::uint8_t WithKeyColor(std::uint8_t transp, std::uint32_t colorRef);
} // namespace transp
// The colours a screen offers (0x00BBGGRR): as many as it has, 8 when its COLOR gives none.
std::vector<std::uint32_t> ScreenColors(const tagScreenInfo* screen);

// Window position and size, corrected as each entry is accepted.
struct WindowGeometry {
    int left = 0;
    int top = 0;
    int width = 8;
    int height = 8;
    friend bool operator==(const WindowGeometry&, const WindowGeometry&) = default;
};
class WindowGeometryRules {
public:
    WindowGeometryRules(int screenWidth, int screenHeight) : sw_(screenWidth), sh_(screenHeight) {}
    WindowGeometry SetLeft(WindowGeometry g, int left) const;
    WindowGeometry SetWidth(WindowGeometry g, int width) const;
    WindowGeometry SetTop(WindowGeometry g, int top) const;
    WindowGeometry SetHeight(WindowGeometry g, int height) const;

private:
    int sw_;
    int sh_;
};
WindowGeometry GeometryOf(const tagAreaBody& area);
void StoreGeometry(tagAreaBody& area, const WindowGeometry& g);

// The border byte of a window and the border selector's groups.
struct BorderChoice {
    int type = 0;               // 0 none, 1-4 border A-D (bits 4-6)
    bool anticlockwise = false; // bit 7
    int speed = 0;              // 0 fast, 1 normal, 2 slow (bits 0-1)
    bool red = false;           // bit 3
    bool twoColors = false;     // bit 2
    friend bool operator==(const BorderChoice&, const BorderChoice&) = default;
};
BorderChoice BorderFromByte(std::uint8_t border);
std::uint8_t BorderToByte(const BorderChoice& choice);
// Side of the border sample: half the area's side rounded up to a multiple of 8.
int BorderSampleSide(int areaSide);

// The program pane.
class ProgramPaneRules {
public:
    static constexpr int kDefaultPlayTimeShown = 300;
    static bool ClearsPreviousDisplay(const tagProgramBody& p) { return (p.DISPATTR & 0x80) == 0; }
    static void SetClearsPreviousDisplay(tagProgramBody& p, bool clears);
    // SHOWMODE above 3 reads as 0; true when the stored value had to be put back.
    static bool NormaliseMode(tagProgramBody& p);
    static bool UsesPlayTime(const tagProgramBody& p) { return p.PLAYTIME != 0; }
    // The play-time entry shown: PLAYTIME, or 300 while "Repeat" is chosen.
    static int PlayTimeShown(const tagProgramBody& p);
    static int ClampLoopCount(int entry); // 1 to 254
    static int ClampPlayTime(int entry);  // 1 to 65526
    // Choosing "Repeat" clears PLAYTIME; choosing "Play time" stores the play-time entry.
    static void ChooseRepeat(tagProgramBody& p, int loopEntry);
    static void ChoosePlayTime(tagProgramBody& p, int playTimeEntry);
    static bool PeriodOn(const tagProgramBody& p) { return (p.TIMESCH[0] & 0x100) != 0; }
    static void SetPeriodOn(tagProgramBody& p, bool on);
    static bool WeekDay(const tagProgramBody& p, int day) { return (p.TIMESCH[0] >> day) & 1; }
    static void SetWeekDay(tagProgramBody& p, int day, bool on); // 0 = Sunday
    // Begin and end as hour << 8 | minute.
    static void SetBegin(tagProgramBody& p, int hour, int minute);
    static void SetEnd(tagProgramBody& p, int hour, int minute);
    static std::string TimeText(std::uint16_t hourMinute); // "HH:mm"
};

// The window pane's name and waiting mode.
inline constexpr std::size_t kMaxAreaName = 32;

// Picture, GIF and movie panes.
inline constexpr int kFitModeCount = 4; // "Center", "Zoom", "Stretch", "Tile"
// "Repeat" of GIFs and movies shows ACTTIME + 1, 1 to 1000.
int RepeatEntry(std::uint16_t actTime);
std::uint16_t ActTimeFromRepeat(int entry);
// GIF information: the delays (hundredths) are taken as 10 when <= 0 and 255 when >= 256.
int GifDurationHundredths(const std::vector<int>& delays);
std::string HundredthsText(long long hundredths); // "%d.%02d"

// Rich text pane: TXT2IMG bit 24 row spacing on, low 16 bits the row height 7..128, bits 16-23
// the Y offset 0..30.
class RichTextPaneRules {
public:
    static constexpr int kMinRow = 7, kMaxRow = 128, kDefaultRow = 16, kMaxYOffset = 30;
    static bool RowSpacingOn(std::int32_t t) { return (t >> 24) & 1; }
    static int RowHeight(std::int32_t t) { return t & 0xFFFF; }
    static int YOffset(std::int32_t t) { return (t >> 16) & 0xFF; }
    static std::int32_t WithRowSpacingOn(std::int32_t t, bool on);
    static std::int32_t WithRowHeight(std::int32_t t, int rows);
    static std::int32_t WithYOffset(std::int32_t t, int offset);
    // A stored row height outside 7..128 becomes 16, a Y offset above 30 becomes 0; true when
    // anything was put back.
    static bool Normalise(std::int32_t& t);
    // The RTF of a content block (4-byte length, then the text with its NUL) and back.
    static std::string RtfOf(const ContentBlock& block);
    // False (block unchanged) when the RTF does not fit the block.
    static bool StoreRtf(ContentBlock& block, std::string_view rtf);
};

// Text-mode cells (ACT_TEXT): byte 0-1 the cell count, byte 2 the cell size (3 or 6), then
// per cell the character bytes and an attribute byte.
struct TextCell {
    std::array<std::uint8_t, 4> attr{}; // a 3-byte cell keeps attr[0] only
    std::uint8_t lead = 0;              // 0 for a single-byte character
    std::uint8_t ch = 0;
    friend bool operator==(const TextCell&, const TextCell&) = default;
};
class TextModeRules {
public:
    static std::vector<TextCell> Cells(const ContentBlock& block);
    static std::uint8_t CellSize(const ContentBlock& block);
    // Writes cells in the block's cell size; false when they do not fit.
    static bool StoreCells(ContentBlock& block, const std::vector<TextCell>& cells,
                           std::uint8_t cellSize);
    // "Line spacing": bits 20-23 of TXT2IMG, 0 to 15 pixels.
    static int LineSpacing(std::int32_t txt2img) { return (txt2img >> 20) & 0xF; }
    static std::int32_t WithLineSpacing(std::int32_t txt2img, int pixels);
    // Font size list: the size bits (0-2 of the first attribute byte) give 8 to 56 dots.
    static constexpr std::array<int, 8> kSizeDots = {8, 12, 16, 24, 32, 40, 48, 56};
    static void SetSizeBits(std::vector<TextCell>& cells, int sizeIndex);
    // New cells of typed text, each keeping the attributes of the cell it replaces (new ones
    // those of the last cell, 0x12 without any).
    static std::vector<TextCell> CellsForText(const std::vector<TextCell>& old,
                                              std::string_view screenBytes, bool doubleByteCharset);
};

// Clock pane: SHOWMODE bits, the date styles and the time adjustment.
class ClockPaneRules {
public:
    static constexpr std::size_t kMaxCaption = 20;
    static constexpr int kStyleCount = 8;
    static constexpr std::uint16_t kStyleMask = 0x3800;
    static std::uint16_t StyleValue(int listIndex); // list order of the date styles
    static int StyleIndex(std::uint16_t showMode);
    static std::uint16_t WithStyle(std::uint16_t showMode, int listIndex);
    static std::uint16_t WithBit(std::uint16_t showMode, int bit, bool on);
    // The sample line of a style at a given moment; fontLib chooses the word for the Chinese
    // style on Asian screens.
    static std::string StyleSample(int listIndex, int year, int month, int day, int hour,
                                   int minute, std::uint16_t fontLib);
    // TIMEADJ minutes as " +HH:MM" / " -HH:MM".
    static std::string AdjustText(std::int32_t minutes);
};

// Sensor pane: 0 Celsius, 1 Fahrenheit, 2 humidity.
class SensorPaneRules {
public:
    static constexpr std::size_t kMaxCaption = 50;
    static bool HumidityAllowed(const tagScreenInfo* screen);
    // Puts a humidity item back to Celsius on a screen without humidity; true when changed.
    static bool Normalise(tagActorBody& item, const tagScreenInfo* screen);
};

// Time-counter pane.
class TimeCounterPaneRules {
public:
    static constexpr std::size_t kMaxContent = 60;
    static constexpr std::array<const char*, 8> kTags = {"{!d}",  "{!h}",  "{!m}",  "{!s}",
                                                         "{!h+}", "{!h2}", "{!m2}", "{!s2}"};
    // Inserts a tag at a byte position; the text stays unchanged when it would exceed 60 bytes.
    static bool InsertTag(std::string& text, std::size_t position, int tag);
    static void SetBaseDate(tagActorBody& item, int year, int month, int day);
    static void SetBaseTime(tagActorBody& item, int hour, int minute, int second);
};

// Work-counter pane.
class WorkCounterPaneRules {
public:
    static constexpr std::array<int, 4> kHoursChoices = {8, 12, 16, 24};
    static constexpr int kMaxStart = 16;
    static int HoursOfDay(std::uint16_t showMode) { return (showMode >> 8) & 0xFF; }
    static int StartHour(std::int32_t txt2img) { return (txt2img & 0xF8) >> 3; }
    static void SetWeekDay(tagActorBody& item, int day, bool on); // 0 = Sunday
    // Both keep start + hours within 24 by moving the start.
    static void SetHoursOfDay(tagActorBody& item, int hours);
    static void SetStartHour(tagActorBody& item, int start);
    // Font point size (LOGFONT height as pixels at 96 dpi, negative) and back.
    static int PointSize(const tagLogFont& font);
    static void SetPointSize(tagLogFont& font, int points);
};

// The kind list of the clock and counter panes ("Clock", "Time counter", "Work counter"):
// converts a time item to another of the three kinds with that kind's defaults; the font,
// colour, stay and effect stay.
void ConvertTimeItem(tagActorBody& item, std::uint16_t kind);

} // namespace lumivo
