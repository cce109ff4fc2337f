// lumivo-cli screens: read, write, list and create screen tables, and add, change and delete
// screens of the data folder's table under the screen editor's rules.
#include "app/folders.h"
#include "base/file_access.h"
#include "cli/cli.h"
#include "cli/screen_json.h"
#include "controller/devops/comm_setting.h"
#include "screens/models.h"
#include "screens/screen_data.h"
#include "screens/screen_editor.h"
#include "screens/screen_parts.h"

#include <cstdint>
#include <cstdio>
#include <limits>
#include <string>
#include <vector>

namespace lumivo::cli {

// Prints screen tables as JSON and edits the data folder's table by the screen editor's rules.
// screenInfoJson and commInfoJson turn one screen's two records into JSON, and tableJson merges
// them per screen. RecordOptions registers one --KEY option for each entry of kNumberOptions and
// kTextOptions on add and set. A changing command first checks the form of the text options, loads
// the table through TableFile, runs applyOptions and the rules' Accept, and lets TableFile::save
// run the table check before it writes and prints. These two functions sit outside the unnamed
// namespace, so other files can link to them.
nlohmann::json screenInfoJson(const tagScreenInfo& s) {
    return {
        {"SCRNAME", bytesToJson(FieldText(s.SCRNAME))},
        {"TYPE", s.TYPE},
        {"COLOR", s.COLOR},
        {"WIDTH", s.WIDTH},
        {"HEIGHT", s.HEIGHT},
        {"NUMBER", s.NUMBER},
        {"MODEL", s.MODEL},
        {"FONTLIB", s.FONTLIB},
        {"ASCSIZEM", s.ASCSIZEM},
        {"EXTSIZEM", s.EXTSIZEM},
    };
}

// The communication route's settings are nested under COMM, the two addresses are shown as
// a.b.c.d, and SPECIAL is null when the record has none.
nlohmann::json commInfoJson(const tagCommInfo& c) {
    return {
        {"COMM",
         {{"type", c.commType},
          {"host", c.hostFlag},
          {"port", c.portIndex},
          {"baud", c.baud},
          {"wait", c.waitMs}}},
        {"GPRSID", bytesToJson(FieldText(c.GPRSID))},
        {"DOMAIN", bytesToJson(FieldText(c.DOMAIN))},
        {"IPADDR", DottedQuad(c.IPADDR)},
        {"IDCODE", DottedQuad(c.IDCODE)},
        {"IPPORT", c.IPPORT},
        {"USERNAME", bytesToJson(FieldText(c.USERNAME))},
        {"PASSWORD", bytesToJson(FieldText(c.PASSWORD))},
        {"SPECIAL", c.SPECIAL ? bytesToJson(*c.SPECIAL) : nlohmann::json(nullptr)},
    };
}

namespace {

// Each screen becomes one flat object: its screen keys, the communication keys merged in, plus its
// label and route text.
nlohmann::json tableJson(const CScreenData& table) {
    nlohmann::json screens = nlohmann::json::array();
    for (int i = 0; i < table.Count(); ++i) {
        nlohmann::json j = screenInfoJson(table.Screen(i));
        j.update(commInfoJson(table.Comm(i)));
        j["label"] = bytesToJson(ScreenLabel(table.Screen(i)));
        j["route"] = bytesToJson(RouteText(table.Comm(i)));
        screens.push_back(std::move(j));
    }
    return screens;
}

// The record options of "screens add" and "screens set", named after the keys the JSON of
// "screens list" shows (COMM's members as COMM.type ...). Only the options given change the record.
struct NumberOption {
    const char* key;
    // Inclusive bounds handed to CLI::Range, so a value outside them fails while the command line
    // is parsed.
    std::int64_t min, max;
    const char* help;
};
// Each entry's position is its index into RecordOptions::numbers and numberGiven; its key is both
// the option name after -- and the name that number() looks up.
constexpr NumberOption kNumberOptions[] = {
    {"TYPE", 0, 65535, "controller family; the MODEL decides it, so it must agree (6 or 7)"},
    {"NUMBER", 1, 254, "screen ID, 1 to 254; no two screens of the table share one"},
    {"COLOR", 0, 65535, "colour type the model offers (1, 3, 7, 113, 115, 119)"},
    {"WIDTH", 0, 65535, "width the model offers (a multiple of 8)"},
    {"HEIGHT", 0, 65535, "height the model offers (a multiple of 8)"},
    {"MODEL", 0, 65535, "model code, e.g. 20992 (0x5200, Kestrel-E), 25088 (0x6200, Kestrel-F)"},
    {"FONTLIB", 0, 5, "character set of the built-in font, 0 to 5"},
    {"ASCSIZEM", 0, 255, "ASCII font sizes, bit i = size i of 8 ... 56 dots"},
    {"EXTSIZEM", 0, 255, "extended font sizes, bit i = size i of 8 ... 56 dots"},
    {"COMM.type", 0, 4, "route: 0 serial, 1 GPRS DTU, 2 network, 3 relay (net), 4 relay (GPRS)"},
    {"COMM.host", 0, 1, "routes 2-4: address the target by name (1) instead of by IP (0)"},
    {"COMM.port", 0, 98, "serial port, 0 = COM1 ... 98 = COM99"},
    {"COMM.baud", 1, kDefaultBaud, "serial speed"},
    {"COMM.wait", 0, std::numeric_limits<std::int32_t>::max(), "wait in milliseconds"},
    {"IPPORT", 0, 65535, "IP port"},
};

struct TextOption {
    const char* key;
    std::size_t max; // bytes; 0: checked on its own
    const char* help;
};
// A limit of sizeof - 1 leaves one byte of each fixed field spare; the entries with 0 are the
// three that checkTexts tests by form.
constexpr TextOption kTextOptions[] = {
    {"SCRNAME", kEditorNameMax, "name, at most 20 bytes"},
    {"GPRSID", sizeof(tagCommInfo::GPRSID) - 1, "DTU ID, device ID or device name"},
    {"DOMAIN", sizeof(tagCommInfo::DOMAIN) - 1, "relay server domain name"},
    {"IPADDR", 0, "IP address, a.b.c.d"},
    {"IDCODE", 0, "ID code, a.b.c.d"},
    {"USERNAME", sizeof(tagCommInfo::USERNAME) - 1, "relay server user"},
    {"PASSWORD", sizeof(tagCommInfo::PASSWORD) - 1, "relay server password"},
    {"SPECIAL", 0, "special mode: \"\" none, \"r:1\" rotated, \"p:x,y,w,h;...\" parts"},
};

// numbers and texts run parallel to the two tables; numberGiven and textGiven keep each registered
// option, so count() can tell a given value, 0 included, from one left out.
struct RecordOptions {
    std::int64_t numbers[std::size(kNumberOptions)] = {};
    std::string texts[std::size(kTextOptions)];
    std::vector<CLI::Option*> numberGiven, textGiven;

