#pragma once
// The two records that define one LED screen: what the sign is (tagScreenInfo) and how its
// controller is reached (tagCommInfo). Field names in upper case are the keys of the screen and
// playbill files.
//
// Two starting points matter and differ for tagScreenInfo:
//  - a value-initialised record (tagScreenInfo{}) carries the documented defaults of every field
//    (the default screen: TYPE 6, NUMBER 1, COLOR 119, 128 x 64, MODEL 0x5200, fonts 1/29/28);
//  - the reset state (MakeResetScreenInfo()) is what table slots and readers start from: all zero
//    except FONTLIB 1, ASCSIZEM 29, EXTSIZEM 28. Readers start there so that keys missing from a
//    file read as the reset values before normalisation.
// For tagCommInfo both are the same: the defaults, every text empty, SPECIAL null.
#include "base/screen_types.h" // the controller families (TYPE)

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>

namespace lumivo {

// Colour types (COLOR): low 3 bits are the planes (1 red, 2 green, 4 blue), a non-zero high
// nibble means 256 grey levels per plane.
enum ColorType : std::uint16_t {
    kColorMono = 1,
    kColorGreen = 2, // read from files, never offered
    kColorRG = 3,
    kColorRGB = 7,
    kColorMonoGray = 113,
    kColorRGGray = 115,
    kColorFull = 119,
};

// Character set of the controller's built-in font (FONTLIB).
enum FontLib : std::uint16_t {
    kFontAscii = 0,
    kFontGb2312 = 1,
    kFontBig5 = 2,
    kFontShiftJis = 3,
    kFontExtendedAscii = 4,
    kFontKsc5601 = 5,
};

// How the controller is reached (comm type of tagCommInfo).
enum CommType : std::uint8_t {
    kCommSerial = 0,    // RS232/RS485
    kCommGprsDtu = 1,   // GPRS through an external DTU
    kCommNetwork = 2,   // network, controller reached directly
    kCommRelayNet = 3,  // network through a relay server
    kCommRelayGprs = 4, // GPRS device on board, through a relay server
};

inline constexpr std::uint16_t kDefaultModel = 0x5200;      // Kestrel-E
inline constexpr std::uint32_t kDefaultIpAddr = 0xC0A801DE; // 192.168.1.222
inline constexpr std::uint32_t kDefaultIdCode = 0xFFFFFFFF; // 255.255.255.255
inline constexpr std::uint16_t kDefaultIpPort = 5200;
inline constexpr std::int32_t kDefaultBaud = 115200;
inline constexpr std::int32_t kDefaultWaitMs = 1000;

// Font size masks: bit i set = size i of 8, 12, 16, 24, 32, 40, 48, 56 dots.
inline constexpr std::uint16_t kDefaultAscSizeMask = 29; // 8, 16, 24, 32
inline constexpr std::uint16_t kDefaultExtSizeMask = 28; // 16, 24, 32

struct tagScreenInfo {
    std::uint16_t TYPE = kScreenTypeKestrel;
    std::uint8_t NUMBER = 1; // screen ID, 1 to 254
    char SCRNAME[65] = {};   // NUL-terminated, at most 64 characters
    std::uint16_t COLOR = kColorFull;
    std::uint16_t WIDTH = 128; // a multiple of 8, at least 8
    std::uint16_t HEIGHT = 64; // at least 1
    std::uint16_t MODEL = kDefaultModel;
    std::uint16_t FONTLIB = kFontGb2312;
    std::uint16_t ASCSIZEM = kDefaultAscSizeMask;
    std::uint16_t EXTSIZEM = kDefaultExtSizeMask;
};

struct tagCommInfo {
    // Special display mode: null or empty = none, "r:1" = rotated, "p:..." = parts (see
    // screens/screen_parts.h). Owned; copies of the record copy it. Always null for TYPE 7.
    std::optional<std::string> SPECIAL;
    std::uint8_t commType = kCommSerial;
    std::uint8_t hostFlag = 0;  // types 2-4: address the target by name instead of by IP
    std::uint8_t portIndex = 0; // 0 = COM1 ... 98 = COM99
    std::int32_t baud = kDefaultBaud;
    std::int32_t waitMs = kDefaultWaitMs;  // passed to the channel
    char GPRSID[31] = {};                  // DTU ID, device ID or device name
    char DOMAIN[64] = {};                  // relay server domain name
    std::uint32_t IPADDR = kDefaultIpAddr; // most significant byte first
    std::uint32_t IDCODE = kDefaultIdCode;
    std::uint16_t IPPORT = kDefaultIpPort;
    std::int32_t reserved1 = 0; // no file stores the two reserved words
    std::int32_t reserved2 = 1000;
    char USERNAME[31] = {}; // relay server user
    char PASSWORD[31] = {}; // relay server password
};

// Reset state of a table slot (see the top of this file).
tagScreenInfo MakeResetScreenInfo();
tagCommInfo MakeResetCommInfo();

// The text of a fixed-size field, up to its NUL (or the whole field if none).
template <std::size_t N> std::string_view FieldText(const char (&field)[N]) {
    return std::string_view(field, ::strnlen(field, N));
}

// Stores text into a fixed-size field: cut to N-1 bytes (and at an embedded NUL), the rest zeroed.
template <std::size_t N> void SetFieldText(char (&field)[N], std::string_view text) {
    std::size_t n = text.size() < N - 1 ? text.size() : N - 1;
    const void* nul = n ? std::memchr(text.data(), '\0', n) : nullptr;
    if (nul) n = static_cast<std::size_t>(static_cast<const char*>(nul) - text.data());
    std::memset(field, 0, N);
    if (n) std::memcpy(field, text.data(), n);
}

bool operator==(const tagScreenInfo& a, const tagScreenInfo& b);
bool operator==(const tagCommInfo& a, const tagCommInfo& b);

// Brings a record read from a file into range: WIDTH of 8 or less becomes 8, else rounded down
// to a multiple of 8; HEIGHT 0 becomes 1; TYPE other than 6 and 7 becomes 6; a MODEL not in the
// models table becomes 0x5200; NUMBER 0 or 255 becomes 1. Returns true when anything changed.
bool NormaliseScreenInfo(tagScreenInfo& info);

// Dotted quad, most significant byte first (0xC0A801DE <-> "192.168.1.222").
std::string DottedQuad(std::uint32_t value);
// Reads up to four decimal groups separated by "."; missing or non-numeric groups read as 0,
// each group is kept to its low 8 bits. Never fails.
std::uint32_t ParseDottedQuad(std::string_view text);

} // namespace lumivo
