/*
 * Reads and writes playbill files: a SCREEN section followed by PROGRAM, AREA and ACTOR sections
 * made of KEY=value lines. Writing goes through SectionWriter, which puts a fixed header first and
 * then each line as a length-prefixed record, XOR-scrambled with a key taken from its length.
 * Rich-text content travels as a separate binary record right after a RICHTXT line. Parser reads
 * both this record form and plain text lines, builds elements in place at the end of the caller's
 * list, and can stop after the first section to peek at the screen. File paths in MEDIA and
 * BACKGRD are stored relative to the playbill's folder and resolved again on reading.
 */
#include "playbill/playbill_file.h"

#include "base/data_paths.h"
#include "base/file_access.h"
#include "screens/screen_file.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <istream>
#include <limits>
#include <memory>
#include <system_error>
#include <vector>

namespace lumivo {

// ---------------------------------------------------------------------------------------------
// Envelope records

void AppendPlaybillHeader(std::string& out, std::uint16_t version) {
    // The parser recognises the record form by the first three of these bytes. The version goes
    // little-endian at offsets 16 and 17, and every other header byte stays zero.
    char h[kPlaybillHeaderSize] = {0x03, 0x01, 0x04, 0x36};
    h[16] = static_cast<char>(version & 0xFF);
    h[17] = static_cast<char>(version >> 8);
    out.append(h, sizeof(h));
}

namespace {

// A plain XOR with one key byte, so the same call both scrambles and unscrambles.
void Scramble(char* p, std::size_t n, std::uint8_t k) {
    for (std::size_t i = 0; i < n; ++i)
        p[i] = static_cast<char>(static_cast<std::uint8_t>(p[i]) ^ k);
}

// Builds one line record in place: Begin() reserves the length, the caller appends the text,
// End() strips trailing CR/LF, fills in the length and scrambles.
class LineRecord {
public:
    // Two length bytes are reserved at the record's start. The destructor fills them in, so
    // everything appended while the object lives belongs to this record.
    explicit LineRecord(std::string& out) : out_(out), start_(out.size()) { out_.append(2, '\0'); }
    ~LineRecord() {
        std::size_t end = out_.size();
        // Trailing CR and LF are stripped before the length is taken, so a record never carries
        // its own line break.
        while (end > start_ + 2 && (out_[end - 1] == '\r' || out_[end - 1] == '\n'))
            --end;
        out_.resize(end);
        // Text longer than 0xFFFF bytes is cut to fit the two-byte length.
        const std::size_t len = std::min<std::size_t>(end - start_ - 2, 0xFFFF);
        out_.resize(start_ + 2 + len);
        out_[start_] = static_cast<char>(len & 0xFF);
        out_[start_ + 1] = static_cast<char>(len >> 8);
        // Only the text is scrambled; the length stays readable, so a reader can step to the next
        // record.
        Scramble(out_.data() + start_ + 2, len, RecordKey(len));
    }
    LineRecord(const LineRecord&) = delete;
    LineRecord& operator=(const LineRecord&) = delete;

private:
    std::string& out_;
    std::size_t start_;
};

} // namespace

void AppendLineRecord(std::string& out, std::string_view text) {
    LineRecord r(out);
    out.append(text);
}

void AppendBlockRecord(std::string& out, std::span<const std::uint8_t> data) {
    // The length wraps modulo 65536, so larger data is cut to the remainder. Example: 70000 bytes
    // write a length of 4464 and only the first 4464 bytes.
    const std::size_t len = data.size() % 65536;
    out.push_back(static_cast<char>(len & 0xFF));
    out.push_back(static_cast<char>(len >> 8));
    const std::size_t start = out.size();
    out.append(reinterpret_cast<const char*>(data.data()), len);
    Scramble(out.data() + start, len, RecordKey(len));
}

// ---------------------------------------------------------------------------------------------
// Paths

std::string_view BaseFolder(std::string_view filePath) {
    // Keeps the trailing separator: "a/b/c.lst" gives "a/b/", and a bare file name gives an empty
    // base.
    const auto sep = filePath.find_last_of("/\\");
    return sep == std::string_view::npos ? std::string_view{} : filePath.substr(0, sep + 1);
}

// Case-sensitive: on Linux two folders that differ only in case are different folders.
std::string RelativisePath(std::string_view value, std::string_view base) {
    // Only a value that starts with base is rewritten; any other value, and every value when base
    // is empty, comes back unchanged. Example: base "/d/p/" and "/d/p/img/a.bmp" give ".\"
    // followed by "img/a.bmp".
    if (base.empty() || value.size() < base.size() || value.substr(0, base.size()) != base)
        return std::string(value);
    std::string out = ".\\";
    out.append(value.substr(base.size()));
    return out;
}

std::string ResolvePath(std::string_view value, std::string_view base) {
    // Only values that start with '.' count as relative. All leading dots and separators are
    // skipped, so a "..\" prefix resolves into base just like ".\".
    if (base.empty() || value.empty() || value.front() != '.') return std::string(value);
    std::size_t i = 0;
    while (i < value.size() && (value[i] == '.' || value[i] == '/' || value[i] == '\\'))
        ++i;
    // Each separator in the rest becomes base's last character, which is the separator BaseFolder
    // kept. Example: base "/d/p/" and ".\img\a.bmp" give "/d/p/img/a.bmp".
    const char sep = base.back();
    std::string out(base);
    for (std::size_t k = i; k < value.size(); ++k) {
        const char c = value[k];
        out.push_back((c == '/' || c == '\\') ? sep : c);
    }
    return out;
}

// ---------------------------------------------------------------------------------------------
// Writing

namespace {

// Kinds whose MEDIA holds a file path; it is relativised on writing and resolved on reading.
bool UsesFilePath(std::uint16_t kind) {
    return kind == ACT_IMAGE || kind == ACT_TEXTFILE || kind == ACT_OFFICE || kind == ACT_MOVIE ||
           kind == ACT_GIF;
}

bool KindIn(std::uint16_t kind, std::initializer_list<std::uint16_t> kinds) {
    return std::find(kinds.begin(), kinds.end(), kind) != kinds.end();
}

// Appends each line as one record.
class SectionWriter {
public:
    SectionWriter(std::string& out, std::string_view base) : out_(out), base_(base) {}