    // Must run on a command before parsing and before number or text are called, since those two
    // index the stored options.
    void add(CLI::App* cmd) {
        for (std::size_t i = 0; i < std::size(kNumberOptions); ++i) {
            const NumberOption& n = kNumberOptions[i];
            numberGiven.push_back(cmd->add_option(std::string("--") + n.key, numbers[i], n.help)
                                      ->check(CLI::Range(n.min, n.max)));
        }
        for (std::size_t i = 0; i < std::size(kTextOptions); ++i)
            textGiven.push_back(cmd->add_option(std::string("--") + kTextOptions[i].key, texts[i],
                                                kTextOptions[i].help));
    }

    // Gives the parsed value only when the option was given; an unknown key or an option left out
    // gives nullptr.
    const std::int64_t* number(std::string_view key) const {
        for (std::size_t i = 0; i < std::size(kNumberOptions); ++i)
            if (kNumberOptions[i].key == key && numberGiven[i]->count() > 0) return &numbers[i];
        return nullptr;
    }
    const std::string* text(std::string_view key) const {
        for (std::size_t i = 0; i < std::size(kTextOptions); ++i)
            if (kTextOptions[i].key == key && textGiven[i]->count() > 0) return &texts[i];
        return nullptr;
    }
};

// The form of the text options; a mistake there is a usage mistake (exit 2).
void checkTexts(const RecordOptions& o) {
    for (const TextOption& t : kTextOptions) {
        const std::string* v = o.text(t.key);
        if (v && t.max > 0 && v->size() > t.max)
            throw Failure{
                std::string("--") + t.key + ": at most " + std::to_string(t.max) + " bytes", 2};
    }
    for (const char* key : {"IPADDR", "IDCODE"}) {
        const std::string* v = o.text(key);
        if (!v) continue;
        int groups = 0, digits = 0, value = 0;
        bool ok = !v->empty();
        for (char c : *v) {
            if (c >= '0' && c <= '9' && digits < 3) {
                value = value * 10 + (c - '0');
                ++digits;
            } else if (c == '.' && digits > 0 && groups < 3) {
                ok = ok && value <= 255;
                ++groups, digits = 0, value = 0;
            } else {
                ok = false;
            }
        }
        if (!ok || groups != 3 || digits == 0 || value > 255)
            throw Failure{std::string("--") + key + ": four numbers 0 to 255, a.b.c.d", 2};
    }
    if (const std::string* v = o.text("SPECIAL")) {
        // A parts text passes only when parsing and formatting it again gives back the same text,
        // so only that exact form is accepted.
        const bool parts = v->rfind("p:", 0) == 0 && FormatParts(ParseParts(*v)) == *v;
        if (!v->empty() && *v != "r:1" && !parts)
            throw Failure{"--SPECIAL: \"\", \"r:1\" or \"p:x,y,w,h;\" per part", 2};
    }
}

// Gives e.g. "MODEL 5 (name)" for a code found in the model list and just "MODEL 5" otherwise.
std::string modelText(std::uint16_t code) {
    const ScreenModel* m = FindScreenModel(code);
    return "MODEL " + std::to_string(code) + (m ? " (" + std::string(m->name) + ")" : "");
}

// Applies the given options to the screen being edited as the editor's fields do, in the
// editor's order (the model first: it decides TYPE and what sizes and colours are offered), then
// makes the editor's check. Values the model does not offer are refused (exit 1).
void applyOptions(ScreenEditorRules& rules, const RecordOptions& o) {
    // The CLI ranges of the keys read through u16 are within 0 to 65535, so this narrowing cast
    // loses nothing.
    const auto u16 = [](std::int64_t v) { return static_cast<std::uint16_t>(v); };
    // An unknown code is refused before ChooseModel can change the record.
    if (const auto* v = o.number("MODEL")) {
        if (!FindScreenModel(u16(*v))) throw Failure{modelText(u16(*v)) + " is not a known model"};
        rules.ChooseModel(u16(*v));
    }
    tagScreenInfo& info = rules.Info();
    tagCommInfo& comm = rules.Comm();
    // Compared after any model change, so --TYPE must equal the TYPE of the chosen or current
    // model.
    if (const auto* v = o.number("TYPE"); v && *v != info.TYPE)
        throw Failure{"TYPE " + std::to_string(*v) + ": " + modelText(info.MODEL) + " is of TYPE " +
                      std::to_string(info.TYPE) + "; choose the MODEL instead"};
    const ScreenModel& model = ScreenModelOrFallback(info.MODEL);
    if (const auto* v = o.number("COLOR")) {
        if (!ModelOffersColor(model, u16(*v)))
            throw Failure{"COLOR " + std::to_string(*v) + " is not offered by " +
                          modelText(info.MODEL)};
        info.COLOR = u16(*v);
    }
    // Gives false when the option is absent, true when the model offers the value, and throws
    // otherwise; the caller then reads the value again.
    const auto offered = [&](const char* key, const std::vector<std::uint16_t>& values) {
        const auto* v = o.number(key);
        if (!v) return false;
        for (std::uint16_t x : values)
            if (x == *v) return true;
        throw Failure{std::string(key) + " " + std::to_string(*v) + " is not offered by " +
                      modelText(info.MODEL) + ": " + std::to_string(values.front()) + " to " +
                      std::to_string(values.back()) + " in steps of 8"};
    };
    if (offered("WIDTH", OfferedWidths(info.MODEL))) rules.ChooseWidth(u16(*o.number("WIDTH")));
    if (offered("HEIGHT", OfferedHeights(info.MODEL))) rules.ChooseHeight(u16(*o.number("HEIGHT")));
    if (const auto* v = o.text("SCRNAME")) rules.SetName(*v);
    // CLI::Range keeps NUMBER within 1 to 254, so it fits the 8-bit field.
    if (const auto* v = o.number("NUMBER")) info.NUMBER = static_cast<std::uint8_t>(*v);
    if (const auto* v = o.number("FONTLIB")) info.FONTLIB = u16(*v);
    if (const auto* v = o.number("ASCSIZEM")) info.ASCSIZEM = u16(*v);
    if (const auto* v = o.number("EXTSIZEM")) info.EXTSIZEM = u16(*v);

    // The route kind sets the host flag; an explicit --COMM.host comes after it.
    if (const auto* v = o.number("COMM.type")) rules.ChooseCommType(static_cast<std::uint8_t>(*v));
    if (const auto* v = o.number("COMM.host")) comm.hostFlag = static_cast<std::uint8_t>(*v);
    if (const auto* v = o.number("COMM.port")) comm.portIndex = static_cast<std::uint8_t>(*v);
    // baud is at most kDefaultBaud and wait at most the int32 maximum, so these casts keep the
    // value.
    if (const auto* v = o.number("COMM.baud")) comm.baud = static_cast<std::int32_t>(*v);
    if (const auto* v = o.number("COMM.wait")) comm.waitMs = static_cast<std::int32_t>(*v);
    if (const auto* v = o.number("IPPORT")) comm.IPPORT = u16(*v);
    if (const auto* v = o.text("GPRSID")) SetFieldText(comm.GPRSID, *v);
    if (const auto* v = o.text("DOMAIN")) SetFieldText(comm.DOMAIN, *v);
    if (const auto* v = o.text("IPADDR")) comm.IPADDR = ParseDottedQuad(*v);
    if (const auto* v = o.text("IDCODE")) comm.IDCODE = ParseDottedQuad(*v);
    if (const auto* v = o.text("USERNAME")) SetFieldText(comm.USERNAME, *v);
    if (const auto* v = o.text("PASSWORD")) SetFieldText(comm.PASSWORD, *v);
    if (const auto* v = o.text("SPECIAL")) {
        // checkTexts has left only "", "r:1" and exact parts texts, so the first character is
        // enough to tell the mode.
        const SpecialMode mode = v->empty()          ? SpecialMode::None
                                 : v->front() == 'r' ? SpecialMode::Rotate
                                                     : SpecialMode::Parts;
        if (!rules.ChooseSpecial(mode))
            throw Failure{"SPECIAL: a screen of TYPE " + std::to_string(kScreenTypeKestrelF) +
                          " has no special mode"};
        // Only a parts text is stored here; for None and Rotate the record stays as ChooseSpecial
        // left it.
        if (mode == SpecialMode::Parts) comm.SPECIAL = *v;
    }
}

[[noreturn]] void refuse(const ScreenPrompt& prompt) {
    // Line breaks in the prompt become spaces so the failure message stays on one line.
    std::string text = prompt.text;
    for (char& c : text)
        if (c == '\n' || c == '\r') c = ' ';
    throw Failure{text};
}

// The data folder's table, for the commands that change it.
struct TableFile {
    std::string path;
    CScreenData table;

