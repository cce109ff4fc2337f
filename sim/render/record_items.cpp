/*
 * Rebuilds play items from program data records that carry no picture (character cells, clocks,
 * sensor readings, time and work counters). ItemFromRecord decodes each kind's fixed bytes into
 * actor fields, and the font height comes from LogFontHeightOfSizeCode. A kind it does not know
 * gives nothing, so the caller can handle that kind another way.
 */
#include "sim/render/record_items.h"

#include "render/logfont.h"
#include "screens/screen_info.h"

#include <algorithm>

namespace lumivo::sim {

namespace {

// Point size for each size code 0 to 7.
constexpr int kSizePoints[8] = {8, 12, 16, 24, 32, 40, 48, 56};

uint16_t u16(const ctl::RecordBytes& r, std::size_t at) {
    // Little-endian 16-bit value at byte `at`.
    return static_cast<uint16_t>(r[at] | (r[at + 1] << 8));
}

uint32_t rgb(uint8_t red, uint8_t green, uint8_t blue) {
    // Red goes in the low byte and blue in bits 16 to 23.
    return uint32_t{red} | uint32_t{green} << 8 | uint32_t{blue} << 16;
}

// Colour bits 1, 2, 4 (red, green, blue) as full components.
uint32_t rgbOfBits(unsigned bits) {
    // Bits 5 (red and blue) give 0xFF00FF.
    return rgb(bits & 1 ? 255 : 0, bits & 2 ? 255 : 0, bits & 4 ? 255 : 0);
}

// The caption or format text: the block up to its NUL.
std::string_view textOf(std::string_view block) {
    // When there is no NUL, the whole block is the text.
    return block.substr(0, block.find('\0'));
}

void setBaseDate(tagActorBody& a, uint32_t date) {
    // Year above bit 9, month in bits 5 to 8, day in bits 0 to 4: (24<<9)|(3<<5)|15 = 12399 gives
    // 24, 3, 15.
    a.TCBASE[0] = static_cast<uint16_t>(date >> 9);
    a.TCBASE[1] = static_cast<uint16_t>((date >> 5) & 0x0F);
    a.TCBASE[2] = static_cast<uint16_t>(date & 0x1F);
}

// The size code (low bits) and text style (bits 4-6) of a byte 6.
void setSizeAndStyle(tagActorBody& a, uint8_t b, int dpiY) {
    a.LOGFONT.height = LogFontHeightOfSizeCode(b & 0x0F, dpiY);
    // Style bits stay in place and are not shifted down.
    a.VWASTEXT = b & 0x70;
}

// The cells of a kind-3 block (a leading 4 for 6-byte cells, 1 for 3-byte cells) as the content
// block of a text item.
std::unique_ptr<ContentBlock> cellsBlock(std::string_view block) {
    if (block.empty()) return nullptr;
    const std::size_t size = static_cast<uint8_t>(block[0]) == 4 ? 6 : 3;
    // The count is stored in two bytes, so it is capped at 0xFFFF, and a trailing partial cell is
    // dropped. A block with a leading 1 and 20 more bytes gives 6 cells of 3 bytes.
    const std::size_t cells = std::min<std::size_t>((block.size() - 1) / size, 0xFFFF);
    std::vector<uint8_t> data;
    data.reserve(3 + cells * size);
    // Head of the content: count low byte, count high byte, cell size, then the cells.
    data.push_back(static_cast<uint8_t>(cells & 0xFF));
    data.push_back(static_cast<uint8_t>(cells >> 8));
    data.push_back(static_cast<uint8_t>(size));
    data.insert(data.end(), block.begin() + 1, block.begin() + 1 + std::ptrdiff_t(cells * size));
    const std::size_t capacity = std::max(ContentBlock::kReadCapacity, data.size());
    return std::make_unique<ContentBlock>(capacity, data);
}

} // namespace

int32_t LogFontHeightOfSizeCode(int code, int dpiY) {
    // Codes outside 0 to 7 use code 2 (16 points).
    const int points = kSizePoints[code >= 0 && code < 8 ? code : 2];
    // The smallest pixel height that reads back as those points.
    int32_t pixels = static_cast<int32_t>(int64_t{points} * std::max(dpiY, 1) / 72);
    while (pixels > 1 && pointsFromPixels(pixels - 1, dpiY) >= points)
        --pixels;
    while (pointsFromPixels(pixels, dpiY) < points && pixels < kMaxFontPixels)
        ++pixels;
    // Returned negative, which in LOGFONT asks for character height rather than cell height.
    return -pixels;
}

std::optional<tagPrgItem> ItemFromRecord(const ctl::RecordBytes& r, std::string_view block,
                                         int dpiY) {
    tagPrgItem item(LEVEL_ACTOR);
    tagActorBody& a = item.actor;
    a.LOGFONT = DefaultFont();
    switch (r[0]) {
    case ctl::kRecCells:
        a.ACTTYPE = ACT_TEXT;
        a.TRANSP = r[1];
        a.SHOWTYPE = u16(r, 4);
        a.SPEED = u16(r, 6);
        a.ACTTIME = u16(r, 8);
        // Bits 4 to 6 of byte 10 go to bits 28 to 30, and byte 14 goes to bits 16 to 23.
        a.TXT2IMG = static_cast<int32_t>(uint32_t{(r[10] >> 4) & 7u} << 28 | uint32_t{r[14]} << 16);
        a.BGCOLOR = rgb(r[11], r[12], r[13]);
        // Cell items return here and get no MEDIA text; their content is the cells block.
        item.contentBlock = cellsBlock(block);
        return item;
    case ctl::kRecClock: {
        a.ACTTYPE = ACT_CLOCK;
        // Big-endian, unlike u16.
        a.SHOWMODE = static_cast<uint16_t>(r[4] << 8 | r[5]);
        setSizeAndStyle(a, r[6], dpiY);
        a.FNTCOLOR = rgb(r[7], r[8], r[9]);
        a.ACTTIME = u16(r, 10);
        const int32_t minutes = int32_t{r[13]} * 60 + (r[12] & 0x7F);
        // Byte 13 holds the hours, the low 7 bits of byte 12 the minutes, and bit 7 the sign: 2
        // and 0x9E give -150.
        a.TIMEADJ = (r[12] & 0x80) ? -minutes : minutes;
        break;
    }
    case ctl::kRecSensor:
        a.ACTTYPE = ACT_TEMPERATURE;
        a.TRANSP = r[1];
        a.SHOWMODE = r[4];
        setSizeAndStyle(a, r[6], dpiY);
        a.FNTCOLOR = rgb(r[7], r[8], r[9]);
        a.ACTTIME = u16(r, 10);
        break;
    case ctl::kRecTimeCounter: {
        a.ACTTYPE = ACT_TIMECOUNTER;
        a.TRANSP = r[1];
        const uint16_t t = u16(r, 4);
        a.TCBASE[3] = static_cast<uint16_t>(t >> 11);
        a.TCBASE[4] = static_cast<uint16_t>((t >> 5) & 0x3F);
        // The time is packed as hours in bits 11 to 15 and minutes in bits 5 to 10, and the low
        // five bits count two-second steps.
        a.TCBASE[5] = static_cast<uint16_t>((t & 0x1F) * 2);
        setSizeAndStyle(a, r[6], dpiY);
        a.FNTCOLOR = rgbOfBits(r[7]);
        a.TCMODE = r[9];
        a.ACTTIME = u16(r, 10);
        // Here the base date is read little-endian from bytes 12 to 14; the work counter reads it
        // big-endian.
        setBaseDate(a, uint32_t{r[12]} | uint32_t{r[13]} << 8 | uint32_t{r[14]} << 16);
        break;
    }
    case ctl::kRecWorkCounter:
        a.ACTTYPE = ACT_WORKCOUNTER;
        a.TCMODE = r[1];
        a.SHOWMODE = static_cast<uint16_t>(r[4] << 8 | r[5]);
        a.LOGFONT.height = LogFontHeightOfSizeCode(r[6] & 0x0F, dpiY);
        // The high nibble of byte 6 gives the colour bits, and its low nibble gives the size.
        a.FNTCOLOR = rgbOfBits(static_cast<unsigned>(r[6] >> 4));
        a.TIMEADJ = static_cast<int16_t>(u16(r, 7));
        a.TXT2IMG = r[9];
        a.ACTTIME = u16(r, 10);
        setBaseDate(a, uint32_t{r[12]} << 16 | uint32_t{r[13]} << 8 | uint32_t{r[14]});
        break;
    default:
        return std::nullopt;
    }
    SetFieldText(a.MEDIA, textOf(block));
    return item;
}

} // namespace lumivo::sim