    void Line(std::string_view text) { AppendLineRecord(out_, text); }
    void Text(std::string_view key, std::string_view value) {
        LineRecord r(out_);
        Key(key);
        out_.append(value);
    }
    template <typename T> void Number(std::string_view key, T value) {
        LineRecord r(out_);
        Key(key);
        Num(value);
    }
    template <typename T> void Numbers(std::string_view key, const T* values, std::size_t n) {
        LineRecord r(out_);
        Key(key);
        for (std::size_t i = 0; i < n; ++i) {
            if (i) out_.push_back(' ');
            Num(values[i]);
        }
    }
    // Writes the 13 numbers, each followed by a space, then the face name. The reader takes the
    // face name from whatever follows the 13th number.
    void Font(const tagLogFont& f) {
        LineRecord r(out_);
        Key("LOGFONT");
        const std::int32_t v[13] = {f.height,        f.width,        f.escapement,    f.orientation,
                                    f.weight,        f.italic,       f.underline,     f.strikeOut,
                                    f.charSet,       f.outPrecision, f.clipPrecision, f.quality,
                                    f.pitchAndFamily};
        for (std::int32_t x : v) {
            Num(x);
            out_.push_back(' ');
        }
        out_.append(FieldText(f.faceName));
    }
    void Path(std::string_view key, std::string_view value) {
        Text(key, RelativisePath(value, base_));
    }
    void Block(std::span<const std::uint8_t> data) { AppendBlockRecord(out_, data); }

private:
    void Key(std::string_view key) {
        out_.append(key);
        out_.push_back('=');
    }
    // 24 characters hold any 64-bit integer in decimal, sign included.
    template <typename T> void Num(T value) {
        char digits[24];
        out_.append(digits, std::to_chars(digits, digits + sizeof digits, value).ptr);
    }

    std::string& out_;
    std::string_view base_;
};

// Written in front of every playbill; on reading, its keys go to ApplyScreenKeyLine.
void WriteScreen(SectionWriter& w, const tagScreenInfo& s) {
    w.Line("[SCREEN]");
    w.Text("SCRNAME", FieldText(s.SCRNAME));
    w.Number("TYPE", s.TYPE);
    w.Number("COLOR", s.COLOR);
    w.Number("WIDTH", s.WIDTH);
    w.Number("HEIGHT", s.HEIGHT);
    w.Number("NUMBER", s.NUMBER);
    w.Number("MODEL", s.MODEL);
    w.Number("FONTLIB", s.FONTLIB);
    w.Number("ASCSIZEM", s.ASCSIZEM);
    w.Number("EXTSIZEM", s.EXTSIZEM);
    w.Line("[/SCREEN]");
}

void WriteProgram(SectionWriter& w, const tagProgramBody& p) {
    w.Line("[PROGRAM]");
    w.Text("PRGNAME", FieldText(p.PRGNAME));
    w.Path("BACKGRD", FieldText(p.BACKGRD));
    w.Number("SHOWMODE", p.SHOWMODE);
    w.Number("PLAYTIME", p.PLAYTIME);
    w.Number("LOOPCNT", p.LOOPCNT);
    w.Number("DISPATTR", p.DISPATTR);
    // The three TIMESCH values share one line, separated by spaces.
    w.Numbers("TIMESCH", p.TIMESCH, 3);
    w.Line("[/PROGRAM]");
}

void WriteArea(SectionWriter& w, const tagAreaBody& a) {
    w.Line("[AREA]");
    w.Text("AREANAME", FieldText(a.AREANAME));
    w.Number("LEFT", a.LEFT);
    w.Number("TOP", a.TOP);
    w.Number("WIDTH", a.WIDTH);
    w.Number("HEIGHT", a.HEIGHT);
    w.Number("WAITTYPE", a.WAITTYPE);
    w.Number("BORDER", a.BORDER);
    w.Line("[/AREA]");
}

// Line breaks of a time counter's format travel as two TABs.
std::string CounterTextForFile(std::string_view text) {
    // Only CR LF pairs are converted. Example: "a\r\nb" is written as "a\t\tb", and the reader
    // turns the two TABs back into CR LF.
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') {
            out += "\t\t";
            ++i;
        } else {
            out.push_back(text[i]);
        }
    }
    return out;
}

