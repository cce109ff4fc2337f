/*
 * Keeps the conversion log as comma-separated key=value lines and answers whether a video already
 * has a conversion for a window. load reads the file and keeps only entries whose source and
 * converted file still have their recorded sizes. add, findReusable and cleanFolder then edit
 * items_ in memory and set changed_ when they do. save writes the items as CRLF lines, or deletes
 * the file when none remain. The free helpers supply the line format, MD5 digests and file times
 * that the entries are compared by.
 */
#include "controller/make/conversion_log.h"

#include "base/file_access.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <charconv>
#include <cstdio>
#include <fstream>
#include <openssl/evp.h>
#include <system_error>

namespace lumivo::make {

namespace fs = std::filesystem;

namespace {

// Size limit passed to readWholeFile when the log is loaded.
constexpr std::size_t kLogFileLimit = 16 * kMiB;
// Returns the text after "key=" up to the next comma or the line end. Example: in "src=a, ssz=5",
// key "ssz" gives "5".
std::optional<std::string_view> valueOf(std::string_view line, std::string_view key) {
    const std::string pattern = std::string(key) + "=";
    std::size_t at = 0;
    // A key counts at the start of the line or after ", ": "vw=" must not match inside "x_vw=".
    while ((at = line.find(pattern, at)) != std::string_view::npos) {
        // Accepting a match after a space or a comma lets both "key=" at line start and ", key="
        // count.
        if (at == 0 || line[at - 1] == ' ' || line[at - 1] == ',') break;
        ++at;
    }
    // The loop ended only because find found no further occurrence, so the key is absent.
    if (at == std::string_view::npos) return std::nullopt;
    std::string_view v = line.substr(at + pattern.size());
    return v.substr(0, v.find(','));
}

// Skips leading spaces. from_chars stops at the first character that is not a digit; on no digits
// or overflow n stays 0.
uint64_t number(std::string_view v, int base = 10) {
    while (!v.empty() && v.front() == ' ')
        v.remove_prefix(1);
    uint64_t n = 0;
    std::from_chars(v.data(), v.data() + v.size(), n, base);
    return n;
}

uint64_t fileTimeValue(std::string_view v) {
    while (!v.empty() && v.front() == ' ')
        v.remove_prefix(1);
    // Values of 16 or more digits are read as two 8-digit halves, the way hex64 wrote them.
    // Example: "0000000100000002" gives 1 << 32 | 2.
    if (v.size() < 16) return number(v, 16);
    return (number(v.substr(0, 8), 16) << 32) | number(v.substr(8, 8), 16);
}

std::string hex64(uint64_t v) {
    // 16 hex digits plus the NUL fit the 20-byte buffer.
    char b[20];
    std::snprintf(b, sizeof b, "%08x%08x", static_cast<unsigned>(v >> 32),
                  static_cast<unsigned>(v & 0xFFFFFFFFu));
    return b;
}

// ASCII case-insensitive equality; used for paths and hex digests.
bool sameText(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) ==
                      std::tolower(static_cast<unsigned char>(y));
           });
}

std::optional<uint64_t> sizeOfFile(const fs::path& p) {
    std::error_code ec;
    // Directories, missing files and errors give nothing, so such entries fail every size
    // comparison.
    if (!fs::is_regular_file(p, ec)) return std::nullopt;
    const auto n = fs::file_size(p, ec);
    if (ec) return std::nullopt;
    return n;
}

// A converted name must be a bare file name, so that folder_ / dst stays inside the conversion
// folder.
bool plainName(std::string_view n) {
    return !n.empty() && n != "." && n != ".." && n.find_first_of("/\\") == std::string_view::npos;
}

} // namespace

// Keys may come in any order and each one is optional; absent keys keep their zero or empty
// defaults. A line yields an item as soon as one key is found.
std::optional<ConvertedItem> ParseConvertedLine(std::string_view line) {
    ConvertedItem it;
    bool any = false;
    auto text = [&](const char* key, std::string& out) {
        if (auto v = valueOf(line, key)) {
            out = std::string(*v);
            any = true;
        }
    };
    auto num = [&](const char* key, uint64_t& out) {
        if (auto v = valueOf(line, key)) {
            out = number(*v);
            any = true;
        }
    };
    auto time = [&](const char* key, uint64_t& out) {
        if (auto v = valueOf(line, key)) {
            out = fileTimeValue(*v);
            any = true;
        }
    };
    auto small = [&](const char* key, int& out) {
        if (auto v = valueOf(line, key)) {
            // Integers are capped at 0x7FFFFFFF before narrowing to int.
            out = static_cast<int>(std::min<uint64_t>(number(*v), 0x7FFFFFFF));
            any = true;
        }
    };
    text("src", it.src);
    num("ssz", it.ssz);
    time("sft", it.sft);
    text("sm5", it.sm5);
    small("smd", it.smd);
    text("dst", it.dst);
    num("dsz", it.dsz);
    time("dft", it.dft);
    text("dm5", it.dm5);
    small("vw", it.vw);
    small("vh", it.vh);
    if (!any) return std::nullopt;
    return it;
}

