// lumivo-cli folders, settings, languages and start: the application shell's folders, the
// settings file, the language list and the start-up decision, as the editor sees them.
#include "app/folders.h"
#include "base/language.h"
#include "app/settings.h"
#include "playbill/document/document_settings.h"
#include "app/startup.h"
#include "cli/cli.h"
#include "screens/screen_data.h"

#include <cstdio>
#include <iostream>

namespace lumivo::cli {

namespace {

// Only these integer keys and the text keys below appear in "settings show"; each section becomes
// a JSON object holding its keys.
constexpr IntSetting kIntKeys[] = {
    setting::kPreviewShow,        setting::kPreviewTopmost,    setting::kPreviewAlign,
    setting::kPreviewZoom,        setting::kMinimizeToTray,    setting::kMainWindowLeft,
    setting::kMainWindowTop,      setting::kPreviewWindowLeft, setting::kPreviewWindowTop,
    setting::kPanelkitPassword,   setting::kAutoShutdown,      setting::kShutdownTime,
    setting::kDefaultTextMode,    setting::kDefaultTextSize,   setting::kDefaultEffect,
    setting::kDefaultClockFormat, setting::kOneButtonSend,     setting::kPackProgramFiles,
    setting::kConvertVideo,       setting::kProgramCloneType,  setting::kRunschBlank,
};
constexpr TextSetting kTextKeys[] = {setting::kAppTitle, setting::kAboutImage, setting::kAboutTitle,
                                     setting::kExtendedAsciiName};

// Text values go through bytesToJson, so text that is not valid UTF-8 shows as {"hex": ...}.
nlohmann::json settingsJson(const SettingsFile& s) {
    nlohmann::json j = nlohmann::json::object();
    for (const auto& k : kIntKeys)
        j[std::string(k.section)][std::string(k.key)] = s.Get(k);
    for (const auto& k : kTextKeys)
        j[std::string(k.section)][std::string(k.key)] = bytesToJson(s.Get(k));
    return j;
}

// The name is built from the low 16 bits of NUMBER as four lower-case hex digits: NUMBER 26 gives
// av001a.ldt in the work folder.
std::filesystem::path workingPlaybill(const Folders& f, int number) {
    char name[16];
    std::snprintf(name, sizeof name, "av%04x.ldt", static_cast<unsigned>(number) & 0xFFFFu);
    return f.workPath(name);
}

void setup(CLI::App& root, Context& ctx) {
    auto* folders = root.add_subcommand("folders", "the application, data and work folders");
    // ctx is captured by reference. It outlives the run, and its fields are set by the time
    // callbacks run.
    folders->callback([&ctx] {
        Folders f = foldersOf(ctx);
        printJson({{"app", f.appFolder().string()},
                   {"data", f.dataFolder().string()},
                   {"work", f.workFolder().string()},
                   {"disk", f.diskFolder().string()},
                   {"temp", f.tempFolder().string()},
                   {"language", f.languageFolder().string()},
                   {"screens", f.screenTable().string()},
                   {"settings", f.settingsFile().string()},
                   {"profile", profileStorePath(FolderEnv::fromProcess()).string()}});
    });

    auto* settings = root.add_subcommand("settings", "the settings file Lumivox.ini");
    settings->require_subcommand(1);
    settings->add_subcommand("show", "every key with its value or default")->callback([&ctx] {
        Folders f = foldersOf(ctx);
        printJson({{"file", f.settingsFile().string()},
                   {"values", settingsJson(SettingsFile(f.settingsFile()))}});
    });
    struct SetArgs {
        std::string section, key, value;
    };
    // Held in a shared_ptr because setup's locals end when it returns, while the parser writes
    // into these strings and the callback reads them later; the callback's copy keeps them alive.
    auto args = std::make_shared<SetArgs>();
    auto* set = settings->add_subcommand("set", "write one value");
    set->add_option("SECTION", args->section)->required();
    set->add_option("KEY", args->key)->required();
    set->add_option("VALUE", args->value)->required();
    set->callback([&ctx, args] {
        Folders f = foldersOf(ctx);
        SettingsFile s(f.settingsFile());
        // The section, key and value are first tried on an empty IniFile. A rejection is a usage
        // error (exit 2), and the settings file is not written.
        if (!IniFile().set(args->section, args->key, args->value))
            throw Failure{"a settings file cannot hold that section, key or value", 2};
        if (!s.PutText(args->section, args->key, args->value))
            throw Failure{"cannot write " + f.settingsFile().string()};
    });

    auto* languages = root.add_subcommand("languages", "the entries of the language dialog");
    languages->callback([&ctx] {
        NullMessageSink quiet;
        Languages l(foldersOf(ctx).languageFolder(), quiet);
        nlohmann::json list = nlohmann::json::array();
        for (const auto& e : l.LanguageList())
            list.push_back({{"name", e.name}, {"id", e.id}});
        printJson(list);
    });

    auto* start = root.add_subcommand(
        "start", "the document the editor opens at start, for the given arguments (/s2, -s2)");
    // Every argument after "start" is left unparsed in remaining(), so switches such as /s2 or -s2
    // reach ParseScreenSwitch.
    start->prefix_command();
    start->callback([&ctx, start] {
        Folders f = foldersOf(ctx);
        CScreenData table;
        table.Load(f.screenTable().string(), false);
        std::vector<std::filesystem::path> working;
        // One working path per screen, in table order, so the index in the decision is a table
        // index.
        for (int i = 0; i < table.Count(); ++i)
            working.push_back(workingPlaybill(f, table.Screen(i).NUMBER));
        const auto sw = ParseScreenSwitch(start->remaining());
        const StartDocument d = DecideStartDocument(working, sw);
        nlohmann::json j;
        // null when no screen switch was given.
        j["switch"] = sw ? nlohmann::json(*sw) : nlohmann::json(nullptr);
        switch (d.kind) {
        case StartDocument::Kind::NewEmpty:
            j["document"] = "new-empty";
            break;
        case StartDocument::Kind::OpenWorking:
            j["document"] = "open";
            break;
        case StartDocument::Kind::NewForScreen:
            j["document"] = "new";
            break;
        }
        // Only NewEmpty has no screen. The other kinds add the screen's index, its NUMBER and its
        // working file.
        if (d.kind != StartDocument::Kind::NewEmpty) {
            j["screen"] = d.screenIndex;
            j["NUMBER"] = table.Screen(d.screenIndex).NUMBER;
            j["file"] = workingPlaybill(f, table.Screen(d.screenIndex).NUMBER).string();
        }
        printJson(j);
    });
}

const Registrar registrar("app", setup);

} // namespace

} // namespace lumivo::cli