// Which keys appear depends on ACTTYPE, and the reader sets only the keys it finds. The choices
// made here therefore decide what a round trip keeps.
void WriteActor(SectionWriter& w, const tagPrgItem& e) {
    const tagActorBody& a = e.actor;
    const std::uint16_t k = a.ACTTYPE;
    const std::string_view media = FieldText(a.MEDIA);
    auto block = [&] {
        if (!e.contentBlock) return;
        w.Line("RICHTXT");
        const ContentBlock& b = *e.contentBlock;
        // dataLength gives how many bytes the kind's block takes in the file; the stored bytes are
        // cut to it or padded up to it.
        const std::size_t n = b.dataLength(k);
        if (n <= b.bytes().size()) {
            w.Block(b.bytes().first(n));
        } else {
            // The rest of the block reads as zero.
            std::vector<std::uint8_t> full(b.bytes().begin(), b.bytes().end());
            full.resize(n, 0);
            w.Block(full);
        }
    };

    w.Line("[ACTOR]");
    w.Number("ACTTYPE", k);
    if (k == ACT_TIMECOUNTER)
        w.Text("MEDIA", CounterTextForFile(media));
    else if (UsesFilePath(k))
        w.Path("MEDIA", media);
    else
        w.Text("MEDIA", media);
    w.Number("SHOWTYPE", a.SHOWTYPE);
    w.Number("SPEED", a.SPEED);
    w.Number("ACTTIME", a.ACTTIME);
    w.Number("TRANSP", a.TRANSP);
    if (KindIn(k, {ACT_IMAGE, ACT_MOVIE, ACT_CLOCK, ACT_GIF, ACT_TEMPERATURE, ACT_TIMECOUNTER,
                   ACT_WORKCOUNTER}))
        w.Number("SHOWMODE", a.SHOWMODE);
    if (KindIn(k, {ACT_TEXTFILE, ACT_CLOCK, ACT_TEMPERATURE, ACT_TIMECOUNTER, ACT_WORKCOUNTER})) {
        w.Font(a.LOGFONT);
        w.Number("FNTCOLOR", a.FNTCOLOR);
        if (KindIn(k, {ACT_CLOCK, ACT_TIMECOUNTER, ACT_WORKCOUNTER})) {
            w.Number("TCMODE", a.TCMODE);
            w.Numbers("TCBASE", a.TCBASE, 6);
            w.Text("TCTEXT", FieldText(a.TCTEXT));
            w.Number("TIMEADJ", a.TIMEADJ);
        }
    }
    if (KindIn(k, {ACT_CLOCK, ACT_TEMPERATURE, ACT_TIMECOUNTER})) w.Number("VWASTEXT", a.VWASTEXT);
    if (KindIn(k, {ACT_IMAGE, ACT_OFFICE, ACT_GIF})) {
        w.Number("NEGATIVE", a.NEGATIVE);
        w.Number("VWASTEXT", a.VWASTEXT);
    } else if (k == ACT_TEXT) {
        w.Number("TXT2IMG", a.TXT2IMG);
        block();
        w.Number("BGCOLOR", a.BGCOLOR);
    } else if (k == ACT_RICHTEXT) {
        block();
        w.Number("TXT2IMG", a.TXT2IMG);
        w.Number("VWASTEXT", a.VWASTEXT);
        w.Number("BGCOLOR", a.BGCOLOR);
    }
    if (k == ACT_TEXTFILE) w.Number("VWASTEXT", a.VWASTEXT);
    if (k == ACT_WORKCOUNTER) w.Number("TXT2IMG", a.TXT2IMG);
    w.Line("[/ACTOR]");
}

} // namespace

// Returns false when the screen's TYPE is refused, in which case nothing is appended, or when the
// list is empty, in which case only the header is appended. With programOrdinal >= 0, only that
// program's block is written. An ordinal that names no program writes from the start, which stops
// after the first program.
bool WritePlaybill(std::string& out, const PlayList& list, const tagScreenInfo& screen,
                   int programOrdinal, std::string_view filePath) {
    if (!IsKestrelType(screen.TYPE)) return false;
    AppendPlaybillHeader(out);
    if (list.empty()) return false;
    SectionWriter w(out, BaseFolder(filePath));
    // Items take about 200 bytes in the file, programs and windows less; blocks their size.
    std::size_t expected = out.size() + 512;
    for (const tagPrgItem& e : list)
        expected += 224 + (e.contentBlock ? e.contentBlock->bytes().size() : 0);
    out.reserve(expected);
    WriteScreen(w, screen);

    std::size_t start = 0;
    const bool single = programOrdinal >= 0;
    if (single) {
        const std::ptrdiff_t at = ProgramIndex(list, programOrdinal);
        if (at >= 0) start = static_cast<std::size_t>(at);
    }
    bool programWritten = false;
    for (std::size_t i = start; i < list.size(); ++i) {
        const tagPrgItem& e = list[i];
        switch (e.level) {
        case LEVEL_PROGRAM:
            // Reaching the next program ends a single-program write.
            if (single && programWritten) return true;
            WriteProgram(w, e.program);
            programWritten = true;
            break;
        case LEVEL_AREA:
            WriteArea(w, e.area);
            break;
        case LEVEL_ACTOR:
            WriteActor(w, e);
            break;
        default:
            break;
        }
    }
    return true;
}

// An empty list still writes a header-only file and returns EmptyList. The atomic write happens
// whatever WritePlaybill returned.
SaveResult SaveListToFile(const std::string& path, const PlayList& list,
                          const tagScreenInfo& screen, int programOrdinal, std::string* error) {
    if (path.empty()) return SaveResult::CannotOpen;
    if (!IsKestrelType(screen.TYPE)) return SaveResult::WrongScreenType;
    std::string bytes;
    const bool body = WritePlaybill(bytes, list, screen, programOrdinal, path);
    // Written beside and renamed over: a full disk or a crash never leaves half a playbill.
    const Status written = writeFileAtomically(path, bytes);
    if (!written) {
        if (error) *error = written.error;
        // Errors that prevent creating the file (missing folder, permissions, read-only file
        // system and the like) map to CannotOpen. Any other error, such as a full disk, maps to
        // WriteFailed.
        switch (written.errorNumber) {
        case ENOENT:
        case ENOTDIR:
        case EACCES:
        case EPERM:
        case EISDIR:
        case ENAMETOOLONG:
        case EROFS:
            return SaveResult::CannotOpen;
        default:
            return SaveResult::WriteFailed;
        }
    }
    return body ? SaveResult::Written : SaveResult::EmptyList;
}

std::string_view SaveResultText(SaveResult r) {
    switch (r) {
    case SaveResult::Written:
        return "written";
    case SaveResult::WrongScreenType:
        return "the screen's TYPE is not 6 or 7";
    case SaveResult::EmptyList:
        return "the play list is empty";
    case SaveResult::CannotOpen:
        return "cannot create the file";
    case SaveResult::WriteFailed:
        return "writing the file failed";
    }
    return "unknown";
}

// ---------------------------------------------------------------------------------------------
// Reading