// Writes every key in a fixed order, with times as 16 hex digits, so that ParseConvertedLine reads
// the same values back.
std::string FormatConvertedLine(const ConvertedItem& i) {
    return "src=" + i.src + ", ssz=" + std::to_string(i.ssz) + ", sft=" + hex64(i.sft) +
           ", sm5=" + i.sm5 + ", smd=" + std::to_string(i.smd) + ", dst=" + i.dst +
           ", dsz=" + std::to_string(i.dsz) + ", dft=" + hex64(i.dft) + ", dm5=" + i.dm5 +
           ", vw=" + std::to_string(i.vw) + ", vh=" + std::to_string(i.vh);
}

bool LoggableItem(const ConvertedItem& i) {
    for (const std::string* s : {&i.src, &i.sm5, &i.dst, &i.dm5})
        if (s->find_first_of(",\r\n") != std::string::npos) return false;
    return true;
}

std::string Md5Hex(std::string_view bytes) {
    unsigned char md[EVP_MAX_MD_SIZE];
    unsigned int n = 0;
    // 16 bytes of digest give 32 lowercase hex digits; a failed digest gives "".
    if (!EVP_Digest(bytes.data(), bytes.size(), md, &n, EVP_md5(), nullptr)) return {};
    std::string out;
    for (unsigned i = 0; i < n; ++i) {
        char h[3];
        std::snprintf(h, sizeof h, "%02x", md[i]);
        out += h;
    }
    return out;
}

std::string Md5OfFile(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in) return {};
    EVP_MD_CTX* ctx = EVP_MD_CTX_new();
    if (!ctx || !EVP_DigestInit_ex(ctx, EVP_md5(), nullptr)) {
        EVP_MD_CTX_free(ctx);
        return {};
    }
    std::array<char, 65536> buf;
    // Reads in 64 KiB chunks until end of file or an error. The eof test below tells a complete
    // read from an error, which yields "".
    while (in) {
        in.read(buf.data(), buf.size());
        if (in.gcount() > 0)
            EVP_DigestUpdate(ctx, buf.data(), static_cast<std::size_t>(in.gcount()));
    }
    unsigned char md[EVP_MAX_MD_SIZE];
    unsigned int n = 0;
    const bool ok = EVP_DigestFinal_ex(ctx, md, &n) && in.eof();
    EVP_MD_CTX_free(ctx);
    if (!ok) return {};
    std::string out;
    for (unsigned i = 0; i < n; ++i) {
        char h[3];
        std::snprintf(h, sizeof h, "%02x", md[i]);
        out += h;
    }
    return out;
}

uint64_t FileTime(const fs::path& file) {
    std::error_code ec;
    const auto t = fs::last_write_time(file, ec);
    if (ec) return 0;
    // Ticks of the filesystem clock since its epoch. Values are compared only with others made by
    // this function.
    return static_cast<uint64_t>(t.time_since_epoch().count());
}

// Starts from an empty, unchanged log, so an unreadable or missing file leaves no entries.
void ConversionLog::load() {
    items_.clear();
    changed_ = false;
    std::string bytes;
    if (!readWholeFile(file(), kLogFileLimit, bytes)) return;
    std::size_t start = 0;
    while (start < bytes.size()) {
        std::size_t end = bytes.find('\n', start);
        if (end == std::string::npos) end = bytes.size();
        std::string_view line(bytes.data() + start, end - start);
        start = end + 1;
        // Lines may end in LF or CRLF; empty lines are skipped.
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        if (line.empty()) continue;
        const auto item = ParseConvertedLine(line);
        if (!item) continue;
        const auto src = sizeOfFile(item->src);
        const auto dst = plainName(item->dst) ? sizeOfFile(folder_ / item->dst) : std::nullopt;
        // A dropped entry sets changed_, so that a later save rewrites the file without it.
        if (src && *src == item->ssz && dst && *dst == item->dsz)
            items_.push_back(*item);
        else
            changed_ = true;
    }
}

