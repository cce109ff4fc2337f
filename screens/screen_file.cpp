/*
 * Reads and writes the screen file's text form: sections between "[SCREEN]" and "[/SCREEN]" lines
 * holding KEY=value lines. ScreenFileReader takes lines one at a time and writes each key straight
 * into the first unused slot of the table; on the closing line it keeps the record only if its
 * TYPE is a Kestrel family, normalising it, and otherwise resets the slot. Finish discards a
 * section left open. WriteScreenFileBytes emits sections in a fixed key order with CRLF line ends,
 * in the form ApplyScreenKeyLine parses.
 */
#include "screens/screen_file.h"

#include "screens/screen_data.h"

#include <algorithm>
#include <charconv>
#include <iterator>

namespace lumivo {
namespace {

// The text after the n-th comma (n >= 1), or empty when there are fewer commas.
std::string_view AfterComma(std::string_view text, int n) {
    // Example: "9600,0,0,0,0,2,0" with n = 5 gives "2,0".
    std::size_t pos = 0;
    for (; n > 0; --n) {
        pos = text.find(',', pos);
        if (pos == std::string_view::npos) return {};
        ++pos;
    }
    return text.substr(pos);
}

void ApplyComm(std::string_view value, tagCommInfo& comm) {
    // A value such as "2.1,3000" gives comm type 2, host flag 1 and wait 3000.
    comm.commType = static_cast<std::uint8_t>(LeadingInt32(value));
    const std::size_t numEnd = ReadLeadingInt(value).end;
    // Cleared first, so a COMM value without ".n" means flag 0; the writer omits ".0" accordingly.
    comm.hostFlag = 0;
    if (numEnd < value.size() && value[numEnd] == '.')
        comm.hostFlag = static_cast<std::uint8_t>(LeadingInt32(value.substr(numEnd + 1)));
    std::int32_t wait = LeadingInt32(AfterComma(value, 1));
    // A wait of 0 becomes the default and 1..499 are raised to 500; negative values stay as read.
    if (wait == 0)
        wait = kDefaultWaitMs;
    else if (wait > 0 && wait < 500)
        wait = 500;
    comm.waitMs = wait;
}

// Stores a text cut to its field (and at a NUL). Whitespace that a cut leaves at the end goes
// too, so that the value reads back the same after it was written.
template <std::size_t N> void StoreText(char (&field)[N], std::string_view v) {
    // Cut to N - 1 bytes to leave room for the NUL, then at an embedded NUL; find returning npos
    // leaves the length as it is.
    v = v.substr(0, std::min(v.size(), N - 1));
    v = v.substr(0, std::min(v.size(), v.find('\0')));
    SetFieldText(field, TrimWhitespace(v));
}

template <typename T> T Narrow(std::string_view value) {
    return static_cast<T>(LeadingInt32(value));
}

// Text values may not break the line structure of the file: a line feed becomes a blank.
void AppendText(std::string& out, std::string_view text) {
    const std::size_t from = out.size();
    out.append(text);
    // The appended range is scanned only when the text holds a line feed.
    if (text.find('\n') != std::string_view::npos)
        for (std::size_t i = from; i < out.size(); ++i)
            if (out[i] == '\n') out[i] = ' ';
}

// The keys of a screen section in the readers' order. No key is the start of another, so at
// most one matches a line.
enum class Key {
    // The order must match kKeyNames, since a match index is cast to this enum; the static_assert
    // checks only the count.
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
constexpr std::string_view kKeyNames[] = {
    "SCRNAME",  "TYPE",     "COLOR",    "WIDTH",    "HEIGHT",  "NUMBER", "MODEL",
    "BARSET",   "COMM",     "GPRSID",   "IPADDR",   "IDCODE",  "IPPORT", "FONTLIB",
    "ASCSIZEM", "EXTSIZEM", "USERNAME", "PASSWORD", "SPECIAL", "DOMAIN",
};
static_assert(std::size(kKeyNames) == static_cast<std::size_t>(Key::DOMAIN) + 1);
const KeyTable kKeyTable(kKeyNames);

} // namespace

bool ApplyScreenKeyLine(std::string_view line, tagScreenInfo& info, tagCommInfo& comm) {
    const int index = kKeyTable.match(line);
    // Keys not in the table are ignored and the line changes nothing.
    if (index < 0) return false;
    const std::string_view v = TrimWhitespace(ValueOf(line, kKeyNames[index].size()));
    switch (static_cast<Key>(index)) {
    case Key::SCRNAME:
        StoreText(info.SCRNAME, v);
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
        // The first field is the baud and the sixth the port index; the writer puts zeros in the
        // others and the reader skips them.
        comm.baud = LeadingInt32(v);
        comm.portIndex = Narrow<std::uint8_t>(AfterComma(v, 5));
        break;
    case Key::COMM:
        ApplyComm(v, comm);
        break;
    case Key::GPRSID:
        StoreText(comm.GPRSID, v);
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
        StoreText(comm.USERNAME, v);
        break;
    case Key::PASSWORD:
        StoreText(comm.PASSWORD, v);
        break;
    case Key::SPECIAL: {
        // SPECIAL is kept as a std::string, not a fixed field, so it is cut only at a NUL; an
        // empty value clears it, and the writer then omits the key.
        const std::string_view text = TrimWhitespace(v.substr(0, v.find('\0')));
        if (text.empty())
            comm.SPECIAL.reset();
        else
            comm.SPECIAL = std::string(text);
        break;
    }
    case Key::DOMAIN:
        StoreText(comm.DOMAIN, v);
        break;
    }
    return true;
}

bool ScreenFileReader::Full() const {
    return table_.count_ >= kMaxScreens;
}

bool ScreenFileReader::Feed(std::string_view raw) {
    // A full table stops the reading: Load's loop ends on false.
    if (table_.count_ >= kMaxScreens) return false;
    const std::string_view line = TrimWhitespace(raw);
    // The record is built in place in the first unused slot, which is in its reset state; count_
    // grows only when the record is accepted.
    const int slot = table_.count_;
    const bool marker = !line.empty() && line.front() == '[';
    if (marker && line == "[SCREEN]") {
        open_ = true; // a second opening line inside an open section changes nothing
        return true;
    }
    // Lines outside a section are skipped.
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
            // A record of any other family is dropped, putting the slot back to its reset state
            // for the next section.
            info = MakeResetScreenInfo();
            comm = MakeResetCommInfo();
        }
        // False once the last slot is taken, which ends the reading.
        return table_.count_ < kMaxScreens;
    }
    // Lines inside a section that match no key are skipped.
    ApplyScreenKeyLine(line, info, comm);
    return true;
}

