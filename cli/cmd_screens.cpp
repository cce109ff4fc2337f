// lumivo-cli screens: read, write, list and create screen tables.
#include "base/file_access.h"
#include "cli/cli.h"
#include "cli/screen_json.h"
#include "screens/screen_data.h"

namespace lumivo::cli {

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

// The table reader treats an unreadable file as an empty table; on the command line a file
// that cannot be read (missing, a directory, a device, too large) is more likely a mistake.
void requireReadable(const std::string& path) {
    std::string bytes;
    if (const Status read = readWholeFile(path, kScreenTableFileLimit, bytes); !read)
        throw Failure{read.error};
}

void setup(CLI::App& root, Context& ctx) {
    CLI::App* group = root.add_subcommand("screens", "screen tables (screen.cfg, *.screens)");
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
        if (table.Count() == 0) throw Failure{"no screen to write: " + saveIn + " holds no screen"};
        if (std::string error; !table.Save(saveOut, &error)) throw Failure{error};
        printJson({{"path", saveOut}, {"count", table.Count()}});
    });

    auto* list = group->add_subcommand("list", "print the data folder's screen table");
    list->callback([&ctx] {
        const std::string path = (dataDir(ctx) / "screen.cfg").string();
        CScreenData table;
        const bool changed = table.Load(path, false);
        printJson({{"path", path}, {"changed", changed}, {"screens", tableJson(table)}});
    });

    auto* def = group->add_subcommand(
        "default",
        "define the default screen in the data folder's screen.cfg (kept when screens exist)");
    def->callback([&ctx] {
        const std::string path = (dataDir(ctx) / "screen.cfg").string();
        CScreenData table;
        table.Load(path, false);
        const bool created = table.CreateDefault();
        if (std::string error; created && !table.Save(path, &error)) throw Failure{error};
        printJson({{"path", path}, {"created", created}, {"screens", tableJson(table)}});
    });
}

const Registrar registrar("screens", setup);

} // namespace

} // namespace lumivo::cli