bool ConversionLog::save() {
    // An empty log is stored as no file. Removing a file that does not exist reports no error, so
    // that case succeeds.
    if (items_.empty()) {
        std::error_code ec;
        fs::remove(file(), ec);
        changed_ = false;
        return !ec;
    }
    if (!makeSharedFolder(folder_)) return false;
    std::string out;
    for (const ConvertedItem& i : items_)
        out += FormatConvertedLine(i) + "\r\n";
    // changed_ stays set when writing fails, so the entries are still marked for saving.
    if (!writeFileAtomically(file(), out)) return false;
    changed_ = false;
    return true;
}

void ConversionLog::add(ConvertedItem item) {
    // An entry that could not be read back is not written: the file is simply converted again.
    if (!LoggableItem(item)) return;
    items_.push_back(std::move(item));
    changed_ = true;
}

// Candidates must match the source path (case-insensitive), size and fit mode. When the recorded
// time differs, the source's MD5 must match the recorded one. For a candidate whose converted file
// is gone or has no readable frame size, the entry is erased and i is not advanced. The first
// remaining candidate with the window's frame size is returned.
std::optional<fs::path>
ConversionLog::findReusable(const fs::path& source, int mode, int width, int height,
                            bool (*sizeOf)(const fs::path&, int&, int&, void*), void* context) {
    const auto size = sizeOfFile(source);
    if (!size) return std::nullopt;
    const uint64_t time = FileTime(source);
    // Computed at first need, because hashing a whole video is costly and is skipped when times
    // agree.
    std::string md5; // only when a time differs
    for (std::size_t i = 0; i < items_.size();) {
        const ConvertedItem& e = items_[i];
        bool same = sameText(e.src, source.string()) && e.ssz == *size && e.smd == mode;
        if (same && e.sft != time) {
            if (md5.empty()) md5 = Md5OfFile(source);
            same = !md5.empty() && sameText(md5, e.sm5);
        }
        if (!same) {
            ++i;
            continue;
        }
        const fs::path converted = folder_ / e.dst;
        int w = 0, h = 0;
        const bool readable =
            plainName(e.dst) && sizeOfFile(converted) && sizeOf(converted, w, h, context);
        if (!readable) {
            items_.erase(items_.begin() + static_cast<std::ptrdiff_t>(i));
            changed_ = true;
            continue;
        }
        // A matching source converted for a different window size is kept for later lookups.
        if (w == width && h == height) return converted;
        ++i;
    }
    return std::nullopt;
}

void ConversionLog::cleanFolder(const std::vector<fs::path>& keep) {
    std::error_code ec;
    std::vector<fs::path> removed;
    if (fs::is_directory(folder_, ec)) {
        for (const auto& entry : fs::directory_iterator(folder_, ec)) {
            const fs::path p = entry.path();
            if (p.filename() == kConversionLogName) continue;
            // Entries are compared as whole paths, so keep must hold folder_ / name exactly as the
            // directory iterator forms it.
            if (std::find(keep.begin(), keep.end(), p) != keep.end()) continue;
            std::error_code rec;
            fs::remove_all(p, rec);
            // The name is recorded even when removal fails, so that file's entry is dropped as
            // well.
            removed.push_back(p.filename());
        }
    }
    const auto before = items_.size();
    std::erase_if(items_, [&](const ConvertedItem& e) {
        return std::find(removed.begin(), removed.end(), fs::path(e.dst)) != removed.end();
    });
    if (items_.size() != before) changed_ = true;
    // save removes the file itself when items_ is empty; the direct remove here covers the same
    // case without touching changed_.
    if (!items_.empty())
        save();
    else
        fs::remove(file(), ec);
    // The folder goes only when nothing, the log included, is left in it.
    if (fs::is_directory(folder_, ec) && fs::is_empty(folder_, ec)) fs::remove(folder_, ec);
}

bool WantsVideoConversion(int sw, int sh, int ww, int wh) {
    // Example: source 640x480, window 320x240: 384 < 640, 288 < 480, and the source exceeds
    // 320x240, so it is converted. A 300x200 source in a 200x150 window is larger by 20% but meets
    // none of the three tests, so it is not.
    const bool larger = ww * 12 / 10 < sw && wh * 12 / 10 < sh && sw > 240 && sh > 160;
    return larger && ((sw > 320 && sh > 240) || ww < sw / 2 || sh / 2 >= wh);
}

fs::path FreeConversionName(const fs::path& folder, const fs::path& source) {
    const std::string stem = source.stem().string();
    // Example: "clip.avi" gives "clip$1.mp4", then "clip$2.mp4" if that one exists. symlink_status
    // makes a dangling link count as taken.
    for (int n = 1;; ++n) {
        fs::path p = folder / (stem + "$" + std::to_string(n) + ".mp4");
        std::error_code ec;
        if (!fs::exists(fs::symlink_status(p, ec))) return p;
    }
}

} // namespace lumivo::make