void ScreenFileReader::Finish() {
    // When full, count_ is 520 and the accessors would clamp it to slot 519, an accepted record;
    // the check keeps that record from being wiped.
    if (open_ && !Full()) {
        // The file ended inside a section: that record is not accepted.
        table_.Screen(table_.count_) = MakeResetScreenInfo();
        table_.Comm(table_.count_) = MakeResetCommInfo();
    }
    open_ = false;
}

bool ReadScreenFileBytes(std::string_view bytes, CScreenData& table) {
    // Adds to whatever the table already holds, since the reader starts at its current count;
    // unlike Load, nothing is reset first.
    ScreenFileReader reader(table);
    std::string_view line;
    while (NextLine(bytes, line, kScreenFileMaxLine) && reader.Feed(line)) {
    }
    reader.Finish();
    return reader.Changed();
}

namespace {

// Appends KEY=value lines to the file image.
class ScreenLines {
public:
    explicit ScreenLines(std::string& out) : out_(out) {}

    void Put(std::string_view s) { out_.append(s); }
    void Number(long long value) {
        // 24 bytes hold any long long in decimal, sign included.
        char digits[24];
        out_.append(digits, std::to_chars(digits, digits + sizeof digits, value).ptr);
    }
    void Num(std::string_view keyEq, long long value) {
        Put(keyEq);
        Number(value);
        Put("\r\n");
    }
    void Field(std::string_view keyEq, std::string_view text) {
        Put(keyEq);
        AppendText(out_, text);
        Put("\r\n");
    }
    void Quad(std::string_view keyEq, std::uint32_t value) {
        Put(keyEq);
        for (int shift = 24; shift >= 0; shift -= 8) {
            Number((value >> shift) & 0xFF);
            Put(shift ? "." : "\r\n");
        }
    }

private:
    std::string& out_;
};

} // namespace

std::string WriteScreenFileBytes(const CScreenData& table) {
    std::string out;
    // Only a capacity hint; the image grows as needed.
    out.reserve(static_cast<std::size_t>(table.Count()) * 400);
    ScreenLines w(out);
    for (int i = 0; i < table.Count(); ++i) {
        const tagScreenInfo& s = table.Screen(i);
        const tagCommInfo& c = table.Comm(i);
        w.Put("[SCREEN]\r\n");
        w.Field("SCRNAME=", FieldText(s.SCRNAME));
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
        // A host flag of 0 is left out, which the reader takes as 0.
        if (c.hostFlag != 0) {
            w.Put(".");
            w.Number(c.hostFlag);
        }
        w.Put(",");
        w.Number(c.waitMs);
        w.Put("\r\n");
        w.Field("GPRSID=", FieldText(c.GPRSID));
        w.Field("DOMAIN=", FieldText(c.DOMAIN));
        w.Quad("IPADDR=", c.IPADDR);
        w.Quad("IDCODE=", c.IDCODE);
        w.Num("IPPORT=", c.IPPORT);
        w.Field("USERNAME=", FieldText(c.USERNAME));
        w.Field("PASSWORD=", FieldText(c.PASSWORD));
        // Written only when non-empty; a missing key leaves the slot's reset value on reading.
        if (c.SPECIAL && !c.SPECIAL->empty()) w.Field("SPECIAL=", *c.SPECIAL);
        // The blank line between sections lies outside any section, so the reader skips it.
        w.Put("[/SCREEN]\r\n\r\n");
    }
    return out;
}

} // namespace lumivo
