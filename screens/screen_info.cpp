/*
 * Builds the reset records of a table slot, compares records field by field, pulls a screen record
 * read from a file back into range, and converts IPv4 values between a 32-bit number and dotted
 * text.
 */
#include "screens/screen_info.h"

#include "screens/models.h"

namespace lumivo {

// Every field is set here, so the value-initialised defaults of the struct never reach a slot;
// SCRNAME stays all zero.
tagScreenInfo MakeResetScreenInfo() {
    tagScreenInfo info;
    info.TYPE = 0;
    info.NUMBER = 0;
    info.COLOR = 0;
    info.WIDTH = 0;
    info.HEIGHT = 0;
    info.MODEL = 0;
    info.FONTLIB = kFontGb2312;
    info.ASCSIZEM = kDefaultAscSizeMask;
    info.EXTSIZEM = kDefaultExtSizeMask;
    return info;
}

tagCommInfo MakeResetCommInfo() {
    return tagCommInfo{};
}

// Names are compared only up to their NUL, so bytes left after it in the field do not make two
// records differ.
bool operator==(const tagScreenInfo& a, const tagScreenInfo& b) {
    return a.TYPE == b.TYPE && a.NUMBER == b.NUMBER &&
           FieldText(a.SCRNAME) == FieldText(b.SCRNAME) && a.COLOR == b.COLOR &&
           a.WIDTH == b.WIDTH && a.HEIGHT == b.HEIGHT && a.MODEL == b.MODEL &&
           a.FONTLIB == b.FONTLIB && a.ASCSIZEM == b.ASCSIZEM && a.EXTSIZEM == b.EXTSIZEM;
}

// A null SPECIAL and an empty one compare unequal here, and the reserved words take part even
// though no file stores them.
bool operator==(const tagCommInfo& a, const tagCommInfo& b) {
    return a.SPECIAL == b.SPECIAL && a.commType == b.commType && a.hostFlag == b.hostFlag &&
           a.portIndex == b.portIndex && a.baud == b.baud && a.waitMs == b.waitMs &&
           FieldText(a.GPRSID) == FieldText(b.GPRSID) &&
           FieldText(a.DOMAIN) == FieldText(b.DOMAIN) && a.IPADDR == b.IPADDR &&
           a.IDCODE == b.IDCODE && a.IPPORT == b.IPPORT && a.reserved1 == b.reserved1 &&
           a.reserved2 == b.reserved2 && FieldText(a.USERNAME) == FieldText(b.USERNAME) &&
           FieldText(a.PASSWORD) == FieldText(b.PASSWORD);
}

// Example: WIDTH 130 becomes 128 and WIDTH 5 becomes 8. The result comes from comparing with the
// copy taken first, so a field set to the value it already had, such as WIDTH 8, counts as
// unchanged.
bool NormaliseScreenInfo(tagScreenInfo& info) {
    const tagScreenInfo before = info;
    if (info.WIDTH <= 8)
        info.WIDTH = 8;
    else
        info.WIDTH = static_cast<std::uint16_t>(info.WIDTH & ~7u);
    if (info.HEIGHT == 0) info.HEIGHT = 1;
    if (!IsKestrelType(info.TYPE)) info.TYPE = kScreenTypeKestrel;
    if (!FindScreenModel(info.MODEL)) info.MODEL = kDefaultModel;
    if (info.NUMBER == 0 || info.NUMBER == 255) info.NUMBER = 1;
    return !(before == info);
}

std::string DottedQuad(std::uint32_t value) {
    return std::to_string(value >> 24) + '.' + std::to_string((value >> 16) & 0xFF) + '.' +
           std::to_string((value >> 8) & 0xFF) + '.' + std::to_string(value & 0xFF);
}

std::uint32_t ParseDottedQuad(std::string_view text) {
    std::uint32_t groups[4] = {0, 0, 0, 0};
    std::size_t g = 0;
    for (char c : text) {
        if (c >= '0' && c <= '9') {
            groups[g] = (groups[g] * 10 + static_cast<std::uint32_t>(c - '0')) & 0xFFFFu;
        } else if (c == '.') {
            if (++g == 4) break;
        } else {
            break;
        }
    }
    return ((groups[0] & 0xFF) << 24) | ((groups[1] & 0xFF) << 16) | ((groups[2] & 0xFF) << 8) |
           (groups[3] & 0xFF);
}

} // namespace lumivo
