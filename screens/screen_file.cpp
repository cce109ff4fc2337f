#include "screens/screen_file.h"

#include "screens/screen_data.h"

#include <charconv>
#include <cstdio>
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

// The text after the n-th comma (n >= 1), or empty when there are fewer commas.
std::string_view AfterComma(std::string_view text, int n) {
    std::size_t pos = 0;
    for (int i = 0; i < n; ++i) {
        const std::size_t comma = text.find(',', pos);
        if (comma == std::string_view::npos) return {};
        pos = comma + 1;
    }
    return text.substr(pos);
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

void Append(std::string& out, std::string_view text) {
    out.append(text);
}

void AppendNumber(std::string& out, long long value) {
    char buf[24];
    const auto res = std::to_chars(buf, buf + sizeof buf, value);
    out.append(buf, res.ptr);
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

// No key is the start of another, so at most one key matches a line and dispatching on the
// first letter finds the same key as trying them in the readers' order.
Key MatchKey(std::string_view line) {
    auto is = [&](std::string_view key) { return line.substr(0, key.size()) == key; };
    if (line.empty()) return Key::None;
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
    if (Full()) return false;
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
        return !Full();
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
    while (!bytes.empty()) {
        const std::size_t nl = bytes.find('\n');
        std::string_view line = bytes.substr(0, nl);
        if (line.size() > kScreenFileMaxLine) line = line.substr(0, kScreenFileMaxLine);
        if (!reader.Feed(line)) break;
        if (nl == std::string_view::npos) break;
        bytes.remove_prefix(nl + 1);
    }
    reader.Finish();
    return reader.Changed();
}

std::string WriteScreenFileBytes(const CScreenData& table) {
    std::string out;
    out.reserve(static_cast<std::size_t>(table.Count()) * 400);
    for (int i = 0; i < table.Count(); ++i) {
        const tagScreenInfo& s = table.Screen(i);
        const tagCommInfo& c = table.Comm(i);
        auto num = [&](std::string_view key, long long value) {
            Append(out, key);
            out.push_back('=');
            AppendNumber(out, value);
            out.append("\r\n");
        };
        auto text = [&](std::string_view key, std::string_view value) {
            Append(out, key);
            out.push_back('=');
            AppendText(out, value);
            out.append("\r\n");
        };
        auto quad = [&](std::string_view key, std::uint32_t value) {
            out.append(key);
            out.push_back('=');
            for (int shift = 24; shift >= 0; shift -= 8) {
                AppendNumber(out, (value >> shift) & 0xFF);
                out.push_back(shift ? '.' : '\r');
            }
            out.push_back('\n');
        };
        out.append("[SCREEN]\r\n");
        text("SCRNAME", FieldText(s.SCRNAME));
        num("TYPE", s.TYPE);
        num("COLOR", s.COLOR);
        num("WIDTH", s.WIDTH);
        num("HEIGHT", s.HEIGHT);
        num("NUMBER", s.NUMBER);
        num("MODEL", s.MODEL);
        num("FONTLIB", s.FONTLIB);
        num("ASCSIZEM", s.ASCSIZEM);
        num("EXTSIZEM", s.EXTSIZEM);
        out.append("BARSET=");
        AppendNumber(out, c.baud);
        out.append(",0,0,0,0,");
        AppendNumber(out, c.portIndex);
        out.append(",0\r\nCOMM=");
        AppendNumber(out, c.commType);
        if (c.hostFlag != 0) {
            out.push_back('.');
            AppendNumber(out, c.hostFlag);
        }
        out.push_back(',');
        AppendNumber(out, c.waitMs);
        out.append("\r\n");
        text("GPRSID", FieldText(c.GPRSID));
        text("DOMAIN", FieldText(c.DOMAIN));
        quad("IPADDR", c.IPADDR);
        quad("IDCODE", c.IDCODE);
        num("IPPORT", c.IPPORT);
        text("USERNAME", FieldText(c.USERNAME));
        text("PASSWORD", FieldText(c.PASSWORD));
        if (c.SPECIAL && !c.SPECIAL->empty()) text("SPECIAL", *c.SPECIAL);
        out.append("[/SCREEN]\r\n\r\n");
    }
    return out;
}

} // namespace lumivo