namespace {

// Stores a value cut to its field (and at a NUL). Blanks that a cut leaves at the end go too, so
// that a value reads back the same after it was written.
template <std::size_t N>
void StoreText(char (&field)[N], std::string_view v, bool keepTabs = false) {
    v = v.substr(0, std::min(v.size(), N - 1));
    // When the value holds no NUL, find returns npos, and min keeps the whole value.
    v = v.substr(0, std::min(v.size(), v.find('\0')));
    // Example: with a 5-byte field, "ab  xyz" is cut to "ab  ", and the trailing blanks then go,
    // leaving "ab".
    while (!v.empty() && (v.back() == ' ' || (!keepTabs && v.back() == '\t')))
        v.remove_suffix(1);
    SetFieldText(field, v);
}

// Reads up to n numbers in a row (as "%d %d ..." would); missing ones stay 0. pos moves past the
// last number read.
std::size_t Decimals(std::string_view s, std::int64_t* out, std::size_t n, std::size_t& pos) {
    // Example: "3 4" with n = 3 fills 3, 4 and 0, and returns 2.
    std::size_t got = 0;
    for (; got < n; ++got) {
        const LeadingInt r = ReadLeadingInt(s, pos);
        if (!r.found) break;
        out[got] = r.value;
        pos = r.end;
    }
    for (std::size_t i = got; i < n; ++i)
        out[i] = 0;
    return got;
}

// Numbers are read to 64 bits, then cut to their field.
template <typename T> T Narrow(std::string_view v) {
    // Narrowing keeps the low bits: 70000 read into a uint16_t field gives 4464.
    return static_cast<T>(LeadingInt64(v));
}
template <typename T> T Narrow(std::int64_t v) {
    return static_cast<T>(v);
}

// ASCII-only, case-insensitive comparison.
bool EqualNoCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        char x = a[i], y = b[i];
        if (x >= 'a' && x <= 'z') x = static_cast<char>(x - 32);
        if (y >= 'a' && y <= 'z') y = static_cast<char>(y - 32);
        if (x != y) return false;
    }
    return true;
}

// The keys of each element section in the order the reader tries them (the SCREEN section is
// read by the screen table's reader).
enum class ProgramKey { PRGNAME, BACKGRD, SHOWMODE, PLAYTIME, LOOPCNT, DISPATTR, TIMESCH };
constexpr std::string_view kProgramKeys[] = {"PRGNAME", "BACKGRD",  "SHOWMODE", "PLAYTIME",
                                             "LOOPCNT", "DISPATTR", "TIMESCH"};
// Keeps the enum in step with the table: the index that match returns is cast straight to the
// enum.
static_assert(std::size(kProgramKeys) == static_cast<std::size_t>(ProgramKey::TIMESCH) + 1);
const KeyTable kProgramTable(kProgramKeys);

enum class AreaKey { AREANAME, LEFT, TOP, WIDTH, HEIGHT, WAITTYPE, BORDER };
constexpr std::string_view kAreaKeys[] = {"AREANAME", "LEFT",     "TOP",   "WIDTH",
                                          "HEIGHT",   "WAITTYPE", "BORDER"};
static_assert(std::size(kAreaKeys) == static_cast<std::size_t>(AreaKey::BORDER) + 1);
const KeyTable kAreaTable(kAreaKeys);

enum class ActorKey {
    ACTTYPE,
    MEDIA,
    SHOWTYPE,
    SPEED,
    ACTTIME,
    SHOWMODE,
    LOGFONT,
    FNTCOLOR,
    NEGATIVE,
    VWASTEXT,
    TCMODE,
    TCBASE,
    TCTEXT,
    RICHTXT,
    TXT2IMG,
    TIMEADJ,
    TRANSP,
    BGCOLOR
};
constexpr std::string_view kActorKeys[] = {
    "ACTTYPE", "MEDIA",    "SHOWTYPE", "SPEED",    "ACTTIME", "SHOWMODE",
    "LOGFONT", "FNTCOLOR", "NEGATIVE", "VWASTEXT", "TCMODE",  "TCBASE",
    "TCTEXT",  "RICHTXT",  "TXT2IMG",  "TIMEADJ",  "TRANSP",  "BGCOLOR"};
static_assert(std::size(kActorKeys) == static_cast<std::size_t>(ActorKey::BGCOLOR) + 1);
const KeyTable kActorTable(kActorKeys);

// Entry i is the section of level i + 1, as HandleLine uses it.
constexpr std::string_view kSectionNames[] = {"SCREEN", "PROGRAM", "AREA", "ACTOR"};

// The legacy caption of clocks in files of version 100 or lower ("clock" in GB2312).
constexpr std::string_view kLegacyClockCaption = "\xCA\xB1\xD6\xD3";

// With a list, elements are built in place in it. With peek, the run stops as soon as the first
// section closes, which is how the SCREEN section is read on its own.
class Parser {
public:
    Parser(std::span<const std::uint8_t> bytes, const PlaybillReadOptions& options, PlayList* list,
           bool peek)
        : bytes_(reinterpret_cast<const char*>(bytes.data()), bytes.size()), list_(list),
          target_(options.targetScreen), base_(BaseFolder(options.filePath)), peek_(peek) {}

    // -1 when the header is missing, else 1.
    int Run() {
        // Data without the header's mark is parsed as plain text lines; only data shorter than a
        // header is refused.
        if (bytes_.size() < kPlaybillHeaderSize) return -1;
        const auto header = [&](std::size_t i) { return static_cast<std::uint8_t>(bytes_[i]); };
        if (header(0) == 0x03 && header(1) == 0x01 && header(2) == 0x04) {
            enveloped_ = true;
            version_ = static_cast<std::uint16_t>(header(16) | (header(17) << 8));
            // Versions in the header below kPlaybillVersion are raised to it.
            if (version_ < kPlaybillVersion) version_ = kPlaybillVersion;
            bytes_.remove_prefix(kPlaybillHeaderSize);
        }
        // Elements are built in place at the end of the list; room for all of them at once
        // saves moving them while the list grows.
        if (list_) list_->reserve(list_->size() + CountElementLines());
        std::string_view line;
        while (!done_ && NextLine(line)) {
            if (!line.empty()) HandleLine(line);
        }
        DropOpen(); // an element still open at the end is dropped with its block
        if (list_) Renumber(*list_);
        return 1;
    }

