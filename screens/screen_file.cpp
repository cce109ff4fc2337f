#include "screens/screen_file.h"

#include "screens/screen_data.h"

#include <algorithm>
#include <bit>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <limits>

namespace lumivo {
namespace {

// The value of a key line: the text after the first "=", trimmed; empty without "=". Keys hold
// no "=", so the search starts after the key, and usually ends right there.
std::string_view ValueOf(std::string_view line, std::size_t keyLength) {
    std::size_t eq = keyLength;
    if (eq >= line.size() || line[eq] != '=') eq = line.find('=', keyLength);
    if (eq == std::string_view::npos) return {};
    return TrimBlanks(line.substr(eq + 1));
}

// The text after the n-th comma (n >= 1), or empty when there are fewer commas. Values are
// short: a plain loop beats a call to memchr per comma.
std::string_view AfterComma(std::string_view text, int n) {
    if (n <= 0) return text;
    std::size_t pos = 0;
    for (; pos < text.size(); ++pos)
        if (text[pos] == ',' && --n == 0) return text.substr(pos + 1);
    return {};
}

// Length of the leading number as LeadingNumber reads it (blanks, sign, digits).
std::size_t LeadingNumberLength(std::string_view text) {
    std::size_t i = 0;
    while (i < text.size() && IsBlank(text[i]))
        ++i;
    const std::size_t signPos = i;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
    const std::size_t digits = i;
    while (i < text.size() && text[i] >= '0' && text[i] <= '9')
        ++i;
    return i == digits ? signPos : i;
}

void ApplyComm(std::string_view value, tagCommInfo& comm) {
    comm.commType = static_cast<std::uint8_t>(LeadingNumber(value));
    const std::size_t numEnd = LeadingNumberLength(value);
    comm.hostFlag = 0;
    if (numEnd < value.size() && value[numEnd] == '.')
        comm.hostFlag = static_cast<std::uint8_t>(LeadingNumber(value.substr(numEnd + 1)));
    std::int32_t wait = LeadingNumber(AfterComma(value, 1));
    if (wait == 0)
        wait = kDefaultWaitMs;
    else if (wait > 0 && wait < 500)
        wait = 500;
    comm.waitMs = wait;
}

template <typename T> T Narrow(std::string_view value) {
    return static_cast<T>(LeadingNumber(value));
}

// Text values may not break the line structure of the file: a line feed becomes a blank.
void AppendText(std::string& out, std::string_view text) {
    const std::size_t from = out.size();
    out.append(text);
    if (text.find('\n') != std::string_view::npos)
        for (std::size_t i = from; i < out.size(); ++i)
            if (out[i] == '\n') out[i] = ' ';
}

} // namespace

namespace {

enum class Key {
    None,
    SCRNAME,
    TYPE,
    COLOR,
    WIDTH,
    HEIGHT,
    NUMBER,
    MODEL,
    BARSET,
    COMM,
    GPRSID,
    IPADDR,
    IDCODE,
    IPPORT,
    FONTLIB,
    ASCSIZEM,
    EXTSIZEM,
    USERNAME,
    PASSWORD,
    SPECIAL,
    DOMAIN
};

std::size_t KeyLength(Key key) {
    switch (key) {
    case Key::TYPE:
    case Key::COMM:
        return 4;
    case Key::COLOR:
    case Key::WIDTH:
    case Key::MODEL:
        return 5;
    case Key::HEIGHT:
    case Key::NUMBER:
    case Key::BARSET:
    case Key::GPRSID:
    case Key::IPADDR:
    case Key::IDCODE:
    case Key::IPPORT:
    case Key::DOMAIN:
        return 6;
    case Key::SCRNAME:
    case Key::FONTLIB:
    case Key::SPECIAL:
        return 7;
    case Key::ASCSIZEM:
    case Key::EXTSIZEM:
    case Key::USERNAME:
    case Key::PASSWORD:
        return 8;
    case Key::None:
        break;
    }
    return 0;
}

// Up to the first 8 bytes of a text as one word, in memory order, zero beyond the text.
std::uint64_t Head(std::string_view text) {
    std::uint64_t w = 0;
    if (text.size() >= 8) {
        std::memcpy(&w, text.data(), 8);
        return w;
    }
    char bytes[8] = {};
    for (std::size_t i = 0; i < text.size(); ++i)
        bytes[i] = text[i];
    std::memcpy(&w, bytes, 8);
    return w;
}

// A key as the head word of a line that starts with it, built at compile time.
struct KeyText {
    std::uint64_t word = 0;
    std::uint64_t mask = 0;
    std::size_t size = 0;
    consteval KeyText(const char* key) {
        while (key[size] != '\0')
            ++size;
        for (std::size_t i = 0; i < size && i < 8; ++i) {
            const auto b = static_cast<std::uint64_t>(static_cast<unsigned char>(key[i]));
            const int shift = std::endian::native == std::endian::little
                                  ? 8 * static_cast<int>(i)
                                  : 56 - 8 * static_cast<int>(i);
            word |= b << shift;
            mask |= std::uint64_t{0xFF} << shift;
        }
    }
};

// No key is the start of another, so at most one key matches a line and dispatching on the
// first letter finds the same key as trying them in the readers' order. Keys are at most 8
// bytes, so one word compare tells whether the line starts with one.
Key MatchKey(std::string_view line) {
    if (line.empty()) return Key::None;
    const std::uint64_t head = Head(line);
    auto is = [&](KeyText key) { return line.size() >= key.size && (head & key.mask) == key.word; };
    switch (line.front()) {
    case 'S':
        if (is("SCRNAME")) return Key::SCRNAME;
        if (is("SPECIAL")) return Key::SPECIAL;
        break;
    case 'T':
        return is("TYPE") ? Key::TYPE : Key::None;
    case 'C':
        if (is("COLOR")) return Key::COLOR;
        if (is("COMM")) return Key::COMM;
        break;
    case 'W':
        return is("WIDTH") ? Key::WIDTH : Key::None;
    case 'H':
        return is("HEIGHT") ? Key::HEIGHT : Key::None;
    case 'N':
        return is("NUMBER") ? Key::NUMBER : Key::None;
    case 'M':
        return is("MODEL") ? Key::MODEL : Key::None;
    case 'B':
        return is("BARSET") ? Key::BARSET : Key::None;
    case 'G':
        return is("GPRSID") ? Key::GPRSID : Key::None;
    case 'I':
        if (is("IPADDR")) return Key::IPADDR;
        if (is("IDCODE")) return Key::IDCODE;
        if (is("IPPORT")) return Key::IPPORT;
        break;
    case 'F':
        return is("FONTLIB") ? Key::FONTLIB : Key::None;
    case 'A':
        return is("ASCSIZEM") ? Key::ASCSIZEM : Key::None;
    case 'E':
        return is("EXTSIZEM") ? Key::EXTSIZEM : Key::None;
    case 'U':
        return is("USERNAME") ? Key::USERNAME : Key::None;
    case 'P':
        return is("PASSWORD") ? Key::PASSWORD : Key::None;
    case 'D':
        return is("DOMAIN") ? Key::DOMAIN : Key::None;
    default:
        break;
    }
    return Key::None;
}

} // namespace

bool ApplyScreenKeyLine(std::string_view line, tagScreenInfo& info, tagCommInfo& comm) {
    const Key key = MatchKey(line);
    if (key == Key::None) return false;
    const std::string_view v = ValueOf(line, KeyLength(key));
    switch (key) {
    case Key::None:
        break;
    case Key::SCRNAME:
        SetFieldText(info.SCRNAME, v);
        break;
    case Key::TYPE:
        info.TYPE = Narrow<std::uint16_t>(v);
        break;
    case Key::COLOR:
        info.COLOR = Narrow<std::uint16_t>(v);
        break;
    case Key::WIDTH:
        info.WIDTH = Narrow<std::uint16_t>(v);
        break;
    case Key::HEIGHT:
        info.HEIGHT = Narrow<std::uint16_t>(v);
        break;
    case Key::NUMBER:
        info.NUMBER = Narrow<std::uint8_t>(v);
        break;
    case Key::MODEL:
        info.MODEL = Narrow<std::uint16_t>(v);
        break;
    case Key::BARSET:
        comm.baud = LeadingNumber(v);
        comm.portIndex = Narrow<std::uint8_t>(AfterComma(v, 5));
        break;
    case Key::COMM:
        ApplyComm(v, comm);
        break;
    case Key::GPRSID:
        SetFieldText(comm.GPRSID, v);
        break;
    case Key::IPADDR:
        comm.IPADDR = ParseDottedQuad(v);
        break;
    case Key::IDCODE:
        comm.IDCODE = ParseDottedQuad(v);
        break;
    case Key::IPPORT:
        comm.IPPORT = Narrow<std::uint16_t>(v);
        break;
    case Key::FONTLIB:
        info.FONTLIB = Narrow<std::uint16_t>(v);
        break;
    case Key::ASCSIZEM:
        info.ASCSIZEM = Narrow<std::uint16_t>(v);
        break;
    case Key::EXTSIZEM:
        info.EXTSIZEM = Narrow<std::uint16_t>(v);
        break;
    case Key::USERNAME:
        SetFieldText(comm.USERNAME, v);
        break;
    case Key::PASSWORD:
        SetFieldText(comm.PASSWORD, v);
        break;
    case Key::SPECIAL: {
        const std::string_view text = v.substr(0, v.find('\0'));
        if (text.empty())
            comm.SPECIAL.reset();
        else
            comm.SPECIAL = std::string(text);
        break;
    }
    case Key::DOMAIN:
        SetFieldText(comm.DOMAIN, v);
        break;
    }
    return true;
}

bool ScreenFileReader::Full() const {
    return table_.count_ >= kMaxScreens;
}

bool ScreenFileReader::Feed(std::string_view raw) {
    if (table_.count_ >= kMaxScreens) return false;
    const std::string_view line = TrimBlanks(raw);
    const int slot = table_.count_;
    const bool marker = !line.empty() && line.front() == '[';
    if (marker && line == "[SCREEN]") {
        open_ = true; // a second opening line inside an open section changes nothing
        return true;
    }
    if (!open_) return true;
    tagScreenInfo& info = table_.Screen(slot);
    tagCommInfo& comm = table_.Comm(slot);
    if (marker && line == "[/SCREEN]") {
        open_ = false;
        if (IsKestrelType(info.TYPE)) {
            if (NormaliseScreenInfo(info)) changed_ = true;
            if (info.TYPE == kScreenTypeKestrelF)
                comm.SPECIAL.reset(); // no special mode exists for this family
            ++table_.count_;
        } else {
            info = MakeResetScreenInfo();
            comm = MakeResetCommInfo();
        }
        return table_.count_ < kMaxScreens;
    }
    ApplyScreenKeyLine(line, info, comm);
    return true;
}

void ScreenFileReader::Finish() {
    if (open_ && !Full()) {
        // The file ended inside a section: that record is not accepted.
        table_.Screen(table_.count_) = MakeResetScreenInfo();
        table_.Comm(table_.count_) = MakeResetCommInfo();
    }
    open_ = false;
}

bool ReadScreenFileBytes(std::string_view bytes, CScreenData& table) {
    ScreenFileReader reader(table);
    const char* p = bytes.data();
    const char* const end = p + bytes.size();
    while (p != end) {
        const char* nl = FindLineEnd(p, end);
        const auto length = std::min(static_cast<std::size_t>(nl - p), kScreenFileMaxLine);
        if (!reader.Feed(std::string_view(p, length))) break;
        if (nl == end) break;
        p = nl + 1;
    }
    reader.Finish();
    return reader.Changed();
}

namespace {

// Writes the lines of one screen into a fixed buffer: every value but SPECIAL has a bounded
// size, so the fixed lines of a screen always fit (about 700 bytes at most).
class ScreenLines {
public:
    std::string_view Text() const {
        return std::string_view(buf_, static_cast<std::size_t>(p_ - buf_));
    }

