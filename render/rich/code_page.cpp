/*
 * Maps RTF character-set numbers to Windows code pages and back, and converts between those pages
 * and UTF-16 through iconv. CodePageDecoder keeps one converter per code page and direction in its
 * Impl; each is opened on first use and closed once at destruction. decode turns a byte run into
 * UTF-16 units and replaces bad bytes, and encode turns one character back into code-page bytes or
 * reports that it cannot.
 */
#include "render/rich/code_page.h"

#include <cerrno>
#include <iconv.h>
#include <map>
#include <string>
#include <vector>

namespace lumivo::rich {

// Charsets outside the listed values fall through to the caller's ANSI page:
// codePageOfCharset(204, 1252) gives 1251, and codePageOfCharset(0, 1252) gives 1252.
int codePageOfCharset(int charset, int ansiCodePage) {
    switch (charset) {
    case 128:
        return 932;
    case 129:
        return 949;
    case 130:
        return 1361;
    case 134:
        return 936;
    case 136:
        return 950;
    case 161:
        return 1253;
    case 162:
        return 1254;
    case 163:
        return 1258;
    case 177:
        return 1255;
    case 178:
        return 1256;
    case 186:
        return 1257;
    case 204:
        return 1251;
    case 222:
        return 874;
    case 238:
        return 1250;
    case 255:
        return 437;
    default:
        return ansiCodePage;
    }
}

int charsetOfCodePage(int codePage) {
    // Tries each listed charset with -1 as the ANSI page. A listed charset never maps to -1, so a
    // page that none of them gives, such as 1252, returns 0.
    for (const int cs : {128, 129, 130, 134, 136, 161, 162, 163, 177, 178, 186, 204, 222, 238, 255})
        if (codePageOfCharset(cs, -1) == codePage) return cs;
    return 0;
}

bool isDoubleByteCodePage(int codePage) {
    return codePage == 932 || codePage == 936 || codePage == 949 || codePage == 950 ||
           codePage == 1361;
}

namespace {

std::string iconvName(int codePage) {
    switch (codePage) {
    case 437:
        return "CP437";
    case 874:
        return "CP874";
    case 932:
        return "CP932";
    case 936:
        return "CP936";
    case 949:
        return "CP949";
    case 950:
        return "CP950";
    case 1361:
        return "JOHAB";
    default:
        // Any other page from 1250 to 1258 gets its own name; every other page, including unknown
        // ones, is converted as CP1252.
        if (codePage >= 1250 && codePage <= 1258) return "CP" + std::to_string(codePage);
        return "CP1252";
    }
}

const iconv_t kNoConverter = reinterpret_cast<iconv_t>(-1);

} // namespace

struct CodePageDecoder::Impl {
    std::map<int, iconv_t> decoders, encoders;

    // Opens the converter on first request and caches it, even when opening failed. A page iconv
    // cannot open borrows the 1252 converter, and only a failed 1252 is stored as kNoConverter.
    iconv_t get(std::map<int, iconv_t>& table, int codePage, bool toUtf16) {
        const auto it = table.find(codePage);
        if (it != table.end()) return it->second;
        const std::string name = iconvName(codePage);
        iconv_t cd =
            toUtf16 ? iconv_open("UTF-16LE", name.c_str()) : iconv_open(name.c_str(), "UTF-16LE");
        if (cd == kNoConverter && codePage != 1252) cd = get(table, 1252, toUtf16);
        table[codePage] = cd;
        return cd;
    }

    ~Impl() {
        std::map<iconv_t, bool> closed; // the 1252 fallback may stand in for several pages
        for (auto* t : {&decoders, &encoders})
            for (const auto& [cp, cd] : *t)
                if (cd != kNoConverter && !closed[cd]) {
                    iconv_close(cd);
                    closed[cd] = true;
                }
    }
};

CodePageDecoder::CodePageDecoder() : impl_(std::make_unique<Impl>()) {}
CodePageDecoder::~CodePageDecoder() = default;

void CodePageDecoder::decode(int codePage, std::string_view bytes, std::u16string& out) {
    iconv_t cd = impl_->get(impl_->decoders, codePage, true);
    // Reached only when even 1252 could not be opened: each byte becomes the UTF-16 unit of the
    // same value.
    if (cd == kNoConverter) {
        for (const char c : bytes)
            out.push_back(static_cast<char16_t>(static_cast<unsigned char>(c)));
        return;
    }
    // Clears shift state left from an earlier call on this cached converter.
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
    // Four output bytes per input byte plus slack. If that is still too small, E2BIG keeps the
    // loop going with the same buffer after take has copied out what was produced.
    std::vector<char> buffer(bytes.size() * 4 + 8);
    char* in = const_cast<char*>(bytes.data());
    size_t inLeft = bytes.size();
    const auto take = [&](size_t produced) {
        for (size_t i = 0; i + 1 < produced; i += 2)
            out.push_back(static_cast<char16_t>(static_cast<unsigned char>(buffer[i]) |
                                                (static_cast<unsigned char>(buffer[i + 1]) << 8)));
    };
    while (inLeft > 0) {
        char* o = buffer.data();
        size_t outLeft = buffer.size();
        const size_t r = iconv(cd, &in, &inLeft, &o, &outLeft);
        take(buffer.size() - outLeft);
        // A non-error return means all input was consumed.
        if (r != static_cast<size_t>(-1)) break;
        if (errno == E2BIG) continue;
        // An invalid or cut-off sequence: one replacement character per bad byte.
        out.push_back(u'\uFFFD');
        ++in;
        --inLeft;
        iconv(cd, nullptr, nullptr, nullptr, nullptr);
    }
    // Stateful code pages (1258 waits for a combining mark) hold the last character back.
    char* o = buffer.data();
    size_t outLeft = buffer.size();
    iconv(cd, nullptr, nullptr, &o, &outLeft);
    take(buffer.size() - outLeft);
}

bool CodePageDecoder::encode(int codePage, std::u16string_view character, std::string& out) {
    iconv_t cd = impl_->get(impl_->encoders, codePage, false);
    // Empty input or a missing converter reports failure without touching out.
    if (cd == kNoConverter || character.empty()) return false;
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
    std::string utf16;
    // Feeds iconv the units as UTF-16LE bytes, low byte first; a surrogate pair goes through as
    // four bytes, so it converts as one character.
    for (const char16_t u : character) {
        utf16.push_back(static_cast<char>(u & 0xFF));
        utf16.push_back(static_cast<char>(u >> 8));
    }
    char* in = utf16.data();
    size_t inLeft = utf16.size();
    char buffer[16];
    char* o = buffer;
    size_t outLeft = sizeof(buffer);
    // Fails when a unit cannot be converted or input is left over, so out only ever gains a
    // complete character.
    if (iconv(cd, &in, &inLeft, &o, &outLeft) == static_cast<size_t>(-1) || inLeft != 0)
        return false;
    // Flushes shift state, so stateful pages emit their last bytes.
    if (iconv(cd, nullptr, nullptr, &o, &outLeft) == static_cast<size_t>(-1)) return false;
    out.append(buffer, sizeof(buffer) - outLeft);
    return true;
}

} // namespace lumivo::rich