    std::uint16_t version() const { return version_; }
    bool hasScreen() const { return hasScreen_; }
    const tagScreenInfo& screen() const { return screen_; }
    const tagScreenInfo& openScreen() const { return openScreen_; }

private:
    // How many element sections the bytes open at most: a line that opens one is at least
    // "[AREA]" long, so every such line in the file is counted by a quick look at its first bytes
    // (a block record may be taken for a line here: only the room reserved is then too large).
    std::size_t CountElementLines() const {
        std::size_t n = 0;
        const auto opens = [](std::string_view text) {
            return text == "[PROGRAM]" || text == "[AREA]" || text == "[ACTOR]";
        };
        if (!enveloped_) {
            std::string_view rest = bytes_, line;
            while (lumivo::NextLine(rest, line))
                n += opens(line.substr(0, line.find_first_of("\r")));
            return n;
        }
        std::string_view rest = bytes_;
        while (rest.size() >= 2) {
            const std::size_t length = RecordLength(rest);
            rest.remove_prefix(2);
            // Lengths 6 to 9 cover "[AREA]" up to "[PROGRAM]"; only records whose first byte
            // unscrambles to '[' are decoded further.
            if (length >= 6 && length <= 9 && rest.size() >= length &&
                (static_cast<std::uint8_t>(rest[0]) ^ RecordKey(length)) == '[') {
                char text[9];
                for (std::size_t i = 0; i < length; ++i)
                    text[i] =
                        static_cast<char>(static_cast<std::uint8_t>(rest[i]) ^ RecordKey(length));
                n += opens(std::string_view(text, length));
            }
            // A length that runs past the end simply empties rest.
            rest.remove_prefix(std::min(length, rest.size()));
        }
        return n;
    }

    // The two bytes are read little-endian.
    static std::size_t RecordLength(std::string_view at) {
        return static_cast<std::uint8_t>(at[0]) |
               (static_cast<std::size_t>(static_cast<std::uint8_t>(at[1])) << 8);
    }

    // The next line: a record unscrambled into the line buffer, or a text line up to LF. Lines
    // are cut to the buffer and end at the first CR, LF or NUL.
    bool NextLine(std::string_view& line) {
        if (enveloped_) {
            if (bytes_.size() < 2) return false;
            const std::size_t recordLen = RecordLength(bytes_);
            bytes_.remove_prefix(2);
            // A record longer than the line buffer is cut to kLineBufferSize - 1 bytes; the whole
            // record is still skipped.
            const std::size_t keep = std::min(recordLen, kLineBufferSize - 1);
            if (bytes_.size() < keep) return false; // truncated record: the file ends here
            const std::uint8_t k = RecordKey(recordLen);
            const char* src = bytes_.data(); // locals: the stores cannot change them
            char* dst = buf_;
            // Notes whether a byte up to CR came by: only then is the line's end looked for.
            bool control = false;
            for (std::size_t i = 0; i < keep; ++i) {
                const auto c = static_cast<std::uint8_t>(static_cast<std::uint8_t>(src[i]) ^ k);
                dst[i] = static_cast<char>(c);
                control |= c <= '\r';
            }
            bytes_.remove_prefix(std::min(recordLen, bytes_.size()));
            line = std::string_view(buf_, keep);
            // With no byte at or below CR, the record holds no CR, LF or NUL, so all of it is the
            // line.
            if (!control) return true;
        } else if (!lumivo::NextLine(bytes_, line, kLineBufferSize - 1)) {
            return false;
        }
        std::size_t cut = 0;
        for (; cut < line.size(); ++cut) {
            const char c = line[cut];
            if (c == '\r' || c == '\n' || c == '\0') break;
        }
        line = line.substr(0, cut);
        return true;
    }

    void HandleLine(std::string_view line) {
        if (line.front() == '[') {
            // c is the first letter of the section name, for both "[NAME]" and "[/NAME]"; lines of
            // two characters or fewer get none.
            const char c = line.size() > 2 ? (line[1] == '/' ? line[2] : line[1]) : '\0';
            for (std::int32_t i = 0; i < 4; ++i) {
                if (kSectionNames[i][0] != c) continue;
                const std::string_view name = kSectionNames[i];
                const std::int32_t level = i + 1;
                if (line.size() == name.size() + 2 && line.substr(1, name.size()) == name &&
                    line.back() == ']') {
                    Open(level);
                    return;
                }
                if (line.size() == name.size() + 3 && line[1] == '/' &&
                    line.substr(2, name.size()) == name && line.back() == ']') {
                    Close(level);
                    return;
                }
            }
            // PRGLIST markers count only outside an element section.
            if (open_ == 0) {
                if (EqualNoCase(line, "[PRGLIST]"))
                    inPrgList_ = true;
                else if (EqualNoCase(line, "[/PRGLIST]"))
                    inPrgList_ = false;
            }
            return; // unknown bracket line
        }
        if (open_ == 0) {
            // VERSION is read only inside PRGLIST and outside element sections; every other line
            // outside a section is ignored.
            if (inPrgList_ && line.starts_with("VERSION=")) ReadVersion(line.substr(8));
            return;
        }
        KeyLine(line);
    }

    // "x.yy": x * 100 + the number of the first two characters after the point.
    void ReadVersion(std::string_view v) {
        // Example: "2.05" gives 205, but "1.5" gives 105, since the digits after the point are
        // read as a number. The result is kept between 0 and 0xFFFF and never goes below
        // kPlainPlaybillVersion.
        std::int64_t major = LeadingInt64(v);
        std::int64_t minor = 0;
        const auto dot = v.find('.');
        if (dot != std::string_view::npos) minor = LeadingInt64(v.substr(dot + 1, 2));
        const std::int64_t major100 = std::clamp<std::int64_t>(major, -1000000, 1000000) * 100;
        const std::int64_t value = std::clamp<std::int64_t>(major100 + minor, 0, 0xFFFF);
        version_ = static_cast<std::uint16_t>(std::max<std::int64_t>(value, kPlainPlaybillVersion));
    }