    void Put(std::string_view s) {
        std::memcpy(p_, s.data(), s.size());
        p_ += s.size();
    }
    void Number(long long value) { p_ = std::to_chars(p_, buf_ + sizeof buf_, value).ptr; }
    template <std::size_t N> void Num(const char (&keyEq)[N], long long value) {
        Put(std::string_view(keyEq, N - 1));
        Number(value);
        Put("\r\n");
    }
    // Text values may not break the line structure of the file: a line feed becomes a blank.
    template <std::size_t N, std::size_t M>
    void Field(const char (&keyEq)[N], const char (&field)[M]) {
        static_assert(M <= 65);
        Put(std::string_view(keyEq, N - 1));
        char* from = p_;
        Put(FieldText(field));
        for (char* q = from; q != p_; ++q)
            if (*q == '\n') *q = ' ';
        Put("\r\n");
    }
    template <std::size_t N> void Quad(const char (&keyEq)[N], std::uint32_t value) {
        Put(std::string_view(keyEq, N - 1));
        for (int shift = 24; shift >= 0; shift -= 8) {
            Number((value >> shift) & 0xFF);
            *p_++ = shift ? '.' : '\r';
        }
        *p_++ = '\n';
    }

private:
    char buf_[1024];
    char* p_ = buf_;
};

} // namespace

std::string WriteScreenFileBytes(const CScreenData& table) {
    std::string out;
    out.reserve(static_cast<std::size_t>(table.Count()) * 400);
    for (int i = 0; i < table.Count(); ++i) {
        const tagScreenInfo& s = table.Screen(i);
        const tagCommInfo& c = table.Comm(i);
        ScreenLines w;
        w.Put("[SCREEN]\r\n");
        w.Field("SCRNAME=", s.SCRNAME);
        w.Num("TYPE=", s.TYPE);
        w.Num("COLOR=", s.COLOR);
        w.Num("WIDTH=", s.WIDTH);
        w.Num("HEIGHT=", s.HEIGHT);
        w.Num("NUMBER=", s.NUMBER);
        w.Num("MODEL=", s.MODEL);
        w.Num("FONTLIB=", s.FONTLIB);
        w.Num("ASCSIZEM=", s.ASCSIZEM);
        w.Num("EXTSIZEM=", s.EXTSIZEM);
        w.Put("BARSET=");
        w.Number(c.baud);
        w.Put(",0,0,0,0,");
        w.Number(c.portIndex);
        w.Put(",0\r\nCOMM=");
        w.Number(c.commType);
        if (c.hostFlag != 0) {
            w.Put(".");
            w.Number(c.hostFlag);
        }
        w.Put(",");
        w.Number(c.waitMs);
        w.Put("\r\n");
        w.Field("GPRSID=", c.GPRSID);
        w.Field("DOMAIN=", c.DOMAIN);
        w.Quad("IPADDR=", c.IPADDR);
        w.Quad("IDCODE=", c.IDCODE);
        w.Num("IPPORT=", c.IPPORT);
        w.Field("USERNAME=", c.USERNAME);
        w.Field("PASSWORD=", c.PASSWORD);
        out.append(w.Text());
        if (c.SPECIAL && !c.SPECIAL->empty()) {
            out.append("SPECIAL=");
            AppendText(out, *c.SPECIAL);
            out.append("\r\n");
        }
        out.append("[/SCREEN]\r\n\r\n");
    }
    return out;
}

} // namespace lumivo
