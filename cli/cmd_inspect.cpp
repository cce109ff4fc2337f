// lumivo-cli inspect: any controller file decoded into JSON, field by field; the pages of a
// program data file as PPM pictures.
#include "cli/cli.h"
#include "controller/files/le_bytes.h"
#include "controller/files/program_data.h"
#include "controller/files/program_list.h"
#include "controller/files/schedule_decoder.h"
#include "render/picture_io.h"

#include <cctype>
#include <cstdio>
#include <filesystem>

namespace lumivo::cli {

namespace {

namespace fs = std::filesystem;
using namespace lumivo::ctl;

// This is the upper bound on the bytes read from any inspected file.
constexpr std::size_t kInspectLimit = 256 * kMiB;

// The extension is lowered so that .LPB and .lpb pick the same decoder.
std::string lowerExtension(const fs::path& p) {
    std::string e = p.extension().string();
    for (char& c : e)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return e;
}

// ("page", 3, 12, "ppm") gives "block-03-page-0012.ppm". The block index and the picture number
// are zero-padded so the names sort in order.
std::string numbered(const char* what, int block, int n, const char* ext) {
    char name[64];
    std::snprintf(name, sizeof name, "block-%02d-%s-%04d.%s", block, what, n, ext);
    return name;
}

// folder is set only when --pages is given, and write and writeBytes dereference it. They are
// therefore reached only through the pointer runInspect passes in that case. written collects the
// names in order for pagesWritten.
struct PageWriter {
    std::optional<fs::path> folder;
    nlohmann::json written = nlohmann::json::array();
    // Pictures larger than the picture readers accept are not drawn: a damaged head could ask
    // for gigabytes.
    static bool drawable(int w, int h) { return int64_t{w} * int64_t{h} <= kMaxPicturePixels; }
    void write(const std::string& name, const Surface& s) {
        if (const Status st = writePpm((*folder / name).string(), s); !st) throw Failure{st.error};
        written.push_back(name);
    }
    void writeBytes(const std::string& name, std::string_view bytes) {
        if (const Status st = writeFileAtomically(*folder / name, bytes); !st)
            throw Failure{st.error};
        written.push_back(name);
    }
};

// When the RGB bytes do not match the surface size, nothing is copied and the surface is returned
// as its constructor left it.
Surface surfaceOf(const std::vector<uint8_t>& rgb, int w, int h) {
    Surface s(w, h);
    if (rgb.size() == s.sizeBytes()) std::copy(rgb.begin(), rgb.end(), s.data());
    return s;
}

// The fields depend on the record kind, and kinds not listed yield an empty object. pages is null
// when no pictures are wanted, which is also how pack members are decoded.
nlohmann::json blockJson(std::string_view block, uint8_t kind, uint16_t color, int index,
                         PageWriter* pages) {
    nlohmann::json j;
    switch (kind) {
    // A planes block whose counts do not add up gets only an error field. Otherwise every page is
    // written as a picture, provided the block's size passes drawable.
    case kRecPlanes: {
        const auto d = DecodePlanesBlock(block, color);
        if (!d) {
            j["error"] = "the planes do not add up to the block size";
            break;
        }
        j["width"] = d->width;
        j["height"] = d->height;
        j["planes"] = {{"red", d->counts[0]}, {"green", d->counts[1]}, {"blue", d->counts[2]}};
        j["grey"] = d->grey;
        j["pages"] = d->pages;
        j["litPerPlane"] = d->litPerPlane;
        if (pages && PageWriter::drawable(d->width, d->height))
            for (int p = 0; p < d->pages; ++p)
                pages->write(numbered("page", index, p, "ppm"),
                             surfaceOf(PlanesPageRgb(block, color, p), d->width, d->height));
        break;
    }
    case kRecCells: {
        if (block.empty()) break;
        // The first byte chooses the cell size and is not counted as a cell. A 13-byte block
        // starting with 4 holds (13 - 1) / 6 = 2 cells of 6 bytes.
        const std::size_t width = block[0] == 4 ? 6 : 3;
        j["cellBytes"] = width;
        j["cells"] = (block.size() - 1) / width;
        break;
    }
    case kRecPlanarAnim: {
        // A frame running past the block turns the whole entry into an error, and no frame is
        // listed.
        const auto frames = DecodePlanarAnimBlock(block);
        if (!frames) {
            j["error"] = "a frame runs past the block";
            break;
        }
        nlohmann::json list = nlohmann::json::array();
        int n = 0;
        for (const DecodedFrame& f : *frames) {
            list.push_back({{"delay", f.delayCs},
                            {"width", f.width},
                            {"height", f.height},
                            {"COLOR", f.color}});
            if (pages && PageWriter::drawable(f.width, f.height)) {
                const std::size_t bytes = PlaneBytes(f.width, f.height, f.color) *
                                          static_cast<std::size_t>(PlaneCount(f.color));
                // A frame has no planes header of its own, so one is built. It holds width, height
                // and a 1 or 0 for each of the three colour bits, followed by the frame's plane
                // bytes, which lets PlanesPageRgb draw it as page 0.
                std::string asPlanes;
                putU16(asPlanes, static_cast<unsigned>(f.width));
                putU16(asPlanes, static_cast<unsigned>(f.height));
                for (int c = 0; c < 3; ++c)
                    putU16(asPlanes, (f.color & (1u << c)) ? 1 : 0);
                asPlanes += block.substr(f.offset, bytes);
                pages->write(numbered("frame", index, n, "ppm"),
                             surfaceOf(PlanesPageRgb(asPlanes, f.color, 0), f.width, f.height));
            }
            ++n;
        }
        j["frames"] = list;
        break;
    }
    case kRecClock:
    case kRecSensor:
    case kRecTimeCounter:
    case kRecWorkCounter:
        // The text runs up to the first NUL byte, or over the whole block when there is none.
        j["text"] = bytesToJson(block.substr(0, block.find('\0')));
        break;
    case kRecImageFile:
    case kRecGifPages:
        // A GIF header stores the logical screen width at bytes 6-7 and the height at bytes 8-9,
        // little-endian, so bytes 0x40 0x01 give 320.
        if (block.size() >= 10 && block.substr(0, 4) == "GIF8") {
            j["gifWidth"] = static_cast<uint8_t>(block[6]) | (static_cast<uint8_t>(block[7]) << 8);
            j["gifHeight"] = static_cast<uint8_t>(block[8]) | (static_cast<uint8_t>(block[9]) << 8);
        }
        // The block is written as it is, whether or not it began with the GIF signature.
        if (pages) pages->writeBytes(numbered("gif", index, 0, "gif"), block);
        break;
    case kRecAnimation:
    case kRecVideoRef:
        // A block starting with one of the two tags carries a NUL-ended name after the tag. Any
        // other content is reported only by its size as embedded bytes.
        if (block.substr(0, 4) == "ANX:" || block.substr(0, 4) == "VDF:") {
            j["tag"] = std::string(block.substr(0, 4));
            const std::string_view rest = block.substr(4);
            j["name"] = bytesToJson(rest.substr(0, rest.find('\0')));
        } else {
            j["embedded"] = block.size();
        }
        break;
    default:
        break;
    }
    return j;
}

// The whole file is decoded once, then its header, window table, records and index blocks are
// reported. BlockBytes slices block i from the same bytes, and kind, size and offset are added
// after blockJson so they appear for every kind.
nlohmann::json programJson(std::string_view bytes, PageWriter* pages) {
    const ProgramDataResult r = DecodeProgramDataFile(bytes);
    if (!r.ok) throw Failure{"not a readable program data file: " + r.error};
    const DecodedProgramData& p = r.program;
    nlohmann::json j;
    j["type"] = "program data";
    j["size"] = bytes.size();
    j["header"] = {{"windows", p.windowCount},
                   {"blockCounter", p.blockCounter},
                   {"backgroundIndex", p.backgroundIndex},
                   {"LOOPCNT", p.loopCount},
                   {"PLAYTIME", p.playTime},
                   {"windowTable", p.windowTableOffset},
                   {"itemTable", p.itemTableOffset},
                   {"dataIndex", p.indexOffset},
                   {"dataArea", p.dataOffset},
                   {"WIDTH", p.screenWidth},
                   {"HEIGHT", p.screenHeight},
                   {"COLOR", p.color}};
    nlohmann::json windows = nlohmann::json::array();
    for (const WindowRecord& w : p.windows)
        windows.push_back({{"ordinal", w.ordinal},
                           {"WAITTYPE", w.waitType},
                           {"LEFT", w.left},
                           {"TOP", w.top},
                           {"WIDTH", w.width},
                           {"HEIGHT", w.height},
                           {"records", w.itemCount},
                           {"firstRecordOffset", w.firstRecordOffset}});
    j["windows"] = windows;
    nlohmann::json records = nlohmann::json::array();
    for (const RecordBytes& rec : p.records) {
        nlohmann::json fields = nlohmann::json::object();
        // DescribeRecord yields name and value pairs, and a repeated name keeps its last value.
        for (const auto& [name, value] : DescribeRecord(rec))
            fields[name] = value;
        records.push_back(fields);
    }
    j["records"] = records;
    nlohmann::json blocks = nlohmann::json::array();
    for (std::size_t i = 0; i < p.index.size(); ++i) {
        const IndexEntry& e = p.index[i];
        nlohmann::json b =
            blockJson(BlockBytes(bytes, p, i), e.kind, p.color, static_cast<int>(i), pages);
        b["kind"] = e.kind;
        b["size"] = e.size;
        b["offset"] = e.offset;
        blocks.push_back(b);
    }
    j["blocks"] = blocks;
    return j;
}

nlohmann::json listJson(std::string_view bytes) {
    const auto d = DecodeProgramList(bytes);
    if (!d.ok) throw Failure{"not a readable program list: " + d.error};
    nlohmann::json entries = nlohmann::json::array();
    for (const DecodedListEntry& e : d.value.entries)
        entries.push_back({{"name", bytesToJson(e.name)}, {"value", e.value}});
    return {{"type", "program list"},
            {"magic", bytesToJson(d.value.magic)},
            {"version", d.value.version},
            {"programs", d.value.header.programs},
            {"WIDTH", d.value.header.width},
            {"HEIGHT", d.value.header.height},
            {"COLOR", d.value.header.color},
            {"rotate", d.value.header.rotate},
            {"entries", entries}};
}

nlohmann::json timedJson(std::string_view bytes) {
    const auto d = DecodeTimedPlayTable(bytes);
    if (!d.ok) throw Failure{"not a readable timed-play table: " + d.error};
    nlohmann::json entries = nlohmann::json::array();
    // Times are packed with the hour in the high byte and the minute in the low byte, so 0x0C1E is
    // 12:30.
    for (const TimedEntry& e : d.value.entries)
        entries.push_back({{"ordinal", e.ordinal},
                           {"days", e.days},
                           {"beginHour", e.begin >> 8},
                           {"beginMinute", e.begin & 0xFF},
                           {"endHour", e.end >> 8},
                           {"endMinute", e.end & 0xFF}});
    return {{"type", "timed-play table"},
            {"magic", bytesToJson(d.value.magic)},
            {"version", d.value.version},
            {"entries", entries}};
}

nlohmann::json packJson(std::string_view bytes) {
    const auto d = DecodePack(bytes);
    if (!d.ok) throw Failure{"not a readable program pack: " + d.error};
    nlohmann::json members = nlohmann::json::array();
    // Each member is checked with DecodeProgramDataFile and, when readable, decoded again by
    // programJson without pictures. An unreadable member gets an error field instead of ending the
    // command.
    for (const PackMember& m : d.value.members) {
        nlohmann::json j = {{"offset", m.offset}, {"size", m.size}};
        const std::string_view body = bytes.substr(m.offset, m.size);
        const ProgramDataResult r = DecodeProgramDataFile(body);
        if (r.ok)
            j["program"] = programJson(body, nullptr);
        else
            j["error"] = r.error;
        members.push_back(j);
    }
    return {{"type", "program pack"}, {"indexOffset", d.value.indexOffset}, {"members", members}};
}

nlohmann::json scheduleJson(std::string_view bytes) {
    const auto d = DecodeScheduleFile(bytes);
    if (!d.ok) throw Failure{"not a readable schedule file: " + d.error};
    nlohmann::json records = nlohmann::json::array();
    // Dates and times become three-element arrays: year, month, day and hour, minute, second.
    for (const DecodedScheduleRecord& e : d.file.records)
        records.push_back({{"grade", e.grade},
                           {"weekDays", e.weekDays},
                           {"beginDate", {e.beginYear, e.beginMonth, e.beginDay}},
                           {"endDate", {e.endYear, e.endMonth, e.endDay}},
                           {"beginTime", {e.beginHour, e.beginMinute, e.beginSecond}},
                           {"endTime", {e.endHour, e.endMinute, e.endSecond}},
                           {"programs", e.programs}});
    return {{"type", "schedule"},           {"PRGCNT", d.file.programCount},
            {"entries", d.file.entryCount}, {"ATTRIB", d.file.attrib},
            {"setBytes", d.file.setBytes},  {"records", records}};
}

// .anx files are refused before anything is read. --pages is accepted only for .lpb, and its
// folder is created and checked before any decoding starts.
void runInspect(const std::string& file, const std::optional<std::string>& pagesDir) {
    const std::string ext = lowerExtension(file);
    if (ext == ".anx")
        throw Failure{"cannot inspect " + file +
                      ": no animation reader is built into this program"};
    std::string bytes;
    if (const Status s = readWholeFile(file, kInspectLimit, bytes); !s) throw Failure{s.error};
    PageWriter writer;
    if (pagesDir) {
        if (ext != ".lpb") throw Failure{"--pages needs a program data file (.lpb)"};
        std::error_code ec;
        fs::create_directories(*pagesDir, ec);
        if (!fs::is_directory(*pagesDir, ec)) throw Failure{"cannot create " + *pagesDir};
        writer.folder = fs::path(*pagesDir);
    }
    nlohmann::json j;
    if (ext == ".lpp")
        j = listJson(bytes);
    else if (ext == ".lpt")
        j = timedJson(bytes);
    else if (ext == ".lpb")
        j = programJson(bytes, pagesDir ? &writer : nullptr);
    else if (ext == ".lpm")
        j = packJson(bytes);
    else if (ext == ".rsf")
        j = scheduleJson(bytes);
    else
        throw Failure{"cannot inspect " + file +
                      ": not a controller file (.lpp, .lpt, .lpb, .lpm, .rsf)"};
    // Only the name part of the given path is reported.
    j["file"] = fs::path(file).filename().string();
    if (pagesDir) j["pagesWritten"] = writer.written;
    printJson(j);
}

// file and pages are statics so that CLI11 can write into them after setup returns. This command
// needs nothing from the Context.
void setup(CLI::App& root, Context&) {
    static std::string file;
    static std::optional<std::string> pages;
    CLI::App* cmd = root.add_subcommand("inspect", "decode a controller file into JSON");
    cmd->add_option("FILE", file, "a .lpp, .lpt, .lpb, .lpm or .rsf file")->required();
    cmd->add_option("--pages", pages, "write the pages of a .lpb as PPM files into this folder");
    cmd->callback([] { runInspect(file, pages); });
}

const Registrar registrar("inspect", setup);

} // namespace

} // namespace lumivo::cli