    void DropOpen() {
        // Only an element placed in the list is popped; a section built in scratch_ just ends.
        if (openInList_) list_->pop_back();
        openInList_ = false;
        open_ = 0;
    }

    void Open(std::int32_t level) {
        // An element left open by a missing closing line is dropped.
        DropOpen();
        // The SCREEN section, and every section when there is no list, is built in scratch_.
        if (level != LEVEL_SCREEN && list_) {
            list_->emplace_back(level);
            cur_ = &list_->back();
            openInList_ = true;
        } else {
            scratch_.level = level;
            scratch_.ResetBody();
            cur_ = &scratch_;
        }
        media_.clear();
        open_ = level;
        if (level == LEVEL_SCREEN) {
            openScreen_ = MakeResetScreenInfo();
            screenRoute_ = MakeResetCommInfo();
        }
    }

    void Close(std::int32_t level) {
        if (open_ != level) return; // a closing line of another section closes nothing
        open_ = 0;
        const bool inList = openInList_;
        openInList_ = false;
        // The screen is normalised once, when its section closes; screenRoute_ is dropped.
        if (level == LEVEL_SCREEN) {
            screen_ = openScreen_;
            NormaliseScreenInfo(screen_);
            hasScreen_ = true;
            if (peek_) done_ = true;
            return;
        }
        if (peek_) {
            done_ = true;
            return;
        }
        // MEDIA is settled at the close, when ACTTYPE is known whatever order the keys came in.
        if (level == LEVEL_ACTOR) FinishMedia();
        if (inList && !Keep(level)) list_->pop_back();
    }

    // For a target screen whose TYPE IsKestrelType refuses, only each program's first window and
    // that window's first item are kept. With no target, or an accepted one, everything is kept.
    // The counters are updated for every element either way.
    bool Keep(std::int32_t level) {
        bool keep = true;
        if (level == LEVEL_PROGRAM) {
            areasInProgram_ = 0;
            itemsInArea_ = 0;
        } else if (level == LEVEL_AREA) {
            keep = areasInProgram_ == 0;
            ++areasInProgram_;
            itemsInArea_ = 0;
        } else {
            keep = areasInProgram_ == 1 && itemsInArea_ == 0;
            ++itemsInArea_;
        }
        return keep || !target_ || IsKestrelType(target_->TYPE);
    }

    void FinishMedia() {
        tagActorBody& a = cur_->actor;
        const std::uint16_t kind = a.ACTTYPE;
        std::string_view v = media_;
        // A counter's trailing line break travels as TABs, which are not blanks there.
        if (kind != ACT_TIMECOUNTER) v = TrimBlanks(v);
        switch (kind) {
        case ACT_UNDEFINED:
            StoreText(a.MEDIA, {});
            break;
        case ACT_CLOCK:
            // Files of version 100 or lower may start a clock's MEDIA with the legacy caption,
            // optionally followed by a dot; that prefix is removed.
            if (version_ <= 100 && v.starts_with(kLegacyClockCaption)) {
                v.remove_prefix(kLegacyClockCaption.size());
                if (!v.empty() && v.front() == '.') v.remove_prefix(1);
                v = TrimBlanks(v);
            }
            StoreText(a.MEDIA, v);
            break;
        case ACT_TIMECOUNTER: {
            // Cut before the TABs turn into CR LF, so that no cut splits a line break.
            v = v.substr(0, std::min(v.size(), sizeof(a.MEDIA) - 1));
            // The buffer cannot overflow: two TABs become two characters, so n never exceeds
            // v.size().
            char value[sizeof(a.MEDIA)];
            std::size_t n = 0;
            for (std::size_t i = 0; i < v.size(); ++i) {
                if (v[i] == '\t' && i + 1 < v.size() && v[i + 1] == '\t') {
                    value[n++] = '\r';
                    value[n++] = '\n';
                    ++i;
                } else {
                    value[n++] = v[i];
                }
            }
            // keepTabs lets a trailing TAB of the counter text survive the blank trimming.
            StoreText(a.MEDIA, std::string_view(value, n), true);
            break;
        }
        default:
            if (UsesFilePath(kind))
                StoreText(a.MEDIA, ResolvePath(v, base_));
            else
                StoreText(a.MEDIA, v);
            break;
        }
    }

    void KeyLine(std::string_view line) {
        switch (open_) {
        case LEVEL_SCREEN:
            ApplyScreenKeyLine(line, openScreen_, screenRoute_);
            break;
        case LEVEL_PROGRAM:
            // Keys the table does not match are ignored; matched values are trimmed of blanks
            // first.
            if (const int i = kProgramTable.match(line); i >= 0)
                ProgramValue(static_cast<ProgramKey>(i),
                             TrimBlanks(ValueOf(line, kProgramKeys[i].size())));
            break;
        case LEVEL_AREA:
            if (const int i = kAreaTable.match(line); i >= 0)
                AreaValue(static_cast<AreaKey>(i), TrimBlanks(ValueOf(line, kAreaKeys[i].size())));
            break;
        case LEVEL_ACTOR: {
            const int i = kActorTable.match(line);
            if (i < 0) break;
            const auto key = static_cast<ActorKey>(i);
            const std::string_view value = ValueOf(line, kActorKeys[i].size());
            // RICHTXT takes its data from the following record, not from the line itself.
            if (key == ActorKey::RICHTXT)
                ReadBlock();
            else if (key == ActorKey::MEDIA)
                media_.assign(TrimSpaces(value));
            else
                ActorValue(key, TrimBlanks(value));
            break;
        }
        default:
            break;
        }
    }