    explicit TableFile(const Context& ctx) : path(foldersOf(ctx).screenTable().string()) {
        // The result of Load is not used; the commands' own checks decide what an empty table
        // means.
        table.Load(path, false);
    }

    // The screen --screen names by its ID.
    int index(int id) const {
        // An empty table is refused here, before any ID lookup.
        if (table.Count() == 0) throw Failure{"no screen is defined in " + path};
        return indexOfScreenId(table, id);
    }

    // The screen list's own check, then the safe save.
    void save(const char* what, int id) {
        // A prompt from the table check refuses the table, and nothing is written.
        if (auto prompt = AcceptScreenTable(table)) refuse(*prompt);
        if (!table.Save(path)) throw Failure{"cannot write " + path};
        printJson({{"path", path}, {what, id}, {"screens", tableJson(table)}});
    }
};

// The table reader treats an unreadable file as an empty table; on the command line a file
// that cannot be read (missing, a directory, a device, too large) is more likely a mistake.
void requireReadable(const std::string& path) {
    // The bytes are read only to show the file can be read within kScreenTableFileLimit, then
    // dropped; Load reads the file again.
    std::string bytes;
    if (const Status read = readWholeFile(path, kScreenTableFileLimit, bytes); !read)
        throw Failure{read.error};
}

void setup(CLI::App& root, Context& ctx) {
    CLI::App* group = root.add_subcommand("screens", "screen tables (screen.cfg, *.screens)");
    // One of load, save, list, default, add, set, port or delete must follow.
    group->require_subcommand(1);

    auto* load = group->add_subcommand("load", "read a screen file and print its table");
    static std::string loadPath;
    load->add_option("FILE", loadPath, "screen file")->required();
    load->callback([] {
        requireReadable(loadPath);
        CScreenData table;
        const bool changed = table.Load(loadPath, false);
        printJson({{"changed", changed}, {"screens", tableJson(table)}});
    });

    auto* save = group->add_subcommand("save", "read a screen file and write its table again");
    static std::string saveIn;
    static std::string saveOut;
    save->add_option("IN", saveIn, "screen file to read")->required();
    save->add_option("OUT", saveOut, "screen file to write")->required();
    save->callback([] {
        requireReadable(saveIn);
        CScreenData table;
        table.Load(saveIn, false);
        // A table with no screen is never written out.
        if (table.Count() == 0) throw Failure{"no screen to write: " + saveIn + " holds no screen"};
        if (std::string error; !table.Save(saveOut, &error)) throw Failure{error};
        printJson({{"path", saveOut}, {"count", table.Count()}});
    });

    auto* list = group->add_subcommand("list", "print the data folder's screen table");
    // No readability check here: the data folder's table is printed as Load gives it.
    list->callback([&ctx] {
        const std::string path = foldersOf(ctx).screenTable().string();
        CScreenData table;
        const bool changed = table.Load(path, false);
        printJson({{"path", path}, {"changed", changed}, {"screens", tableJson(table)}});
    });

    auto* def = group->add_subcommand(
        "default",
        "define the default screen in the data folder's screen.cfg (kept when screens exist)");
    def->callback([&ctx] {
        const std::string path = foldersOf(ctx).screenTable().string();
        CScreenData table;
        table.Load(path, false);
        // The file is written only when CreateDefault reports that it created a screen, so
        // existing screens are kept.
        const bool created = table.CreateDefault();
        if (std::string error; created && !table.Save(path, &error)) throw Failure{error};
        printJson({{"path", path}, {"created", created}, {"screens", tableJson(table)}});
    });

    // Static because the callbacks run after setup returns; add and set each have their own option
    // storage.
    static RecordOptions addOptions;
    auto* add = group->add_subcommand(
        "add", "add a screen to the data folder's table: the editor's new screen (next free "
               "NUMBER) with the options given");
    addOptions.add(add);
    add->callback([&ctx] {
        // Form mistakes exit with code 2 before the table is loaded.
        checkTexts(addOptions);
        TableFile f(ctx);
        if (auto prompt = NewScreenRefusal(f.table)) refuse(*prompt);
        // The index -1 is passed for a screen not yet in the table, both to the template and to
        // the rules.
        const NewScreenTemplate t = MakeNewScreenTemplate(f.table, -1);
        ScreenEditorRules rules(t.info, t.comm, -1, f.table);
        applyOptions(rules, addOptions);
        if (auto prompt = rules.Accept()) refuse(*prompt);
        // Appended only after Accept, so a refused screen leaves the table unchanged.
        f.table.Append(rules.Info(), rules.Comm());
        f.save("screen", rules.Info().NUMBER);
    });

    static RecordOptions setOptions;
    static int setScreen = 0;
    auto* set =
        group->add_subcommand("set", "change fields of a screen of the data folder's table");
    set->add_option("--screen", setScreen, "the screen's ID (NUMBER)")->required();
    setOptions.add(set);
    set->callback([&ctx] {
        checkTexts(setOptions);
        TableFile f(ctx);
        const int i = f.index(setScreen);
        // The rules start from the records stored at index i; their results are copied back into
        // the table only after Accept.
        ScreenEditorRules rules(f.table.Screen(i), f.table.Comm(i), i, f.table);
        applyOptions(rules, setOptions);
        if (auto prompt = rules.Accept()) refuse(*prompt);
        f.table.Screen(i) = rules.Info();
        f.table.Comm(i) = rules.Comm();
        f.save("screen", rules.Info().NUMBER);
    });

    // The communication setting: only the screen table changes, so it lives here.
    static int portScreen = 0, portCom = 0;
    static bool portAll = false;
    auto* port = group->add_subcommand(
        "port", "communication setting: the serial port of a screen, or of every screen");
    auto* portOne = port->add_option("--screen", portScreen, "the screen's ID (NUMBER)");
    auto* portEvery = port->add_flag("--all", portAll, "set for all screens");
    // --screen and --all cannot both be given; giving neither is refused in the callback with exit
    // code 2.
    portOne->excludes(portEvery);
    port->add_option("--com", portCom, "the port: n of COMn, 1 to 99")
        ->required()
        ->check(CLI::Range(1, devops::kPortCount));
    // portOne is captured so the callback can ask, after parsing, whether --screen was given.
    port->callback([&ctx, portOne] {
        TableFile f(ctx);
        devops::CommSettingRules rules(f.table);
        if (portAll) {
            if (f.table.Count() == 0) throw Failure{"no screen is defined in " + f.path};
            rules.SetForAll(true);
        } else if (portOne->count() > 0) {
            rules.ChooseScreen(f.index(portScreen));
        } else {
            throw Failure{"give --screen ID or --all", 2};
        }
        // COMn is stored 0-based: --com 1 becomes port 0.
        rules.ChoosePort(portCom - 1);
        // Apply reports whether the table changed; only then is the table checked and written,
        // otherwise it is printed without writing.
        if (rules.Apply(f.table)) {
            f.save("port", portCom);
            return;
        }
        printJson({{"path", f.path}, {"port", portCom}, {"screens", tableJson(f.table)}});
    });

    static int deleteScreen = 0;
    auto* del = group->add_subcommand("delete", "delete a screen of the data folder's table");
    del->add_option("--screen", deleteScreen, "the screen's ID (NUMBER)")->required();
    del->callback([&ctx] {
        TableFile f(ctx);
        const int i = f.index(deleteScreen);
        // An empty table cannot be written; the file would keep the screen.
        if (f.table.Count() == 1) throw Failure{"the screen table keeps at least one screen"};
        f.table.Remove(i);
        f.save("deleted", deleteScreen);
    });
}

const Registrar registrar("screens", setup);

} // namespace

} // namespace lumivo::cli
