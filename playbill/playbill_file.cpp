#include "playbill/playbill_file.h"

#include "base/data_paths.h"
#include "base/file_access.h"

#include <algorithm>
#include <bit>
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
    char h[kPlaybillHeaderSize] = {0x03, 0x01, 0x04, 0x36};
    h[16] = static_cast<char>(version & 0xFF);
    h[17] = static_cast<char>(version >> 8);
    out.append(h, sizeof(h));
}

namespace {

void Scramble(char* p, std::size_t n, std::uint8_t k) {
    for (std::size_t i = 0; i < n; ++i)
        p[i] = static_cast<char>(static_cast<std::uint8_t>(p[i]) ^ k);
}

// Builds one line record in place: Begin() reserves the length, the caller appends the text,
// End() strips trailing CR/LF, fills in the length and scrambles.
class LineRecord {
public:
    explicit LineRecord(std::string& out) : out_(out), start_(out.size()) { out_.append(2, '\0'); }
    ~LineRecord() {
        std::size_t end = out_.size();
        while (end > start_ + 2 && (out_[end - 1] == '\r' || out_[end - 1] == '\n'))
            --end;
        out_.resize(end);
        const std::size_t len = std::min<std::size_t>(end - start_ - 2, 0xFFFF);
        out_.resize(start_ + 2 + len);
        out_[start_] = static_cast<char>(len & 0xFF);
        out_[start_ + 1] = static_cast<char>(len >> 8);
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
    const auto sep = filePath.find_last_of("/\\");
    return sep == std::string_view::npos ? std::string_view{} : filePath.substr(0, sep + 1);
}

// Case-sensitive: on Linux two folders that differ only in case are different folders.
std::string RelativisePath(std::string_view value, std::string_view base) {
    if (base.empty() || value.size() < base.size() || value.substr(0, base.size()) != base)
        return std::string(value);
    std::string out = ".\\";
    out.append(value.substr(base.size()));
    return out;
}

std::string ResolvePath(std::string_view value, std::string_view base) {
    if (base.empty() || value.empty() || value.front() != '.') return std::string(value);
    std::size_t i = 0;
    while (i < value.size() && (value[i] == '.' || value[i] == '/' || value[i] == '\\'))
        ++i;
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

bool UsesFilePath(std::uint16_t kind) {
    return kind == ACT_IMAGE || kind == ACT_TEXTFILE || kind == ACT_OFFICE || kind == ACT_MOVIE ||
           kind == ACT_GIF;
}

bool KindIn(std::uint16_t kind, std::initializer_list<std::uint16_t> kinds) {
    return std::find(kinds.begin(), kinds.end(), kind) != kinds.end();
}

// Writes records straight into the output: the string grows in large steps and is cut to what
// was written when the writer goes.
class SectionWriter {
public:
    SectionWriter(std::string& out, std::string_view base)
        : out_(out), base_(base), pos_(out.size()) {}
    ~SectionWriter() { out_.resize(pos_); }
    SectionWriter(const SectionWriter&) = delete;
    SectionWriter& operator=(const SectionWriter&) = delete;

    // Makes room for about this many more bytes at once, so that the output is not moved
    // while it grows.
    void Expect(std::size_t bytes) {
        if (pos_ + bytes > out_.size()) out_.resize(pos_ + bytes);
    }

    void Line(std::string_view text) {
        Begin(text.size());
        Put(text);
        EndLine();
    }
    void Text(std::string_view key, std::string_view value) {
        Begin(key.size() + 1 + value.size());
        Key(key);
        Put(value);
        EndLine();
    }
    template <typename T> void Number(std::string_view key, T value) {
        const auto v = static_cast<std::int64_t>(value);
        if (std::endian::native == std::endian::little && key.size() <= 8 && v >= 0 &&
            v < 10000000) {
            SmallNumber(key, static_cast<std::uint32_t>(v));
            return;
        }
        Begin(key.size() + 1 + kNumberWidth);
        Key(key);
        Num(value);
        Finish(static_cast<std::size_t>(p_ - (out_.data() + pos_ + 2))); // ends in a digit
    }
    template <typename T> void Numbers(std::string_view key, const T* values, std::size_t n) {
        Begin(key.size() + 1 + n * (kNumberWidth + 1));
        Key(key);
        for (std::size_t i = 0; i < n; ++i) {
            if (i) *p_++ = ' ';
            Num(values[i]);
        }
        EndLine();
    }
    void Font(const tagLogFont& f) {
        const std::string_view face = FieldText(f.faceName);
        Begin(8 + 13 * (kNumberWidth + 1) + face.size());
        Key("LOGFONT");
        const std::int32_t v[13] = {f.height,        f.width,        f.escapement,    f.orientation,
                                    f.weight,        f.italic,       f.underline,     f.strikeOut,
                                    f.charSet,       f.outPrecision, f.clipPrecision, f.quality,
                                    f.pitchAndFamily};
        for (std::int32_t x : v) {
            Num(x);
            *p_++ = ' ';
        }
        Put(face);
        EndLine();
    }
    // A path inside the playbill's folder is stored as ".\" and the rest.
    void Path(std::string_view key, std::string_view value) {
        Begin(key.size() + 3 + value.size());
        Key(key);
        if (!base_.empty() && value.size() >= base_.size() &&
            value.substr(0, base_.size()) == base_) {
            Put(".\\");
            value.remove_prefix(base_.size());
        }
        Put(value);
        EndLine();
    }
    void Block(std::span<const std::uint8_t> data) {
        const std::size_t len = data.size() % 65536;
        Begin(len);
        Put(std::string_view(reinterpret_cast<const char*>(data.data()), len));
        Finish(len);
    }

private:
    static constexpr std::size_t kNumberWidth = 20;

    // The usual record: a key of up to 8 bytes and up to 7 digits, built and scrambled in two
    // words and stored whole (scrambling bytes just stored would read them back, which is slow).
    void SmallNumber(std::string_view key, std::uint32_t value) {
        std::size_t n = 1;
        for (std::uint32_t rest = value / 10; rest != 0; rest /= 10)
            ++n;
        std::uint64_t digits = 0; // the first digit lowest, as in memory
        for (std::size_t i = n; i-- > 0; value /= 10)
            digits |= static_cast<std::uint64_t>('0' + value % 10) << (8 * i);
        const std::size_t len = key.size() + 1 + n;
        const std::uint64_t k = 0x0101010101010101ull * RecordKey(len);
        std::uint64_t head = 0;
        for (std::size_t i = 0; i < key.size(); ++i)
            head |= static_cast<std::uint64_t>(static_cast<unsigned char>(key[i])) << (8 * i);
        const std::uint64_t tail = '=' | (digits << 8);
        Begin(key.size() + 16);
        char* at = out_.data() + pos_;
        at[0] = static_cast<char>(len);
        at[1] = 0;
        const std::uint64_t a = head ^ k;
        const std::uint64_t b = tail ^ k;
        std::memcpy(at + 2, &a, 8);
        std::memcpy(at + 2 + key.size(), &b, 8);
        pos_ += 2 + len;
    }

    void Begin(std::size_t maxLen) {
        const std::size_t need = pos_ + 2 + maxLen;
        if (need > out_.size()) out_.resize(std::max(need, out_.size() * 2 + 4096));
        p_ = out_.data() + pos_ + 2;
    }
    void Put(std::string_view s) {
        std::memcpy(p_, s.data(), s.size());
        p_ += s.size();
    }
    void Key(std::string_view key) {
        Put(key);
        *p_++ = '=';
    }
    template <typename T> void Num(T value) {
        p_ = std::to_chars(p_, p_ + kNumberWidth, value).ptr;
    }
    // Trailing CR and LF never travel in a line record.
    void EndLine() {
        const char* text = out_.data() + pos_ + 2;
        std::size_t len = static_cast<std::size_t>(p_ - text);
        while (len && (text[len - 1] == '\r' || text[len - 1] == '\n'))
            --len;
        Finish(std::min<std::size_t>(len, 0xFFFF));
    }
    void Finish(std::size_t len) {
        char* at = out_.data() + pos_;
        at[0] = static_cast<char>(len & 0xFF);
        at[1] = static_cast<char>(len >> 8);
        Scramble(at + 2, len, RecordKey(len));
        pos_ += 2 + len;
    }

    std::string& out_;
    std::string_view base_;
    std::size_t pos_;
    char* p_ = nullptr;
};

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

void WriteActor(SectionWriter& w, const tagPrgItem& e) {
    const tagActorBody& a = e.actor;
    const std::uint16_t k = a.ACTTYPE;
    const std::string_view media = FieldText(a.MEDIA);
    auto block = [&] {
        if (!e.contentBlock) return;
        w.Line("RICHTXT");
        const ContentBlock& b = *e.contentBlock;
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

bool WritePlaybill(std::string& out, const PlayList& list, const tagScreenInfo& screen,
                   int programOrdinal, std::string_view filePath) {
    if (!IsKestrelType(screen.TYPE)) return false;
    AppendPlaybillHeader(out);
    if (list.empty()) return false;
    SectionWriter w(out, BaseFolder(filePath));
    // Items take about 200 bytes in the file, programs and windows less; blocks their size.
    std::size_t expected = 512;
    for (const tagPrgItem& e : list)
        expected += 224 + (e.contentBlock ? e.contentBlock->bytes().size() : 0);
    w.Expect(expected);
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

// The bytes of a playbill in memory.
class Input {
public:
    explicit Input(std::span<const std::uint8_t> bytes)
        : p_(bytes.data()), end_(bytes.data() + bytes.size()) {}

    std::size_t Read(std::uint8_t* dst, std::size_t n) {
        std::size_t got = 0;
        while (got < n) {
            if (p_ == end_) break;
            const std::size_t take = std::min(n - got, static_cast<std::size_t>(end_ - p_));
            std::memcpy(dst + got, p_, take);
            p_ += take;
            got += take;
        }
        return got;
    }
    void Skip(std::size_t n) {
        while (n) {
            if (p_ == end_) return;
            const std::size_t take = std::min(n, static_cast<std::size_t>(end_ - p_));
            p_ += take;
            n -= take;
        }
    }
    // One text line up to LF: at most max bytes are kept in dst, the rest of the line is
    // dropped. False at the end of the input with nothing read.
    bool ReadLine(char* dst, std::size_t max, std::size_t& len) {
        len = 0;
        bool any = false;
        for (;;) {
            if (p_ == end_) return any;
            any = true;
            const std::size_t avail = static_cast<std::size_t>(end_ - p_);
            const void* lf = std::memchr(p_, '\n', avail);
            const std::size_t chunk =
                lf ? static_cast<std::size_t>(static_cast<const std::uint8_t*>(lf) - p_) : avail;
            const std::size_t keep = std::min(chunk, max - len);
            std::memcpy(dst + len, p_, keep);
            len += keep;
            p_ += chunk;
            if (lf) {
                ++p_;
                return true;
            }
        }
    }
    // Rewinds to the marked start.
    bool Rewind() {
        p_ = start_ ? start_ : p_;
        return start_ != nullptr;
    }
    void MarkStart() { start_ = p_; }
    // The next n bytes when they lie in the current buffer (consumed), else null.
    const std::uint8_t* Take(std::size_t n) {
        if (static_cast<std::size_t>(end_ - p_) < n) return nullptr;
        const std::uint8_t* at = p_;
        p_ += n;
        return at;
    }
    // How many bytes from `at` (a pointer Take() gave) lie in the current buffer.
    std::size_t ReadableFrom(const std::uint8_t* at) const {
        return static_cast<std::size_t>(end_ - at);
    }
    // Bytes left.
    std::size_t SizeHint() const { return static_cast<std::size_t>(end_ - p_); }

private:
    const std::uint8_t* p_ = nullptr;
    const std::uint8_t* end_ = nullptr;
    const std::uint8_t* start_ = nullptr;
};

bool IsBlank(char c) {
    return c == ' ' || c == '\t';
}

std::string_view TrimBlanks(std::string_view s) {
    while (!s.empty() && IsBlank(s.front()))
        s.remove_prefix(1);
    while (!s.empty() && IsBlank(s.back()))
        s.remove_suffix(1);
    return s;
}

std::string_view TrimSpaces(std::string_view s) {
    while (!s.empty() && s.front() == ' ')
        s.remove_prefix(1);
    while (!s.empty() && s.back() == ' ')
        s.remove_suffix(1);
    return s;
}

// Stores a value cut to its field (and at a NUL). Blanks that a cut leaves at the end go too, so
// that a value reads back the same after it was written.
template <std::size_t N>
void StoreText(char (&field)[N], std::string_view v, bool keepTabs = false) {
    v = v.substr(0, std::min(v.size(), N - 1));
    v = v.substr(0, std::min(v.size(), v.find('\0')));
    while (!v.empty() && (v.back() == ' ' || (!keepTabs && v.back() == '\t')))
        v.remove_suffix(1);
    SetFieldText(field, v);
}

// Decimal conversion as the C library's: leading blanks, a sign, digits; 0 when there is no
// number. Saturates instead of overflowing. pos moves past the number when one was read.
// Space, tab, LF, vertical tab, form feed and CR.
bool IsSpace(char c) {
    const auto u = static_cast<unsigned char>(c);
    return u <= ' ' && ((1ull << u) & ((1ull << ' ') | 0x3E00ull)) != 0;
}

bool IsDigit(char c) {
    return static_cast<unsigned char>(c - '0') < 10;
}

bool ParseNumber(std::string_view s, std::size_t& pos, std::int64_t& value) {
    std::size_t i = pos;
    while (i < s.size() && IsSpace(s[i]))
        ++i;
    // Most values are a few plain digits.
    if (i < s.size() && IsDigit(s[i])) {
        const std::size_t last = std::min(s.size(), i + 18);
        std::int64_t v = 0;
        std::size_t j = i;
        do
            v = v * 10 + (s[j++] - '0');
        while (j < last && IsDigit(s[j]));
        if (j == s.size() || !IsDigit(s[j])) {
            value = v;
            pos = j;
            return true;
        }
    }
    bool negative = false;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) negative = s[i++] == '-';
    const std::size_t digits = i;
    std::uint64_t v = 0;
    constexpr std::uint64_t limit =
        static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
    while (i < s.size() && s[i] >= '0' && s[i] <= '9') {
        v = v > limit / 10 ? limit + 1
                           : std::min<std::uint64_t>(
                                 limit + 1, v * 10 + static_cast<std::uint64_t>(s[i] - '0'));
        ++i;
    }
    if (i == digits) {
        value = 0;
        return false;
    }
    if (negative)
        value =
            v > limit ? std::numeric_limits<std::int64_t>::min() : -static_cast<std::int64_t>(v);
    else
        value = static_cast<std::int64_t>(std::min(v, limit));
    pos = i;
    return true;
}

std::int64_t Decimal(std::string_view s) {
    // Most values are a few plain digits.
    if (!s.empty() && s.size() <= 18) {
        std::int64_t v = 0;
        std::size_t i = 0;
        while (i < s.size() && IsDigit(s[i]))
            v = v * 10 + (s[i++] - '0');
        if (i == s.size()) return v;
    }
    std::size_t pos = 0;
    std::int64_t v = 0;
    ParseNumber(s, pos, v);
    return v;
}

// Reads up to n numbers in a row (as "%d %d ..." would); missing ones stay 0.
std::size_t Decimals(std::string_view s, std::int64_t* out, std::size_t n, std::size_t& pos) {
    std::size_t got = 0;
    for (; got < n; ++got) {
        std::int64_t v = 0;
        if (!ParseNumber(s, pos, v)) break;
        out[got] = v;
    }
    for (std::size_t i = got; i < n; ++i)
        out[i] = 0;
    return got;
}

template <typename T> T Narrow(std::int64_t v) {
    return static_cast<T>(v);
}

// Keys are short: a plain loop beats a call to memcmp.
bool StartsWith(std::string_view s, std::string_view prefix) {
    if (s.size() < prefix.size()) return false;
    for (std::size_t i = 0; i < prefix.size(); ++i)
        if (s[i] != prefix[i]) return false;
    return true;
}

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

// Keys in the order the reader tries them.
enum Key {
    // SCREEN
    K_SCRNAME,
    K_TYPE,
    K_COLOR,
    K_WIDTH,
    K_HEIGHT,
    K_NUMBER,
    K_MODEL,
    K_BARSET,
    K_COMM,
    K_GPRSID,
    K_IPADDR,
    K_IDCODE,
    K_IPPORT,
    K_FONTLIB,
    K_ASCSIZEM,
    K_EXTSIZEM,
    K_USERNAME,
    K_PASSWORD,
    K_SPECIAL,
    K_DOMAIN,
    // PROGRAM
    K_PRGNAME,
    K_BACKGRD,
    K_SHOWMODE,
    K_PLAYTIME,
    K_LOOPCNT,
    K_DISPATTR,
    K_TIMESCH,
    // AREA
    K_AREANAME,
    K_LEFT,
    K_TOP,
    K_WAITTYPE,
    K_BORDER,
    // ACTOR
    K_ACTTYPE,
    K_MEDIA,
    K_SHOWTYPE,
    K_SPEED,
    K_ACTTIME,
    K_LOGFONT,
    K_FNTCOLOR,
    K_NEGATIVE,
    K_VWASTEXT,
    K_TCMODE,
    K_TCBASE,
    K_TCTEXT,
    K_RICHTXT,
    K_TXT2IMG,
    K_TIMEADJ,
    K_TRANSP,
    K_BGCOLOR,
    K_NONE,
};

// A key of up to 8 bytes as one number, its first byte lowest.
constexpr std::uint64_t HeadOf(std::string_view key) {
    std::uint64_t w = 0;
    for (std::size_t i = 0; i < key.size() && i < 8; ++i)
        w |= static_cast<std::uint64_t>(static_cast<unsigned char>(key[i])) << (8 * i);
    return w;
}

struct KeyName {
    constexpr KeyName(std::string_view n, Key k) : name(n), key(k), head(HeadOf(n)) {}
    std::string_view name;
    Key key;
    std::uint64_t head; // HeadOf(name)
};

// The keys of a section in a table of 64 slots, by a multiplicative hash of their head found
// at compile time so that no two keys share a slot.
struct KeyIndex {
    std::uint64_t multiplier = 0;
    std::uint64_t heads[64] = {};
    Key keys[64] = {};

    static constexpr std::size_t SlotOf(std::uint64_t head, std::uint64_t multiplier) {
        return static_cast<std::size_t>((head * multiplier) >> 58);
    }
    // The key whose name is exactly the head's bytes, or K_NONE.
    Key Find(std::uint64_t head) const {
        const std::size_t slot = SlotOf(head, multiplier);
        return heads[slot] == head ? keys[slot] : K_NONE;
    }
};

template <std::size_t N> constexpr KeyIndex MakeKeyIndex(const KeyName (&names)[N]) {
    std::uint64_t multiplier = 0x9E3779B97F4A7C15ull;
    for (;;) {
        KeyIndex index;
        index.multiplier = multiplier;
        for (auto& k : index.keys)
            k = K_NONE;
        bool clash = false;
        for (const auto& n : names) {
            const std::size_t slot = KeyIndex::SlotOf(n.head, multiplier);
            if (index.keys[slot] != K_NONE) clash = true;
            index.heads[slot] = n.head;
            index.keys[slot] = n.key;
        }
        if (!clash) return index;
        multiplier += 0x2545F4914F6CDD1Eull;
    }
}

constexpr KeyName kScreenKeys[] = {
    {"SCRNAME", K_SCRNAME},   {"TYPE", K_TYPE},         {"COLOR", K_COLOR},
    {"WIDTH", K_WIDTH},       {"HEIGHT", K_HEIGHT},     {"NUMBER", K_NUMBER},
    {"MODEL", K_MODEL},       {"BARSET", K_BARSET},     {"COMM", K_COMM},
    {"GPRSID", K_GPRSID},     {"IPADDR", K_IPADDR},     {"IDCODE", K_IDCODE},
    {"IPPORT", K_IPPORT},     {"FONTLIB", K_FONTLIB},   {"ASCSIZEM", K_ASCSIZEM},
    {"EXTSIZEM", K_EXTSIZEM}, {"USERNAME", K_USERNAME}, {"PASSWORD", K_PASSWORD},
    {"SPECIAL", K_SPECIAL},   {"DOMAIN", K_DOMAIN},
};
constexpr KeyName kProgramKeys[] = {
    {"PRGNAME", K_PRGNAME},   {"BACKGRD", K_BACKGRD}, {"SHOWMODE", K_SHOWMODE},
    {"PLAYTIME", K_PLAYTIME}, {"LOOPCNT", K_LOOPCNT}, {"DISPATTR", K_DISPATTR},
    {"TIMESCH", K_TIMESCH},
};
constexpr KeyName kAreaKeys[] = {
    {"AREANAME", K_AREANAME}, {"LEFT", K_LEFT},         {"TOP", K_TOP},       {"WIDTH", K_WIDTH},
    {"HEIGHT", K_HEIGHT},     {"WAITTYPE", K_WAITTYPE}, {"BORDER", K_BORDER},
};
constexpr KeyName kActorKeys[] = {
    {"ACTTYPE", K_ACTTYPE},   {"MEDIA", K_MEDIA},       {"SHOWTYPE", K_SHOWTYPE},
    {"SPEED", K_SPEED},       {"ACTTIME", K_ACTTIME},   {"SHOWMODE", K_SHOWMODE},
    {"LOGFONT", K_LOGFONT},   {"FNTCOLOR", K_FNTCOLOR}, {"NEGATIVE", K_NEGATIVE},
    {"VWASTEXT", K_VWASTEXT}, {"TCMODE", K_TCMODE},     {"TCBASE", K_TCBASE},
    {"TCTEXT", K_TCTEXT},     {"RICHTXT", K_RICHTXT},   {"TXT2IMG", K_TXT2IMG},
    {"TIMEADJ", K_TIMEADJ},   {"TRANSP", K_TRANSP},     {"BGCOLOR", K_BGCOLOR},
};

// The first key (in the reader's order) that the line starts with; eq is set to the position
// of the first "=" (npos without one). No key of a section starts another key of it, so the key
// spelt exactly before the "=" is that key; looking for it first, one word compare per key,
// saves the ordered scan for the usual lines. Keys hold at most 8 bytes.
template <std::size_t N>
Key MatchKey(const KeyName (&keys)[N], const KeyIndex& index, std::string_view line,
             std::size_t& eq) {
    const std::size_t near = std::min<std::size_t>(line.size(), 9);
    std::size_t i = 0;
    std::uint64_t head = 0;
    if (line.size() >= 8 && std::endian::native == std::endian::little) {
        // One load finds the "=" among the first 8 bytes and gives the bytes before it.
        constexpr std::uint64_t kOnes = 0x0101010101010101ull;
        std::uint64_t w;
        std::memcpy(&w, line.data(), 8);
        const std::uint64_t x = w ^ (kOnes * '=');
        const std::uint64_t at = (x - kOnes) & ~x & 0x8080808080808080ull;
        i = at ? static_cast<std::size_t>(std::countr_zero(at) / 8) : 8;
        head = i < 8 ? w & ((std::uint64_t{1} << (8 * i)) - 1) : w;
        if (i == 8 && (line.size() == 8 || line[8] != '=')) i = 9;
    } else {
        for (; i < near && line[i] != '='; ++i)
            if (i < 8)
                head |= static_cast<std::uint64_t>(static_cast<unsigned char>(line[i])) << (8 * i);
    }
    if (i < near) {
        eq = i;
        // Lines hold no NUL, so a head equal to a key's is that key and nothing longer.
        if (i > 0) {
            const Key k = index.Find(head);
            if (k != K_NONE) return k;
        }
    } else {
        eq = line.find('=', near);
    }
    for (const auto& k : keys)
        if (k.name[0] == line[0] && StartsWith(line, k.name)) return k.key;
    return K_NONE;
}

constexpr bool NoKeyStartsAnother(const KeyName* keys, std::size_t n) {
    for (std::size_t i = 0; i < n; ++i)
        for (std::size_t j = 0; j < n; ++j)
            if (i != j && keys[j].name.size() >= keys[i].name.size() &&
                keys[j].name.substr(0, keys[i].name.size()) == keys[i].name)
                return false;
    return true;
}
static_assert(NoKeyStartsAnother(kScreenKeys, std::size(kScreenKeys)));
static_assert(NoKeyStartsAnother(kProgramKeys, std::size(kProgramKeys)));
static_assert(NoKeyStartsAnother(kAreaKeys, std::size(kAreaKeys)));
static_assert(NoKeyStartsAnother(kActorKeys, std::size(kActorKeys)));

constexpr KeyIndex kScreenIndex = MakeKeyIndex(kScreenKeys);
constexpr KeyIndex kProgramIndex = MakeKeyIndex(kProgramKeys);
constexpr KeyIndex kAreaIndex = MakeKeyIndex(kAreaKeys);
constexpr KeyIndex kActorIndex = MakeKeyIndex(kActorKeys);

constexpr bool KeysFitAWord(const KeyName* keys, std::size_t n) {
    for (std::size_t i = 0; i < n; ++i)
        if (keys[i].name.empty() || keys[i].name.size() > 8) return false;
    return true;
}
static_assert(KeysFitAWord(kScreenKeys, std::size(kScreenKeys)));
static_assert(KeysFitAWord(kProgramKeys, std::size(kProgramKeys)));
static_assert(KeysFitAWord(kAreaKeys, std::size(kAreaKeys)));
static_assert(KeysFitAWord(kActorKeys, std::size(kActorKeys)));

constexpr std::string_view kSectionNames[] = {"SCREEN", "PROGRAM", "AREA", "ACTOR"};

// The legacy caption of clocks in files of version 100 or lower ("clock" in GB2312).
constexpr std::string_view kLegacyClockCaption = "\xCA\xB1\xD6\xD3";

class Parser {
public:
    Parser(Input& in, const PlaybillReadOptions& options, PlayList* list, bool peek)
        : in_(in), list_(list), target_(options.targetScreen), base_(BaseFolder(options.filePath)),
          peek_(peek) {}

    // -1 when the header is missing, else 1.
    int Run() {
        std::uint8_t header[kPlaybillHeaderSize];
        in_.MarkStart();
        if (in_.Read(header, sizeof(header)) < sizeof(header)) return -1;
        if (header[0] == 0x03 && header[1] == 0x01 && header[2] == 0x04) {
            enveloped_ = true;
            version_ = static_cast<std::uint16_t>(header[16] | (header[17] << 8));
            if (version_ < kPlaybillVersion) version_ = kPlaybillVersion;
        } else {
            enveloped_ = false;
            version_ = kPlainPlaybillVersion;
            if (!in_.Rewind()) return -1;
        }
        // Elements are built in place at the end of the list; a guess at their number saves
        // moving them while the list grows.
        if (list_) list_->reserve(list_->size() + in_.SizeHint() / 160);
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
    bool NextLine(std::string_view& line) {
        std::size_t len = 0;
        if (enveloped_) {
            std::uint8_t h[2];
            const std::uint8_t* hp = in_.Take(2);
            if (!hp) {
                if (in_.Read(h, 2) < 2) return false;
                hp = h;
            }
            const std::size_t recordLen = hp[0] | (static_cast<std::size_t>(hp[1]) << 8);
            const std::size_t keep = std::min(recordLen, kLineBufferSize - 1);
            const std::uint8_t k = RecordKey(recordLen);
            if (const std::uint8_t* src = in_.Take(keep)) {
                // Unscramble straight from the input a word at a time, noting whether a byte
                // below 14 came by (CR, LF and NUL are; the exact cut is looked for only
                // then). Where the input and the buffer hold the whole last word, it is read
                // and written whole and the bytes past the line are masked out.
                constexpr std::uint64_t kOnes = 0x0101010101010101ull;
                constexpr std::uint64_t kHigh = 0x8080808080808080ull;
                auto hasStop = [](std::uint64_t x) {
                    return static_cast<unsigned>(((x - kOnes * 14) & ~x & kHigh) != 0);
                };
                static_assert(kLineBufferSize % 8 == 0);
                const std::uint64_t wordKey = kOnes * k;
                const std::size_t words = (keep + 7) / 8;
                unsigned stop = 0;
                std::size_t i = 0;
                if (std::endian::native == std::endian::little &&
                    in_.ReadableFrom(src) >= words * 8) {
                    for (; i < keep; i += 8) {
                        std::uint64_t w;
                        std::memcpy(&w, src + i, 8);
                        w ^= wordKey;
                        std::memcpy(buf_ + i, &w, 8);
                        if (keep - i < 8) w |= ~std::uint64_t{0} << (8 * (keep - i));
                        stop |= hasStop(w);
                    }
                } else {
                    for (; i + 8 <= keep; i += 8) {
                        std::uint64_t w;
                        std::memcpy(&w, src + i, 8);
                        w ^= wordKey;
                        std::memcpy(buf_ + i, &w, 8);
                        stop |= hasStop(w);
                    }
                    for (; i < keep; ++i) {
                        const auto c = static_cast<std::uint8_t>(src[i] ^ k);
                        buf_[i] = static_cast<char>(c);
                        stop |= static_cast<unsigned>(c == '\r') |
                                static_cast<unsigned>(c == '\n') | static_cast<unsigned>(c == 0);
                    }
                }
                if (recordLen > keep) in_.Skip(recordLen - keep);
                if (!stop) {
                    line = std::string_view(buf_, keep);
                    return true;
                }
                len = keep;
            } else {
                len = in_.Read(reinterpret_cast<std::uint8_t*>(buf_), keep);
                if (len < keep) return false; // truncated record: the file ends here
                Scramble(buf_, len, k);
                if (recordLen > keep) in_.Skip(recordLen - keep);
            }
        } else if (!in_.ReadLine(buf_, kLineBufferSize - 1, len)) {
            return false;
        }
        std::size_t cut = 0;
        while (cut < len) {
            const char c = buf_[cut];
            if (static_cast<unsigned char>(c) <= '\r' && (c == '\r' || c == '\n' || c == '\0'))
                break;
            ++cut;
        }
        line = std::string_view(buf_, cut);
        return true;
    }

    void HandleLine(std::string_view line) {
        if (line.front() == '[') {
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
            if (open_ == 0) {
                if (EqualNoCase(line, "[PRGLIST]"))
                    inPrgList_ = true;
                else if (EqualNoCase(line, "[/PRGLIST]"))
                    inPrgList_ = false;
            }
            return; // unknown bracket line
        }
        if (open_ == 0) {
            if (inPrgList_ && StartsWith(line, "VERSION=")) ReadVersion(line.substr(8));
            return;
        }
        KeyLine(line);
    }

    // "x.yy": x * 100 + the number of the first two characters after the point.
    void ReadVersion(std::string_view v) {
        std::int64_t major = Decimal(v);
        std::int64_t minor = 0;
        const auto dot = v.find('.');
        if (dot != std::string_view::npos) minor = Decimal(v.substr(dot + 1, 2));
        const std::int64_t major100 = std::clamp<std::int64_t>(major, -1000000, 1000000) * 100;
        const std::int64_t value = std::clamp<std::int64_t>(major100 + minor, 0, 0xFFFF);
        version_ = static_cast<std::uint16_t>(std::max<std::int64_t>(value, kPlainPlaybillVersion));
    }

    void DropOpen() {
        if (openInList_) list_->pop_back();
        openInList_ = false;
        open_ = 0;
    }

    void Open(std::int32_t level) {
        // An element left open by a missing closing line is dropped.
        DropOpen();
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
        if (level == LEVEL_SCREEN) openScreen_ = MakeResetScreenInfo();
    }

    void Close(std::int32_t level) {
        if (open_ != level) return; // a closing line of another section closes nothing
        open_ = 0;
        const bool inList = openInList_;
        openInList_ = false;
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
        if (level == LEVEL_ACTOR) FinishMedia();
        if (inList && !Keep(level)) list_->pop_back();
    }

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
            if (version_ <= 100 && StartsWith(v, kLegacyClockCaption)) {
                v.remove_prefix(kLegacyClockCaption.size());
                if (!v.empty() && v.front() == '.') v.remove_prefix(1);
                v = TrimBlanks(v);
            }
            StoreText(a.MEDIA, v);
            break;
        case ACT_TIMECOUNTER: {
            // Cut before the TABs turn into CR LF, so that no cut splits a line break.
            v = v.substr(0, std::min(v.size(), sizeof(a.MEDIA) - 1));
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
            StoreText(a.MEDIA, std::string_view(value, n), true);
            break;
        }
        default:
            if (UsesFilePath(kind) && !v.empty() && v.front() == '.' && !base_.empty())
                StoreResolved(a.MEDIA, v);
            else
                StoreText(a.MEDIA, v);
            break;
        }
    }

    // StoreText of ResolvePath(v, base_), built only as far as the field holds.
    template <std::size_t N> void StoreResolved(char (&field)[N], std::string_view v) {
        if (base_.empty() || v.empty() || v.front() != '.') {
            StoreText(field, v);
            return;
        }
        char out[N];
        std::size_t n = 0;
        for (std::size_t k = 0; k < base_.size() && n < N; ++k)
            out[n++] = base_[k];
        std::size_t i = 0;
        while (i < v.size() && (v[i] == '.' || v[i] == '/' || v[i] == '\\'))
            ++i;
        const char sep = base_.back();
        for (; i < v.size() && n < N; ++i)
            out[n++] = (v[i] == '/' || v[i] == '\\') ? sep : v[i];
        StoreText(field, std::string_view(out, n));
    }

    void KeyLine(std::string_view line) {
        Key key = K_NONE;
        std::size_t eq = std::string_view::npos;
        switch (open_) {
        case LEVEL_SCREEN:
            key = MatchKey(kScreenKeys, kScreenIndex, line, eq);
            break;
        case LEVEL_PROGRAM:
            key = MatchKey(kProgramKeys, kProgramIndex, line, eq);
            break;
        case LEVEL_AREA:
            key = MatchKey(kAreaKeys, kAreaIndex, line, eq);
            break;
        case LEVEL_ACTOR:
            key = MatchKey(kActorKeys, kActorIndex, line, eq);
            break;
        default:
            break;
        }
        if (key == K_NONE) return;
        if (key == K_RICHTXT) {
            ReadBlock();
            return;
        }
        std::string_view raw =
            eq == std::string_view::npos ? std::string_view{} : line.substr(eq + 1);
        const std::string_view v = TrimBlanks(raw);
        switch (open_) {
        case LEVEL_SCREEN:
            ScreenValue(key, v);
            break;
        case LEVEL_PROGRAM:
            ProgramValue(key, v);
            break;
        case LEVEL_AREA:
            AreaValue(key, v);
            break;
        case LEVEL_ACTOR:
            if (key == K_MEDIA)
                media_.assign(TrimSpaces(raw));
            else
                ActorValue(key, v);
            break;
        default:
            break;
        }
    }

    void ScreenValue(Key key, std::string_view v) {
        tagScreenInfo& s = openScreen_;
        switch (key) {
        case K_SCRNAME:
            StoreText(s.SCRNAME, v);
            break;
        case K_TYPE:
            s.TYPE = Narrow<std::uint16_t>(Decimal(v));
            break;
        case K_COLOR:
            s.COLOR = Narrow<std::uint16_t>(Decimal(v));
            break;
        case K_WIDTH:
            s.WIDTH = Narrow<std::uint16_t>(Decimal(v));
            break;
        case K_HEIGHT:
            s.HEIGHT = Narrow<std::uint16_t>(Decimal(v));
            break;
        case K_NUMBER:
            s.NUMBER = Narrow<std::uint8_t>(Decimal(v));
            break;
        case K_MODEL:
            s.MODEL = Narrow<std::uint16_t>(Decimal(v));
            break;
        case K_FONTLIB:
            s.FONTLIB = Narrow<std::uint16_t>(Decimal(v));
            break;
        case K_ASCSIZEM:
            s.ASCSIZEM = Narrow<std::uint16_t>(Decimal(v));
            break;
        case K_EXTSIZEM:
            s.EXTSIZEM = Narrow<std::uint16_t>(Decimal(v));
            break;
        default:
            break; // the route keys belong to the screen table, not to playbills
        }
    }

    void ProgramValue(Key key, std::string_view v) {
        tagProgramBody& p = cur_->program;
        switch (key) {
        case K_PRGNAME:
            StoreText(p.PRGNAME, v);
            break;
        case K_BACKGRD:
            StoreResolved(p.BACKGRD, v);
            break;
        case K_SHOWMODE:
            p.SHOWMODE = Narrow<std::uint16_t>(Decimal(v));
            break;
        case K_PLAYTIME:
            p.PLAYTIME = Narrow<std::uint16_t>(Decimal(v));
            break;
        case K_LOOPCNT:
            p.LOOPCNT = Narrow<std::uint8_t>(Decimal(v));
            break;
        case K_DISPATTR:
            p.DISPATTR = Narrow<std::uint8_t>(Decimal(v));
            break;
        case K_TIMESCH: {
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

    void AreaValue(Key key, std::string_view v) {
        tagAreaBody& a = cur_->area;
        switch (key) {
        case K_AREANAME:
            StoreText(a.AREANAME, v);
            break;
        case K_LEFT:
            a.LEFT = Narrow<std::int16_t>(Decimal(v));
            break;
        case K_TOP:
            a.TOP = Narrow<std::int16_t>(Decimal(v));
            break;
        case K_WIDTH:
            a.WIDTH = Narrow<std::uint16_t>(Decimal(v));
            break;
        case K_HEIGHT:
            a.HEIGHT = Narrow<std::uint16_t>(Decimal(v));
            break;
        case K_WAITTYPE:
            a.WAITTYPE = Narrow<std::uint8_t>(Decimal(v));
            break;
        case K_BORDER:
            a.BORDER = Narrow<std::uint8_t>(Decimal(v));
            break;
        default:
            break;
        }
    }

    void ActorValue(Key key, std::string_view v) {
        tagActorBody& a = cur_->actor;
        switch (key) {
        case K_ACTTYPE:
            a.ACTTYPE = Narrow<std::uint16_t>(Decimal(v));
            break;
        case K_SHOWTYPE:
            a.SHOWTYPE = Narrow<std::uint16_t>(Decimal(v));
            break;
        case K_SPEED:
            a.SPEED = Narrow<std::uint16_t>(Decimal(v));
            break;
        case K_ACTTIME:
            a.ACTTIME = Narrow<std::uint16_t>(Decimal(v));
            break;
        case K_SHOWMODE:
            a.SHOWMODE = Narrow<std::uint16_t>(Decimal(v));
            break;
        case K_LOGFONT: {
            std::int64_t n[13];
            std::size_t pos = 0;
            tagLogFont& f = a.LOGFONT;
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
        case K_FNTCOLOR:
            a.FNTCOLOR = Narrow<std::uint32_t>(Decimal(v));
            break;
        case K_NEGATIVE:
            a.NEGATIVE = Narrow<std::int32_t>(Decimal(v));
            break;
        case K_VWASTEXT:
            a.VWASTEXT = Narrow<std::int32_t>(Decimal(v));
            break;
        case K_TCMODE:
            a.TCMODE = Narrow<std::uint8_t>(Decimal(v));
            break;
        case K_TCBASE: {
            std::int64_t n[6];
            std::size_t pos = 0;
            Decimals(v, n, 6, pos);
            for (int i = 0; i < 6; ++i)
                a.TCBASE[i] = Narrow<std::uint16_t>(n[i]);
            break;
        }
        case K_TCTEXT:
            StoreText(a.TCTEXT, v);
            break;
        case K_TXT2IMG:
            a.TXT2IMG = Narrow<std::int32_t>(Decimal(v));
            break;
        case K_TIMEADJ:
            a.TIMEADJ = Narrow<std::int32_t>(Decimal(v));
            break;
        case K_TRANSP:
            a.TRANSP = Narrow<std::uint8_t>(Decimal(v));
            break;
        case K_BGCOLOR:
            a.BGCOLOR = Narrow<std::uint32_t>(Decimal(v));
            break;
        default:
            break;
        }
    }

    // The block record after a RICHTXT line: kept up to the block's size, the rest skipped.
    void ReadBlock() {
        std::uint8_t h[2];
        if (in_.Read(h, 2) < 2) {
            cur_->contentBlock = std::make_unique<ContentBlock>(ContentBlock::kReadCapacity);
            return;
        }
        const std::size_t len = h[0] | (static_cast<std::size_t>(h[1]) << 8);
        const std::size_t keep = std::min(len, ContentBlock::kReadCapacity);
        block_.resize(keep);
        const std::size_t got = in_.Read(block_.data(), keep);
        block_.resize(got);
        in_.Skip(len - keep);
        if (enveloped_) Scramble(reinterpret_cast<char*>(block_.data()), got, RecordKey(len));
        cur_->contentBlock = std::make_unique<ContentBlock>(ContentBlock::kReadCapacity, block_);
    }

    Input& in_;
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
    tagScreenInfo screen_ = MakeResetScreenInfo();
    bool hasScreen_ = false;
    int areasInProgram_ = 0;
    int itemsInArea_ = 0;
    char buf_[kLineBufferSize];
    std::vector<std::uint8_t> block_;
};

int RunRead(Input& in, PlayList& list, const PlaybillReadOptions& options, PlaybillReadInfo* info) {
    list.clear();
    Parser parser(in, options, &list, false);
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
    Input in(bytes);
    return RunRead(in, list, options, info);
}

int ReadPlaybill(std::istream& stream, PlayList& list, const PlaybillReadOptions& options,
                 PlaybillReadInfo* info) {
    std::vector<std::uint8_t> bytes;
    char chunk[64 * 1024];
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
    if (r != 1 && error) *error = "cannot read " + path + ": the playbill header is missing";
    return r;
}

namespace {

bool RunPeek(Input& in, tagScreenInfo& screen) {
    Parser parser(in, PlaybillReadOptions{}, nullptr, true);
    if (parser.Run() != 1) return false;
    // A SCREEN section cut off by the end of the file still gives what it held.
    screen = parser.hasScreen() ? parser.screen() : parser.openScreen();
    NormaliseScreenInfo(screen);
    return true;
}

} // namespace

bool PeekScreen(std::span<const std::uint8_t> bytes, tagScreenInfo& screen) {
    Input in(bytes);
    return RunPeek(in, screen);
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
    if (dot != std::string_view::npos && (sep == std::string_view::npos || dot > sep))
        out.resize(dot);
    return out + ".rsh";
}

} // namespace lumivo