    void ProgramValue(ProgramKey key, std::string_view v) {
        tagProgramBody& p = cur_->program;
        switch (key) {
        case ProgramKey::PRGNAME:
            StoreText(p.PRGNAME, v);
            break;
        case ProgramKey::BACKGRD:
            StoreText(p.BACKGRD, ResolvePath(v, base_));
            break;
        case ProgramKey::SHOWMODE:
            p.SHOWMODE = Narrow<std::uint16_t>(v);
            break;
        case ProgramKey::PLAYTIME:
            p.PLAYTIME = Narrow<std::uint16_t>(v);
            break;
        case ProgramKey::LOOPCNT:
            p.LOOPCNT = Narrow<std::uint8_t>(v);
            break;
        case ProgramKey::DISPATTR:
            p.DISPATTR = Narrow<std::uint8_t>(v);
            break;
        case ProgramKey::TIMESCH: {
            std::int64_t n[3];
            std::size_t pos = 0;
            Decimals(v, n, 3, pos);
            for (int i = 0; i < 3; ++i)
                p.TIMESCH[i] = Narrow<std::uint16_t>(n[i]);
            break;
        }
        default:
            break;
        }
    }

    void AreaValue(AreaKey key, std::string_view v) {
        tagAreaBody& a = cur_->area;
        switch (key) {
        case AreaKey::AREANAME:
            StoreText(a.AREANAME, v);
            break;
        case AreaKey::LEFT:
            a.LEFT = Narrow<std::int16_t>(v);
            break;
        case AreaKey::TOP:
            a.TOP = Narrow<std::int16_t>(v);
            break;
        case AreaKey::WIDTH:
            a.WIDTH = Narrow<std::uint16_t>(v);
            break;
        case AreaKey::HEIGHT:
            a.HEIGHT = Narrow<std::uint16_t>(v);
            break;
        case AreaKey::WAITTYPE:
            a.WAITTYPE = Narrow<std::uint8_t>(v);
            break;
        case AreaKey::BORDER:
            a.BORDER = Narrow<std::uint8_t>(v);
            break;
        default:
            break;
        }
    }

    void ActorValue(ActorKey key, std::string_view v) {
        tagActorBody& a = cur_->actor;
        switch (key) {
        case ActorKey::ACTTYPE:
            a.ACTTYPE = Narrow<std::uint16_t>(v);
            break;
        case ActorKey::SHOWTYPE:
            a.SHOWTYPE = Narrow<std::uint16_t>(v);
            break;
        case ActorKey::SPEED:
            a.SPEED = Narrow<std::uint16_t>(v);
            break;
        case ActorKey::ACTTIME:
            a.ACTTIME = Narrow<std::uint16_t>(v);
            break;
        case ActorKey::SHOWMODE:
            a.SHOWMODE = Narrow<std::uint16_t>(v);
            break;
        case ActorKey::LOGFONT: {
            std::int64_t n[13];
            std::size_t pos = 0;
            tagLogFont& f = a.LOGFONT;
            // The face name is read only when all 13 numbers were found; pos then points just
            // after the 13th number.
            const std::size_t got = Decimals(v, n, 13, pos);
            f.height = Narrow<std::int32_t>(n[0]);
            f.width = Narrow<std::int32_t>(n[1]);
            f.escapement = Narrow<std::int32_t>(n[2]);
            f.orientation = Narrow<std::int32_t>(n[3]);
            f.weight = Narrow<std::int32_t>(n[4]);
            f.italic = Narrow<std::uint8_t>(n[5]);
            f.underline = Narrow<std::uint8_t>(n[6]);
            f.strikeOut = Narrow<std::uint8_t>(n[7]);
            f.charSet = Narrow<std::uint8_t>(n[8]);
            f.outPrecision = Narrow<std::uint8_t>(n[9]);
            f.clipPrecision = Narrow<std::uint8_t>(n[10]);
            f.quality = Narrow<std::uint8_t>(n[11]);
            f.pitchAndFamily = Narrow<std::uint8_t>(n[12]);
            StoreText(f.faceName, got == 13 ? TrimBlanks(v.substr(pos)) : std::string_view{});
            break;
        }
        case ActorKey::FNTCOLOR:
            a.FNTCOLOR = Narrow<std::uint32_t>(v);
            break;
        case ActorKey::NEGATIVE:
            a.NEGATIVE = Narrow<std::int32_t>(v);
            break;
        case ActorKey::VWASTEXT:
            a.VWASTEXT = Narrow<std::int32_t>(v);
            break;
        case ActorKey::TCMODE:
            a.TCMODE = Narrow<std::uint8_t>(v);
            break;
        case ActorKey::TCBASE: {
            std::int64_t n[6];
            std::size_t pos = 0;
            Decimals(v, n, 6, pos);
            for (int i = 0; i < 6; ++i)
                a.TCBASE[i] = Narrow<std::uint16_t>(n[i]);
            break;
        }
        case ActorKey::TCTEXT:
            StoreText(a.TCTEXT, v);
            break;
        case ActorKey::TXT2IMG:
            a.TXT2IMG = Narrow<std::int32_t>(v);
            break;
        case ActorKey::TIMEADJ:
            a.TIMEADJ = Narrow<std::int32_t>(v);
            break;
        case ActorKey::TRANSP:
            a.TRANSP = Narrow<std::uint8_t>(v);
            break;
        case ActorKey::BGCOLOR:
            a.BGCOLOR = Narrow<std::uint32_t>(v);
            break;
        default:
            break;
        }
    }

    // The block record after a RICHTXT line: kept up to the block's size, the rest skipped.
    void ReadBlock() {
        // With no record left, the item still gets a block, built from the read capacity alone.
        if (bytes_.size() < 2) {
            bytes_ = {};
            cur_->contentBlock = std::make_unique<ContentBlock>(ContentBlock::kReadCapacity);
            return;
        }
        const std::size_t len = RecordLength(bytes_);
        bytes_.remove_prefix(2);
        const std::size_t got = std::min({len, ContentBlock::kReadCapacity, bytes_.size()});
        block_.assign(bytes_.begin(), bytes_.begin() + static_cast<std::ptrdiff_t>(got));
        bytes_.remove_prefix(std::min(len, bytes_.size()));
        // Plain-text files carry the block unscrambled.
        if (enveloped_) Scramble(reinterpret_cast<char*>(block_.data()), got, RecordKey(len));
        cur_->contentBlock = std::make_unique<ContentBlock>(ContentBlock::kReadCapacity, block_);
    }

