#pragma once
// The screen table text file ("screen.cfg", "*.screens", "screen.cf_"): one [SCREEN] ...
// [/SCREEN] section of KEY=value lines per screen, CR LF line ends.
#include "base/keyvalue.h"
#include "screens/screen_info.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace lumivo {

class CScreenData;

// Longest line kept by the file reader; the rest of a longer line is skipped.
inline constexpr std::size_t kScreenFileMaxLine = 64 * 1024;

// Applies one trimmed key line of a screen section to the records. Keys are matched by the start
// of the line, case-sensitive, in the readers' order (SCRNAME, TYPE, COLOR, WIDTH, HEIGHT, NUMBER,
// MODEL, BARSET, COMM, GPRSID, IPADDR, IDCODE, IPPORT, FONTLIB, ASCSIZEM, EXTSIZEM, USERNAME,
// PASSWORD, SPECIAL, DOMAIN); the value is what follows the first "=", trimmed of whitespace.
// Numbers saturate at the 32-bit limits before they are cut to their field. Texts are cut to their
// field. Returns false when no key matched. The playbill reader reads its SCREEN section with this
// too (it keeps only the screen record, the route values go to a scratch record).
bool ApplyScreenKeyLine(std::string_view line, tagScreenInfo& info, tagCommInfo& comm);

// Line-at-a-time reader of the screen file into a table. The table must be freshly reset.
class ScreenFileReader {
public:
    explicit ScreenFileReader(CScreenData& table) : table_(table) {}

    // One line without its line end (whitespace is trimmed here). Returns false once the table
    // is full and further lines are not wanted.
    bool Feed(std::string_view line);
    // Ends the file: a section still open is dropped (its slot returns to the reset state).
    void Finish();
    // True when normalising any accepted record changed it.
    bool Changed() const { return changed_; }
    bool Full() const;

private:
    CScreenData& table_;
    bool open_ = false;
    bool changed_ = false;
};

// Reads a whole file image into a freshly reset table; returns whether normalisation changed a
// record. Used by CScreenData::Load and by the fuzz target.
bool ReadScreenFileBytes(std::string_view bytes, CScreenData& table);

// The file image of a table (every screen up to the count).
std::string WriteScreenFileBytes(const CScreenData& table);

} // namespace lumivo
