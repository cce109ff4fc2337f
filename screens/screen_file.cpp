#include "screens/screen_file.h"

#include "screens/screen_data.h"

#include <charconv>
#include <cstdio>
#include <limits>

namespace lumivo {
namespace {

bool IsBlank(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f';
}

// The value of a key line: the text after the first "=", trimmed; empty without "=".
std::string_view ValueOf(std::string_view line) {
    const std::size_t eq = line.find('=');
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
    for (char c : text)
        out.push_back(c == '\n' ? ' ' : c);
}

} // namespace

std::string_view TrimBlanks(std::string_view text) {
    std::size_t b = 0;
    std::size_t e = text.size();
    while (b < e && IsBlank(text[b]))
        ++b;
    while (e > b && IsBlank(text[e - 1]))
        --e;
    return text.substr(b, e - b);
}

std::int32_t LeadingNumber(std::string_view text) {
    std::size_t i = 0;
    while (i < text.size() && IsBlank(text[i]))
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    long long value = 0;
    constexpr long long kLimit =
        static_cast<long long>(std::numeric_limits<std::int32_t>::max()) + 1;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        value = value * 10 + (text[i] - '0');
        if (value > kLimit) value = kLimit;
    }
    if (negative) return static_cast<std::int32_t>(-value);
    return static_cast<std::int32_t>(value >= kLimit ? kLimit - 1 : value);
}

bool ApplyScreenKeyLine(std::string_view line, tagScreenInfo& info, tagCommInfo& comm) {
    auto is = [&](std::string_view key) { return line.substr(0, key.size()) == key; };
    const std::string_view v = ValueOf(line);
    if (is("SCRNAME"))
        SetFieldText(info.SCRNAME, v);
    else if (is("TYPE"))
        info.TYPE = Narrow<std::uint16_t>(v);
    else if (is("COLOR"))
        info.COLOR = Narrow<std::uint16_t>(v);
    else if (is("WIDTH"))
        info.WIDTH = Narrow<std::uint16_t>(v);
    else if (is("HEIGHT"))
        info.HEIGHT = Narrow<std::uint16_t>(v);
    else if (is("NUMBER"))
        info.NUMBER = Narrow<std::uint8_t>(v);
    else if (is("MODEL"))
        info.MODEL = Narrow<std::uint16_t>(v);
    else if (is("BARSET")) {
        comm.baud = LeadingNumber(v);
        comm.portIndex = Narrow<std::uint8_t>(AfterComma(v, 5));
    } else if (is("COMM"))
        ApplyComm(v, comm);
    else if (is("GPRSID"))
        SetFieldText(comm.GPRSID, v);
    else if (is("IPADDR"))
        comm.IPADDR = ParseDottedQuad(v);
    else if (is("IDCODE"))
        comm.IDCODE = ParseDottedQuad(v);
    else if (is("IPPORT"))
        comm.IPPORT = Narrow<std::uint16_t>(v);
    else if (is("FONTLIB"))
        info.FONTLIB = Narrow<std::uint16_t>(v);
    else if (is("ASCSIZEM"))
        info.ASCSIZEM = Narrow<std::uint16_t>(v);
    else if (is("EXTSIZEM"))
        info.EXTSIZEM = Narrow<std::uint16_t>(v);
    else if (is("USERNAME"))
        SetFieldText(comm.USERNAME, v);
    else if (is("PASSWORD"))
        SetFieldText(comm.PASSWORD, v);
    else if (is("SPECIAL")) {
        const std::string_view text = v.substr(0, v.find('\0'));
        if (text.empty())
            comm.SPECIAL.reset();
        else
            comm.SPECIAL = std::string(text);
    } else if (is("DOMAIN"))
        SetFieldText(comm.DOMAIN, v);
    else
        return false;
    return true;
}

bool ScreenFileReader::Full() const {
    return table_.count_ >= kMaxScreens;
}

bool ScreenFileReader::Feed(std::string_view raw) {
    if (Full()) return false;
    const std::string_view line = TrimBlanks(raw);
    const int slot = table_.count_;
    if (line == "[SCREEN]") {
        open_ = true; // a second opening line inside an open section changes nothing
        return true;
    }
    if (!open_) return true;
    tagScreenInfo& info = table_.Screen(slot);
    tagCommInfo& comm = table_.Comm(slot);
    if (line == "[/SCREEN]") {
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
        text("IPADDR", DottedQuad(c.IPADDR));
        text("IDCODE", DottedQuad(c.IDCODE));
        num("IPPORT", c.IPPORT);
        text("USERNAME", FieldText(c.USERNAME));
        text("PASSWORD", FieldText(c.PASSWORD));
        if (c.SPECIAL && !c.SPECIAL->empty()) text("SPECIAL", *c.SPECIAL);
        out.append("[/SCREEN]\r\n\r\n");
    }
    return out;
}

} // namespace lumivo