    std::string_view bytes_; // what is left to read
    PlayList* list_;
    const tagScreenInfo* target_;
    std::string_view base_;
    bool peek_;

    bool enveloped_ = false;
    bool done_ = false;
    bool inPrgList_ = false;
    std::uint16_t version_ = kPlainPlaybillVersion;
    std::int32_t open_ = 0;       // level of the open section, 0 = none
    tagPrgItem* cur_ = &scratch_; // the open element: the list's last one, or scratch_
    tagPrgItem scratch_;
    bool openInList_ = false;
    std::string media_; // MEDIA as read; its meaning depends on the kind, settled at the end
    tagScreenInfo openScreen_ = MakeResetScreenInfo();
    tagCommInfo screenRoute_ = MakeResetCommInfo(); // read with the screen, not kept
    tagScreenInfo screen_ = MakeResetScreenInfo();
    bool hasScreen_ = false;
    // Windows seen in the current program and items seen in the current window, used by Keep.
    int areasInProgram_ = 0;
    int itemsInArea_ = 0;
    // NextLine's view of a record points into this buffer, so it is valid only until the next
    // call.
    char buf_[kLineBufferSize];
    std::vector<std::uint8_t> block_;
};

// The list is cleared before reading and again when the header is missing; info then reports the
// plain version.
int RunRead(std::span<const std::uint8_t> bytes, PlayList& list, const PlaybillReadOptions& options,
            PlaybillReadInfo* info) {
    list.clear();
    Parser parser(bytes, options, &list, false);
    const int r = parser.Run();
    if (info) {
        info->version = r == 1 ? parser.version() : kPlainPlaybillVersion;
        info->hasScreen = parser.hasScreen();
        info->screen = parser.screen();
    }
    if (r != 1) list.clear();
    return r;
}

} // namespace

int ReadPlaybill(std::span<const std::uint8_t> bytes, PlayList& list,
                 const PlaybillReadOptions& options, PlaybillReadInfo* info) {
    return RunRead(bytes, list, options, info);
}

int ReadPlaybill(std::istream& stream, PlayList& list, const PlaybillReadOptions& options,
                 PlaybillReadInfo* info) {
    std::vector<std::uint8_t> bytes;
    char chunk[64 * 1024];
    // Reads 64 KiB chunks. The last, partial chunk makes read() fail, but gcount() still counts
    // its bytes.
    while (stream.read(chunk, sizeof(chunk)) || stream.gcount() > 0)
        bytes.insert(bytes.end(), chunk, chunk + stream.gcount());
    return ReadPlaybill(bytes, list, options, info);
}

int LoadListFromFile(const std::string& path, PlayList& list, const tagScreenInfo* targetScreen,
                     PlaybillReadInfo* info, std::string* error) {
    list.clear();
    // One read of the whole file: playbills are small next to the work done on them.
    std::string bytes;
    const Status read = readWholeFile(path, kPlaybillFileLimit, bytes);
    if (!read) {
        if (error) *error = read.error;
        return -1;
    }
    PlaybillReadOptions options;
    options.targetScreen = targetScreen;
    options.filePath = path;
    const int r =
        ReadPlaybill(std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()),
                     list, options, info);
    // A missing header is the only way ReadPlaybill returns something other than 1.
    if (r != 1 && error) *error = "cannot read " + path + ": the playbill header is missing";
    return r;
}

namespace {

bool RunPeek(std::span<const std::uint8_t> bytes, tagScreenInfo& screen) {
    // No list is passed and peek is on, so parsing stops once the first section closes.
    Parser parser(bytes, PlaybillReadOptions{}, nullptr, true);
    if (parser.Run() != 1) return false;
    // A SCREEN section cut off by the end of the file still gives what it held.
    screen = parser.hasScreen() ? parser.screen() : parser.openScreen();
    NormaliseScreenInfo(screen);
    return true;
}

} // namespace

bool PeekScreen(std::span<const std::uint8_t> bytes, tagScreenInfo& screen) {
    return RunPeek(bytes, screen);
}

bool PeekScreen(const std::string& path, tagScreenInfo& screen) {
    std::string bytes;
    if (!readWholeFile(path, kPlaybillFileLimit, bytes)) return false;
    return PeekScreen(std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()),
                      screen);
}

// ---------------------------------------------------------------------------------------------
// Names

std::string WorkingFilePath(const tagScreenInfo& screen, const std::filesystem::path& dataFolder) {
    // A refused screen TYPE gives an empty path. Otherwise the work folder is created, ignoring
    // errors, and the name is the screen's NUMBER in four lowercase hex digits: NUMBER 26 gives
    // "av001a.ldt".
    if (!IsKestrelType(screen.TYPE)) return {};
    const std::filesystem::path work = DataPaths{dataFolder}.workFolder();
    std::error_code ec;
    std::filesystem::create_directories(work, ec);
    char name[16];
    std::snprintf(name, sizeof(name), "av%04x.ldt", static_cast<unsigned>(screen.NUMBER));
    return (work / name).string();
}

std::string SchedulePath(std::string_view playbillPath) {
    const auto sep = playbillPath.find_last_of("/\\");
    const auto dot = playbillPath.rfind('.');
    std::string out(playbillPath);
    // The extension is replaced only when the last dot comes after the last separator.
    // "a/list.lst" gives "a/list.rsh", while "a.d/list" gives "a.d/list.rsh".
    if (dot != std::string_view::npos && (sep == std::string_view::npos || dot > sep))
        out.resize(dot);
    return out + ".rsh";
}

} // namespace lumivo
