/*
 * Names each screen's files from hex ids, then writes, rewrites, collects, copies and removes them
 * in a disk folder, and decodes the list, timed-play and pack formats back with size checks.
 * MakeProgramList writes the program list and, when given, the timed-play table. PackProgramFiles
 * reads that list back, joins runs of its program files into packs, and rewrites every entry to
 * name its pack and its place in it. CollectScreenFiles and PrepareSendNames work from the same
 * list to gather a screen's files or copy them under the fixed "playbill" names. The decoders take
 * raw bytes and report the first inconsistency as text.
 */
#include "controller/files/program_list.h"

#include "controller/files/le_bytes.h"

#include <algorithm>
#include <cstdio>
#include <map>
#include <set>
#include <system_error>

namespace lumivo::ctl {

namespace fs = std::filesystem;

namespace {

// Room for the header and 65536 entries, more than the 16-bit program count can name.
constexpr std::size_t kListFileLimit = kListHeaderSize + kListEntrySize * 65536;
constexpr std::size_t kPackFileLimit = 64 * kMiB;
constexpr std::size_t kLogFileLimit = 4 * kMiB;

// Four lowercase hex digits of the low 16 bits, so 26 gives "001a", -1 gives "ffff", and
// ProgramDataName(1, 2) gives "00010002.lpb".
std::string hex4(int v) {
    char name[8];
    std::snprintf(name, sizeof name, "%04x", v & 0xFFFF);
    return name;
}

// A name read from a file joins the disk folder only when it cannot climb out of it.
bool plainFileName(std::string_view name) {
    return !name.empty() && name != "." && name != ".." &&
           name.find_first_of("/\\") == std::string_view::npos;
}

bool isFile(const fs::path& p) {
    std::error_code ec;
    return fs::is_regular_file(p, ec);
}

// True when nothing is left at the path afterwards, so a file that never existed counts as
// removed; symlink_status keeps a dangling link from reading as gone.
bool removeIfThere(const fs::path& p) {
    std::error_code ec;
    fs::remove(p, ec);
    return !ec && !fs::exists(fs::symlink_status(p, ec));
}

bool copyFile(const fs::path& from, const fs::path& to) {
    std::string bytes;
    if (!readWholeFile(from, kPackFileLimit, bytes)) return false;
    return static_cast<bool>(writeFileAtomically(to, bytes));
}

// The 12-byte name field, cut at its first NUL; a name using all 12 bytes has none and is taken
// whole.
std::string entryName(std::string_view b, std::size_t at) {
    std::string_view n = b.substr(at, 12);
    if (const auto nul = n.find('\0'); nul != std::string_view::npos) n = n.substr(0, nul);
    return std::string(n);
}

} // namespace

std::string ProgramListName(int id) {
    return hex4(id) + ".lpp";
}
std::string TimedPlayName(int id) {
    return hex4(id) + ".lpt";
}
std::string ScheduleFileName(int id) {
    return hex4(id) + ".rsf";
}
std::string ExternalListName(int id) {
    return hex4(id) + ".log";
}
std::string ProgramDataName(int id, int p) {
    return hex4(id) + hex4(p) + ".lpb";
}

// A 16-byte header ("LL", 0, version 1, count, width, height, COLOR, rotation, 4 zeros), then 16
// bytes per entry. The count comes from h.programs, not from entries.size().
std::string BuildProgramList(const ListHeader& h, const std::vector<ListEntry>& entries) {
    std::string out;
    out.reserve(kListHeaderSize + kListEntrySize * entries.size());
    out += "LL";
    putU8(out, 0);
    putU8(out, 1);
    putU16(out, h.programs);
    putU16(out, h.width);
    putU16(out, h.height);
    putU8(out, h.color);
    putU8(out, h.rotate);
    putZeros(out, 4);
    for (const ListEntry& e : entries) {
        // Longer names are cut to 12 bytes and shorter ones padded with NULs.
        std::string name = e.name.substr(0, 12);
        name.resize(12, '\0');
        out += name;
        putU8(out, e.windows & 0xFF);
        putZeros(out, 3);
    }
    return out;
}

// A 7-byte header ("LT", 0, version 1, count, one zero byte), then 7 bytes per entry: ordinal,
// days, begin and end, each of the last two low byte first.
std::string BuildTimedPlayTable(const std::vector<TimedEntry>& entries) {
    std::string out;
    out += "LT";
    putU8(out, 0);
    putU8(out, 1);
    putU16(out, static_cast<unsigned>(std::min<std::size_t>(entries.size(), 0xFFFF)));
    putU8(out, 0);
    for (const TimedEntry& e : entries) {
        putU16(out, e.ordinal);
        putU8(out, e.days);
        putU8(out, e.begin & 0xFF);
        putU8(out, e.begin >> 8);
        putU8(out, e.end & 0xFF);
        putU8(out, e.end >> 8);
    }
    return out;
}

std::string BuildPack(const std::vector<std::string>& bodies) {
    std::string out;
    std::vector<uint32_t> offsets;
    for (const std::string& b : bodies) {
        offsets.push_back(static_cast<uint32_t>(out.size()));
        out += b;
    }
    // The mark is the index's own offset, which is also where the last body ends. With bodies of
    // 10 and 20 bytes the offsets are 0 and 10, the mark is 30, "idx4" sits at 30, the offsets and
    // the mark fill 34-45, and the 16-byte trailer runs from 46 to 62.
    const auto mark = static_cast<uint32_t>(out.size());
    out += "idx4";
    for (uint32_t o : offsets)
        putU32(out, o);
    putU32(out, mark);
    out += "lpm!";
    putU32(out, mark);
    putU16(out, static_cast<unsigned>(bodies.size()) & 0xFFFF);
    putZeros(out, 6);
    return out;
}

// The list is written first and a failure there stops the timed table from being written.
Status MakeProgramList(const fs::path& folder, int screenId, const ListHeader& header,
                       const std::vector<ListEntry>& entries,
                       const std::vector<TimedEntry>& timed) {
    if (Status s = writeFileAtomically(folder / ProgramListName(screenId),
                                       BuildProgramList(header, entries));
        !s)
        return s;
    // With no timed entries the timed-play file is neither written nor removed, so an older one
    // stays.
    if (!timed.empty())
        return writeFileAtomically(folder / TimedPlayName(screenId), BuildTimedPlayTable(timed));
    return Status::success();
}

std::optional<ProgramList> ReadProgramList(const fs::path& path) {
    if (path.empty()) return std::nullopt;
    ProgramList list;
    if (!readWholeFile(path, kListFileLimit, list.bytes)) return std::nullopt;
    const std::string_view b = list.bytes;
    // A file shorter than the header still yields a list, with a zero program count, so it shows
    // no entries.
    if (b.size() >= kListHeaderSize) {
        list.header.programs = static_cast<uint16_t>(loadU16(b, 4));
        list.header.width = static_cast<uint16_t>(loadU16(b, 6));
        list.header.height = static_cast<uint16_t>(loadU16(b, 8));
        list.header.color = static_cast<uint8_t>(loadU8(b, 10));
        list.header.rotate = static_cast<uint8_t>(loadU8(b, 11));
    }
    return list;
}

std::optional<ReadEntry> ReadProgramEntry(const ProgramList& list, int i) {
    if (i < 0 || i >= list.header.programs) return std::nullopt;
    // Entry i sits at 16 x (i + 1), which matches the builder's layout only while the header and
    // an entry are both 16 bytes.
    const std::size_t at = kListEntrySize * (static_cast<std::size_t>(i) + 1);
    if (list.bytes.size() < at + kListEntrySize) return std::nullopt;
    return ReadEntry{entryName(list.bytes, at), static_cast<uint8_t>(loadU8(list.bytes, at + 12))};
}

int PackProgramFiles(const fs::path& listPath, uint32_t maxBytes, int maxFiles) {
    const auto list = ReadProgramList(listPath);
    if (!list) return -1;
    std::vector<std::string> names;
    for (int i = 0; i < list->header.programs; ++i) {
        const auto e = ReadProgramEntry(*list, i);
        if (!e) return -1;
        names.push_back(e->name);
    }
    // Returns -1 on failure, 0 when nothing was packed, otherwise the number of list entries.
    // Every name must be a plain file name before anything is written.
    if (names.size() < 2) return 0;
    const fs::path folder = listPath.parent_path();
    for (const std::string& n : names)
        if (!plainFileName(n)) return -1;

    // Distinct names in order of first appearance; a repeated name later takes the same place as
    // its first use.
    std::vector<std::string> distinct;
    for (const std::string& n : names)
        if (std::find(distinct.begin(), distinct.end(), n) == distinct.end()) distinct.push_back(n);

    struct Place {
        std::string file;
        uint8_t index = 0;
    };
    std::map<std::string, Place> placeOf;
    std::vector<fs::path> packed;
    std::size_t next = 0;
    int served = 0;
    while (next < distinct.size()) {
        // A single name left over stays its own file, at index 0.
        if (distinct.size() - next == 1) {
            placeOf[distinct[next]] = {distinct[next], 0};
            ++next;
            continue;
        }
        std::vector<std::string> bodies;
        // The estimate starts at the trailer plus "idx4" and the final offset, and each body adds
        // its size and its 4-byte offset. With maxBytes 100 and three 40-byte bodies: 24, then 68,
        // then 112 is over, so only two are packed.
        uint64_t size = kPackTrailerSize + 8; // the mark and the final offset
        std::size_t k = next;
        for (; k < distinct.size() && static_cast<int>(bodies.size()) < maxFiles; ++k) {
            std::string body;
            if (!readWholeFile(folder / distinct[k], kPackFileLimit, body) || body.empty()) break;
            if (size + body.size() + 4 > maxBytes) break;
            size += body.size() + 4;
            bodies.push_back(std::move(body));
        }
        // The first file of a run could not be read or was empty; a maxFiles below 1 also ends
        // here.
        if (bodies.empty()) return -1;
        if (bodies.size() == 1) {
            placeOf[distinct[next]] = {distinct[next], 0};
            ++next;
            continue;
        }
        // The pack takes the first member's name with the extension ".lpm".
        std::string packName = fs::path(distinct[next]).replace_extension(".lpm").string();
        if (!writeFileAtomically(folder / packName, BuildPack(bodies))) return -1;
        for (std::size_t j = 0; j < bodies.size(); ++j) {
            placeOf[distinct[next + j]] = {packName, static_cast<uint8_t>(j)};
            packed.push_back(folder / distinct[next + j]);
        }
        served += static_cast<int>(bodies.size());
        next += bodies.size();
    }

    // The original header is kept; each entry gets its file name (pack or own) and its member
    // index in byte 12 in place of the window count, with bytes 13-15 zeroed.
    std::string out = list->bytes.substr(0, kListHeaderSize);
    for (const std::string& n : names) {
        const Place& p = placeOf[n];
        std::string name = p.file.substr(0, 12);
        name.resize(12, '\0');
        out += name;
        putU8(out, p.index);
        putZeros(out, 3);
    }
    fs::path temp = listPath;
    temp.replace_extension(".lp~");
    if (!writeFileAtomically(temp, out)) return -1;
    // The new list replaces the old one in one rename, so a reader never sees no list at all.
    std::error_code ec;
    fs::rename(temp, listPath, ec);
    if (ec) {
        removeIfThere(temp);
        return -1;
    }
    // Packed originals are deleted only once the new list has taken the old one's place; a failure
    // before that leaves them and any written packs on disk.
    for (const fs::path& p : packed)
        removeIfThere(p);
    // Packs made but not all entries packed still report every entry; 0 means no pack was made.
    return served > 0 ? static_cast<int>(names.size()) : 0;
}

std::vector<fs::path> CollectScreenFiles(const fs::path& disk, int screenId) {
    std::vector<fs::path> files;
    const fs::path lpp = disk / ProgramListName(screenId);
    const auto list = ReadProgramList(lpp);
    if (!list) return files;
    auto add = [&](const fs::path& p) {
        if (std::find(files.begin(), files.end(), p) == files.end()) files.push_back(p);
    };
    add(lpp);
    // A schedule file wins over a timed-play table, and only one of the two is taken.
    if (const fs::path rsf = disk / ScheduleFileName(screenId); isFile(rsf))
        add(rsf);
    else if (const fs::path lpt = disk / TimedPlayName(screenId); isFile(lpt))
        add(lpt);
    std::string log;
    if (readWholeFile(disk / ExternalListName(screenId), kLogFileLimit, log)) {
        std::size_t start = 0;
        while (start < log.size()) {
            std::size_t end = log.find('\n', start);
            if (end == std::string::npos) end = log.size();
            std::string line = log.substr(start, end - start);
            while (!line.empty() && (line.back() == '\r' || line.back() == '\n'))
                line.pop_back();
            // Each line of the .log names a file by a path used as written, not joined to the disk
            // folder; lines that do not name an existing file are skipped.
            if (!line.empty() && isFile(line)) add(line);
            start = end + 1;
        }
    }
    for (int i = 0; i < list->header.programs; ++i) {
        const auto e = ReadProgramEntry(*list, i);
        if (!e) break;
        // Entry names that could climb out of the folder are skipped here instead of failing.
        if (!plainFileName(e->name)) continue;
        if (const fs::path p = disk / e->name; isFile(p)) add(p);
    }
    return files;
}

// Clears the three "playbill" names first and stops if any of them is still there.
bool PrepareSendNames(const fs::path& disk, int screenId) {
    for (const char* n : {"playbill.lpp", "playbill.lpt", "playbill.rsf"})
        if (!removeIfThere(disk / n)) return false;
    const bool copied = copyFile(disk / ProgramListName(screenId), disk / "playbill.lpp");
    if (const fs::path rsf = disk / ScheduleFileName(screenId); isFile(rsf))
        copyFile(rsf, disk / "playbill.rsf");
    else if (const fs::path lpt = disk / TimedPlayName(screenId); isFile(lpt))
        copyFile(lpt, disk / "playbill.lpt");
    // Only the list copy decides the result; a failed schedule or timed copy is ignored.
    return copied;
}

void RemoveMadeFiles(const fs::path& disk, const std::vector<int>& screenIds) {
    for (int id : screenIds) {
        removeIfThere(disk / ProgramListName(id));
        // Program data files are removed from number 0 upwards until the first missing one, so a
        // gap in the numbering stops the removal.
        for (int p = 0; p < kMaxRemovedPrograms; ++p) {
            const fs::path f = disk / ProgramDataName(id, p);
            if (!isFile(f)) break;
            removeIfThere(f);
        }
    }
    for (const char* n : {"playbill.lpp", "playbill.lpt", "playbill.rsf"})
        removeIfThere(disk / n);
}

// ---------------------------------------------------------------------------------------------

Decoded<DecodedList> DecodeProgramList(std::string_view b) {
    Decoded<DecodedList> r;
    if (b.size() < kListHeaderSize) {
        r.error = "shorter than the 16-byte header";
        return r;
    }
    DecodedList& d = r.value;
    d.magic = std::string(b.substr(0, 2));
    d.byte2 = static_cast<uint8_t>(loadU8(b, 2));
    d.version = static_cast<uint8_t>(loadU8(b, 3));
    d.header.programs = static_cast<uint16_t>(loadU16(b, 4));
    d.header.width = static_cast<uint16_t>(loadU16(b, 6));
    d.header.height = static_cast<uint16_t>(loadU16(b, 8));
    d.header.color = static_cast<uint8_t>(loadU8(b, 10));
    d.header.rotate = static_cast<uint8_t>(loadU8(b, 11));
    // Only whole 16-byte entries after the header are counted; a partial entry at the end is
    // ignored.
    if ((b.size() - kListHeaderSize) / kListEntrySize < d.header.programs) {
        r.error = "the header counts " + std::to_string(d.header.programs) +
                  " programs but the file holds " +
                  std::to_string((b.size() - kListHeaderSize) / kListEntrySize);
        return r;
    }
    for (std::size_t i = 0; i < d.header.programs; ++i) {
        const std::size_t at = kListHeaderSize + kListEntrySize * i;
        d.entries.push_back({entryName(b, at), static_cast<uint8_t>(loadU8(b, at + 12)),
                             std::string(b.substr(at + 13, 3))});
    }
    r.ok = true;
    return r;
}

Decoded<DecodedTimed> DecodeTimedPlayTable(std::string_view b) {
    Decoded<DecodedTimed> r;
    if (b.size() < kTimedHeaderSize) {
        r.error = "shorter than the 7-byte header";
        return r;
    }
    DecodedTimed& d = r.value;
    d.magic = std::string(b.substr(0, 2));
    d.byte2 = static_cast<uint8_t>(loadU8(b, 2));
    d.version = static_cast<uint8_t>(loadU8(b, 3));
    const std::size_t n = loadU16(b, 4);
    if ((b.size() - kTimedHeaderSize) / kTimedEntrySize < n) {
        r.error = "the header counts " + std::to_string(n) + " entries but the file is shorter";
        return r;
    }
    for (std::size_t i = 0; i < n; ++i) {
        const std::size_t at = kTimedHeaderSize + kTimedEntrySize * i;
        TimedEntry e;
        e.ordinal = static_cast<uint16_t>(loadU16(b, at));
        e.days = static_cast<uint8_t>(loadU8(b, at + 2));
        // Begin and end are put together low byte first, as the builder writes them.
        e.begin = static_cast<uint16_t>(loadU8(b, at + 3) | (loadU8(b, at + 4) << 8));
        e.end = static_cast<uint16_t>(loadU8(b, at + 5) | (loadU8(b, at + 6) << 8));
        d.entries.push_back(e);
    }
    r.ok = true;
    return r;
}

Decoded<DecodedPack> DecodePack(std::string_view b) {
    Decoded<DecodedPack> r;
    if (b.size() < kPackTrailerSize) {
        r.error = "shorter than the 16-byte trailer";
        return r;
    }
    const std::size_t t = b.size() - kPackTrailerSize;
    if (b.substr(t, 4) != "lpm!") {
        r.error = "no \"lpm!\" trailer";
        return r;
    }
    const uint32_t mark = loadU32(b, t + 4);
    const std::size_t n = loadU16(b, t + 8);
    // The index: "idx4", n + 1 offsets, then the trailer.
    if (uint64_t{mark} + 4 + 4 * (uint64_t{n} + 1) != t || b.substr(mark, 4) != "idx4") {
        r.error = "the index does not sit between the bodies and the trailer";
        return r;
    }
    r.value.indexOffset = mark;
    std::vector<uint32_t> offsets;
    for (std::size_t i = 0; i <= n; ++i)
        offsets.push_back(loadU32(b, mark + 4 + 4 * i));
    // The offset after the last one must be the mark itself, so the last body ends where the index
    // begins.
    if (offsets[n] != mark) {
        r.error = "the last offset is not the index mark";
        return r;
    }
    for (std::size_t i = 0; i < n; ++i) {
        if (offsets[i] > offsets[i + 1]) {
            r.error = "body " + std::to_string(i) + " has a negative size";
            return r;
        }
        r.value.members.push_back({offsets[i], offsets[i + 1] - offsets[i]});
    }
    r.ok = true;
    return r;
}

} // namespace lumivo::ctl
