// lumivo-cli playbill: show playbill files as JSON, write them from JSON, copy them.
#include "base/file_access.h"
#include "cli/cli.h"
#include "cli/playbill_json.h"
#include "cli/screen_json.h"
#include "playbill/playbill_file.h"
#include "playbill/prg_item.h"

#include <filesystem>
#include <iostream>
#include <limits>
#include <sstream>

namespace lumivo::cli {

namespace {

using nlohmann::json;

// ---- JSON back into records. Missing keys keep the zero of a freshly read element.

[[noreturn]] void bad(const std::string& where, const std::string& what) {
    // Every JSON error names its place first, as in "element 3: level must be 2, 3 or 4".
    throw Failure{where + ": " + what};
}

// Reads one integer into a field of type T. An absent key leaves out untouched; a non-integer or a
// value outside T's range fails. For a uint8_t field, 255 is stored and 300 is refused.
template <typename T>
void number(const json& j, const char* key, T& out, const std::string& where) {
    if (!j.contains(key)) return;
    const json& v = j[key];
    if (!v.is_number_integer()) bad(where, std::string(key) + " must be an integer");
    const auto x = v.get<std::int64_t>();
    if (x < static_cast<std::int64_t>(std::numeric_limits<T>::min()) ||
        x > static_cast<std::int64_t>(std::numeric_limits<T>::max()))
        bad(where, std::string(key) + " is out of range");
    out = static_cast<T>(x);
}

// A present key must be an array of exactly N entries. Each entry is wrapped as a one-key object
// so that number applies the same integer and range checks to it. Entries before a failing one are
// already stored when it fails.
template <typename T, std::size_t N>
void numbers(const json& j, const char* key, T (&out)[N], const std::string& where) {
    if (!j.contains(key)) return;
    const json& v = j[key];
    if (!v.is_array() || v.size() != N)
        bad(where, std::string(key) + " must be an array of " + std::to_string(N) + " integers");
    for (std::size_t i = 0; i < N; ++i) {
        json one = {{key, v[i]}};
        number(one, key, out[i], where);
    }
}

// A char[N] field takes at most N - 1 bytes; with char[33], 32 bytes fit and 33 fail. Decoding
// failures from bytesFromJson are reworded with the key and the place.
template <std::size_t N>
void text(const json& j, const char* key, char (&out)[N], const std::string& where) {
    if (!j.contains(key)) return;
    std::string s;
    try {
        s = bytesFromJson(j[key]);
    } catch (const Failure& f) {
        bad(where, std::string(key) + ": " + f.message);
    }
    if (s.size() > N - 1)
        bad(where, std::string(key) + " is longer than " + std::to_string(N - 1) + " bytes");
    SetFieldText(out, s);
}

// Reads the screen keys that dump prints; keys not read here keep the default screen's values.
tagScreenInfo screenFromJson(const json& j) {
    tagScreenInfo s; // the default screen
    // write passes null when the screen key is missing, so that case also yields the default
    // screen.
    if (j.is_null()) return s;
    if (!j.is_object()) bad("screen", "must be an object");
    const std::string w = "screen";
    text(j, "SCRNAME", s.SCRNAME, w);
    number(j, "TYPE", s.TYPE, w);
    number(j, "COLOR", s.COLOR, w);
    number(j, "WIDTH", s.WIDTH, w);
    number(j, "HEIGHT", s.HEIGHT, w);
    number(j, "NUMBER", s.NUMBER, w);
    number(j, "MODEL", s.MODEL, w);
    number(j, "FONTLIB", s.FONTLIB, w);
    number(j, "ASCSIZEM", s.ASCSIZEM, w);
    number(j, "EXTSIZEM", s.EXTSIZEM, w);
    return s;
}

// The level is read first because the tagPrgItem is built for one level, and only that level's
// keys are read. Keys belonging to the other levels are ignored.
tagPrgItem elementFromJson(const json& j, std::size_t index) {
    const std::string w = "element " + std::to_string(index);
    if (!j.is_object()) bad(w, "must be an object");
    std::int32_t level = 0;
    number(j, "level", level, w);
    if (level < LEVEL_PROGRAM || level > LEVEL_ACTOR) bad(w, "level must be 2, 3 or 4");
    tagPrgItem e(level);
    if (level == LEVEL_PROGRAM) {
        auto& p = e.program;
        text(j, "PRGNAME", p.PRGNAME, w);
        text(j, "BACKGRD", p.BACKGRD, w);
        number(j, "SHOWMODE", p.SHOWMODE, w);
        number(j, "PLAYTIME", p.PLAYTIME, w);
        number(j, "LOOPCNT", p.LOOPCNT, w);
        number(j, "DISPATTR", p.DISPATTR, w);
        numbers(j, "TIMESCH", p.TIMESCH, w);
    } else if (level == LEVEL_AREA) {
        auto& a = e.area;
        text(j, "AREANAME", a.AREANAME, w);
        number(j, "LEFT", a.LEFT, w);
        number(j, "TOP", a.TOP, w);
        number(j, "WIDTH", a.WIDTH, w);
        number(j, "HEIGHT", a.HEIGHT, w);
        number(j, "WAITTYPE", a.WAITTYPE, w);
        number(j, "BORDER", a.BORDER, w);
    } else {
        auto& a = e.actor;
        number(j, "ACTTYPE", a.ACTTYPE, w);
        text(j, "MEDIA", a.MEDIA, w);
        number(j, "SHOWTYPE", a.SHOWTYPE, w);
        number(j, "SPEED", a.SPEED, w);
        number(j, "ACTTIME", a.ACTTIME, w);
        number(j, "SHOWMODE", a.SHOWMODE, w);
        // LOGFONT is an optional nested object whose errors are placed as "element N LOGFONT";
        // missing inner keys keep their values.
        if (j.contains("LOGFONT")) {
            const json& f = j["LOGFONT"];
            const std::string fw = w + " LOGFONT";
            if (!f.is_object()) bad(fw, "must be an object");
            auto& lf = a.LOGFONT;
            number(f, "height", lf.height, fw);
            number(f, "width", lf.width, fw);
            number(f, "escapement", lf.escapement, fw);
            number(f, "orientation", lf.orientation, fw);
            number(f, "weight", lf.weight, fw);
            number(f, "italic", lf.italic, fw);
            number(f, "underline", lf.underline, fw);
            number(f, "strikeOut", lf.strikeOut, fw);
            number(f, "charSet", lf.charSet, fw);
            number(f, "outPrecision", lf.outPrecision, fw);
            number(f, "clipPrecision", lf.clipPrecision, fw);
            number(f, "quality", lf.quality, fw);
            number(f, "pitchAndFamily", lf.pitchAndFamily, fw);
            text(f, "faceName", lf.faceName, fw);
        }
        number(j, "FNTCOLOR", a.FNTCOLOR, w);
        number(j, "BGCOLOR", a.BGCOLOR, w);
        number(j, "TRANSP", a.TRANSP, w);
        number(j, "NEGATIVE", a.NEGATIVE, w);
        number(j, "VWASTEXT", a.VWASTEXT, w);
        number(j, "TCMODE", a.TCMODE, w);
        numbers(j, "TCBASE", a.TCBASE, w);
        text(j, "TCTEXT", a.TCTEXT, w);
        number(j, "TXT2IMG", a.TXT2IMG, w);
        number(j, "TIMEADJ", a.TIMEADJ, w);
        // content may be absent, null or a hex string. A non-string leaves decoded empty and so
        // gets the same error as bad hex.
        if (j.contains("content") && !j["content"].is_null()) {
            std::optional<std::string> decoded;
            if (j["content"].is_string()) decoded = hexDecode(j["content"].get<std::string>());
            if (!decoded) bad(w, "content must be a hex string or null");
            const std::string& bytes = *decoded;
            // More than kReadCapacity decoded bytes, that is, more than twice as many hex digits,
            // are refused. The block is made with the full kReadCapacity and holds the decoded
            // bytes.
            if (bytes.size() > ContentBlock::kReadCapacity)
                bad(w, "content is longer than " + std::to_string(ContentBlock::kReadCapacity) +
                           " bytes");
            e.contentBlock = std::make_unique<ContentBlock>(
                ContentBlock::kReadCapacity,
                std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
        }
    }
    return e;
}

// The list together with the read info, which holds the file's version and whether a screen was
// read.
struct Loaded {
    PlayList list;
    PlaybillReadInfo info;
};

// Media paths are resolved against the file's folder, so the file is named by its full path.
std::string fullPath(const std::string& path) {
    // When absolute() fails, the path is passed on as given.
    std::error_code ec;
    const auto p = std::filesystem::absolute(path, ec);
    return ec ? path : p.string();
}

// Only a return of 1 counts as loaded. target, when not null, is the screen the list is read for.
Loaded load(const std::string& path, const tagScreenInfo* target) {
    Loaded l;
    std::string error;
    if (LoadListFromFile(fullPath(path), l.list, target, &l.info, &error) != 1)
        throw Failure{error};
    return l;
}

void save(const std::string& path, const PlayList& list, const tagScreenInfo& screen, int program) {
    // Checked before the file is touched: a refused list leaves the old file as it was.
    if (list.empty())
        throw Failure{"cannot write playbill " + path + ": " +
                      std::string(SaveResultText(SaveResult::EmptyList))};
    std::string error;
    // A specific error text from SaveListToFile is preferred over the generic text for its result.
    const SaveResult r = SaveListToFile(fullPath(path), list, screen, program, &error);
    if (r != SaveResult::Written)
        throw Failure{"cannot write playbill " + path + ": " +
                      (error.empty() ? std::string(SaveResultText(r)) : error)};
}

// One set shared by dump, write and copy; the group takes exactly one subcommand, so only one of
// them fills it. program and targetType stay -1 unless given.
struct Args {
    std::string in, out;
    int program = -1;
    int targetType = -1;
};

void setup(CLI::App& root, Context&) {
    auto* group = root.add_subcommand("playbill", "playbill files: dump, write from JSON, copy");
    group->require_subcommand(1);
    auto args = std::make_shared<Args>();

    auto* dump = group->add_subcommand("dump", "print a playbill file as JSON");
    dump->add_option("FILE", args->in, "playbill file (enveloped or plain)")->required();
    dump->add_option("--target-type", args->targetType,
                     "read for a screen of this TYPE (other than 6 or 7: one window, one item)");
    dump->callback([args] {
        tagScreenInfo target;
        // Only TYPE of a default screen is set from --target-type. A negative value, the default,
        // reads without a target.
        if (args->targetType >= 0) target.TYPE = static_cast<std::uint16_t>(args->targetType);
        const Loaded l = load(args->in, args->targetType >= 0 ? &target : nullptr);
        json elements = json::array();
        for (const auto& e : l.list)
            elements.push_back(playbillElementJson(e));
        // screen is null when the read info has no screen.
        printJson({{"version", l.info.version},
                   {"screen", l.info.hasScreen ? screenInfoJson(l.info.screen) : json(nullptr)},
                   {"elements", std::move(elements)}});
    });

    auto* write = group->add_subcommand("write", "write a playbill file from the JSON of dump");
    write->add_option("JSON", args->in, "JSON file (- for standard input)")->required();
    write->add_option("OUT", args->out, "playbill file to write")->required();
    write->add_option("--program", args->program, "write only the program of this 0-based ordinal");
    write->callback([args] {
        std::ostringstream textIn;
        // Standard input is read in 64 KiB chunks. The loop also takes a short last chunk, whose
        // read fails but whose gcount is above zero, and stops when nothing more comes.
        if (args->in == "-") {
            // Bounded like a file: standard input may be endless.
            std::string bytes;
            char chunk[64 * 1024];
            while (std::cin.read(chunk, sizeof chunk) || std::cin.gcount() > 0) {
                bytes.append(chunk, static_cast<std::size_t>(std::cin.gcount()));
                // Checked after each append, so input is refused at the first chunk that takes it
                // past kPlaybillFileLimit.
                if (bytes.size() > kPlaybillFileLimit)
                    throw Failure{"standard input holds more than " +
                                  sizeText(kPlaybillFileLimit)};
            }
            textIn << bytes;
        } else {
            std::string bytes;
            if (const Status read = readWholeFile(args->in, kPlaybillFileLimit, bytes); !read)
                throw Failure{read.error};
            textIn << bytes;
        }
        // Parsed without exceptions: bad JSON comes back discarded and gets the same error as a
        // value that is not an object.
        const json j = json::parse(textIn.str(), nullptr, false);
        if (j.is_discarded() || !j.is_object()) throw Failure{args->in + ": not a JSON object"};
        const tagScreenInfo screen = screenFromJson(j.value("screen", json(nullptr)));
        PlayList list;
        // A missing elements key gives an empty list, which save then refuses.
        if (j.contains("elements")) {
            // Any element that fails stops the whole write. OUT is not touched, since save comes
            // only after every element is built.
            if (!j["elements"].is_array()) throw Failure{"elements must be an array"};
            for (std::size_t i = 0; i < j["elements"].size(); ++i)
                list.push_back(elementFromJson(j["elements"][i], i));
        }
        // The rebuilt list goes through Renumber before it is saved.
        Renumber(list);
        save(args->out, list, screen, args->program);
    });

    auto* copy = group->add_subcommand("copy", "read a playbill file and write it again");
    copy->add_option("IN", args->in, "playbill file to read (enveloped or plain)")->required();
    copy->add_option("OUT", args->out, "playbill file to write")->required();
    copy->add_option("--program", args->program, "write only the program of this 0-based ordinal");
    copy->callback([args] {
        // copy reads with no target screen, as dump does without --target-type.
        const Loaded l = load(args->in, nullptr);
        tagScreenInfo screen = l.info.screen; // normalised reset values without a SCREEN section
        if (!l.info.hasScreen) NormaliseScreenInfo(screen);
        save(args->out, l.list, screen, args->program);
    });
}

const Registrar registrar("playbill", setup);

} // namespace

} // namespace lumivo::cli
