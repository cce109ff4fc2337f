// lumivo-cli doc: the working playbill of one screen, edited as the editor's document does and
// saved after every change.
#include "app/folders.h"
#include "app/settings.h"
#include "cli/cli.h"
#include "cli/playbill_json.h"
#include "cli/screen_json.h"
#include "playbill/document/prg_list_doc.h"
#include "playbill/playbill_file.h"

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace lumivo::cli {

namespace {

using nlohmann::json;

// Messages the document shows become part of the error line.
struct CollectingSink : MessageSink {
    // Only the most recent message is kept, with newlines turned into spaces, and the title and
    // icon arguments are ignored. fail() later merges this text into the error it throws.
    std::string last;
    void showMessage(std::string_view text, std::string_view, MessageIcon) override {
        last = std::string(text);
        for (char& c : last)
            if (c == '\n') c = ' ';
    }
};

// The index is the element's position in the document's list. It is the same number the
// subcommands take as INDEX, --ref, --program, SOURCE and --to.
json elementJson(const tagPrgItem& e, int index) {
    json j = playbillElementJson(e);
    j["index"] = index;
    return j;
}

// The screen fields are null when the document has no current screen. The command flags follow the
// current selection, which is why show --select selects before this is printed.
json documentJson(const CPrgListDoc& doc) {
    const CommandState& c = doc.Commands();
    json elements = json::array();
    for (size_t i = 0; i < doc.List().size(); ++i)
        elements.push_back(elementJson(doc.List()[i], static_cast<int>(i)));
    const PlaySchedule& s = doc.Schedule();
    return {{"screen", doc.CurrentScreen() ? json(doc.CurrentScreen()->NUMBER) : json(nullptr)},
            {"SCREEN", doc.CurrentScreen() ? screenInfoJson(*doc.CurrentScreen()) : json(nullptr)},
            {"path", doc.Path()},
            {"version", doc.FileVersion()},
            {"selection", doc.Selection()},
            {"commands",
             {{"canAddProgram", c.canAddProgram},
              {"canAddWindow", c.canAddWindow},
              {"canAddItem", c.canAddItem},
              {"canDelete", c.canDelete},
              {"canMoveUp", c.canMoveUp},
              {"canMoveDown", c.canMoveDown}}},
            {"elements", elements},
            {"schedule",
             {{"PRGCNT", s.programCount()}, {"SCHCNT", s.entryCount()}, {"ATTRIB", s.attrib()}}}};
}

// One set of option values is shared by every doc subcommand. It is a static so the CLI11 bindings
// stay valid after setup returns, and only the fields bound by the chosen subcommand get filled.
// The index field serves add, delete, move, assign and kind alike.
struct Options {
    int screen = 0;
    // -2 marks "--select not given", so every other value, -1 included, is handed to Select.
    int select = -2;
    std::string level;
    int index = -1;
    int count = 0;
    int program = -1;
    int source = -1;
    int target = -1;
    bool withData = false;
    std::string direction;
    std::string file;
    std::string screens;
    int kind = 0;
};

// A session: the document of the chosen screen, opened as the editor opens it.
struct Session {
    std::unique_ptr<SettingsFile> settings;
    CollectingSink sink;
    std::unique_ptr<CPrgListDoc> doc;

    // The settings file and the sink are members so the pointers placed in DocumentServices stay
    // valid for the whole session. Since doc is declared last, it is destroyed before both of
    // them. An empty screen table is refused before the screen ID is turned into a table index.
    Session(const Context& ctx, int screenId) {
        const Folders folders = foldersOf(ctx);
        const auto data = folders.dataFolder();
        settings = std::make_unique<SettingsFile>(folders.settingsFile());
        DocumentServices services;
        services.dataFolder = data;
        services.settings = settings.get();
        services.messages = &sink;
        doc = std::make_unique<CPrgListDoc>(services);
        if (doc->ScreenCount() == 0) throw Failure{"no screen is defined in " + data.string()};
        doc->SwitchScreen(indexOfScreenId(doc->Screens(), screenId));
    }

    // The document's own refusal text wins over the fallback. A message the document showed is put
    // in front unless the reason already contains it: message "disk full" and refusal "cannot
    // save" give "disk full (cannot save)". Newlines are flattened so the error stays on one line.
    [[noreturn]] void fail(const std::string& fallback) const {
        std::string why = doc->LastRefusal().empty() ? fallback : doc->LastRefusal();
        if (!sink.last.empty() && why.find(sink.last) == std::string::npos)
            why = sink.last + " (" + why + ")";
        for (char& c : why)
            if (c == '\n') c = ' ';
        throw Failure{why};
    }

    void select(int index) {
        if (!doc->Select(index)) fail("no such element");
    }

    // Selecting first means a bad index fails with the document's reason before the level is
    // tested. The element then stays selected for the command that follows.
    void requireLevel(int index, int level, const char* what) {
        select(index);
        if (doc->ElementAt(index)->level != level)
            throw Failure{"element " + std::to_string(index) + " is not a " + what};
    }

    // Saves the working file and prints the document.
    void finish() {
        // Every editing subcommand ends here, so each change is written to the working file before
        // the result is printed. A failed write throws and prints nothing.
        if (!doc->SaveWorking()) fail("cannot write the working playbill");
        printJson(documentJson(*doc));
    }
};

// Screen IDs separated by commas, as table indexes.
std::vector<int> parseScreenList(const CScreenData& table, const std::string& text) {
    std::vector<int> out;
    size_t at = 0;
    // The loop also runs when at equals the length, so a trailing comma yields an empty last part
    // and is rejected. Each part must be one to three digits, which keeps stoi far from overflow.
    // "1,3,4" gives three IDs, while "1,,3", "1," and "-1" fail as usage errors (code 2).
    while (at <= text.size()) {
        const size_t comma = text.find(',', at);
        const std::string part =
            text.substr(at, comma == std::string::npos ? std::string::npos : comma - at);
        if (part.empty() || part.size() > 3 ||
            part.find_first_not_of("0123456789") != std::string::npos)
            throw Failure{"--screens: screen IDs separated by commas", 2};
        out.push_back(indexOfScreenId(table, std::stoi(part), "--screens"));
        if (comma == std::string::npos) break;
        at = comma + 1;
    }
    return out;
}

void setup(CLI::App& root, Context& ctx) {
    static Options o;
    auto* cmd = root.add_subcommand("doc", "edit the working playbill of a screen");
    cmd->add_option("--screen", o.screen, "the screen's ID (NUMBER)")->required();
    cmd->require_subcommand(1);
    // run defers the Session until a subcommand's callback fires, which is after parsing has
    // filled o.screen. Each body then gets a freshly opened document.
    const auto run = [&ctx](auto body) {
        return [&ctx, body] {
            Session s(ctx, o.screen);
            body(s);
        };
    };

    auto* show = cmd->add_subcommand("show", "the document as JSON");
    show->add_option("--select", o.select, "select this element first (its command flags)");
    show->callback(run([](Session& s) {
        if (o.select != -2) s.select(o.select);
        printJson(documentJson(*s.doc));
    }));

    cmd->add_subcommand("new", "replace the playbill by a new one")->callback(run([](Session& s) {
        // new writes the fresh document straight to its path through OnSaveDocument rather than
        // through finish(), then prints it.
        s.doc->OnNewDocument();
        if (!s.doc->OnSaveDocument(s.doc->Path())) s.fail("cannot write the working playbill");
        printJson(documentJson(*s.doc));
    }));

    auto* add = cmd->add_subcommand("add", "add a program, window or play item");
    add->add_option("LEVEL", o.level, "program | window | item")
        ->required()
        ->check(CLI::IsMember({"program", "window", "item"}));
    add->add_option("--ref", o.index, "the element to add to (index from show)")->required();
    add->callback(run([](Session& s) {
        // RunCommand works on the selection, so the reference element is selected first. The level
        // word then picks which add command runs.
        s.select(o.index);
        const EditCommand c = o.level == "program"  ? EditCommand::AddProgram
                              : o.level == "window" ? EditCommand::AddWindow
                                                    : EditCommand::AddItem;
        if (!s.doc->RunCommand(c)) s.fail("cannot add here");
        s.finish();
    }));

    auto* del = cmd->add_subcommand("delete", "delete an element with everything under it");
    del->add_option("INDEX", o.index, "the element")->required();
    del->callback(run([](Session& s) {
        s.select(o.index);
        if (!s.doc->RunCommand(EditCommand::Delete)) s.fail("cannot delete");
        s.finish();
    }));

    auto* move = cmd->add_subcommand("move", "move an element before or after its sibling");
    move->add_option("INDEX", o.index, "the element")->required();
    move->add_option("DIRECTION", o.direction, "up | down")
        ->required()
        ->check(CLI::IsMember({"up", "down"}));
    move->callback(run([](Session& s) {
        s.select(o.index);
        if (!s.doc->RunCommand(o.direction == "up" ? EditCommand::MoveUp : EditCommand::MoveDown))
            s.fail("cannot move");
        s.finish();
    }));

    auto* windows = cmd->add_subcommand("windows", "give a program a number of windows");
    windows->add_option("COUNT", o.count, "1 to 10")->required()->check(CLI::Range(1, 10));
    windows->add_option("--program", o.program, "the program's index")->required();
    windows->callback(run([](Session& s) {
        // SetWindowCount takes no index, so it relies on requireLevel having just selected the
        // program.
        s.requireLevel(o.program, LEVEL_PROGRAM, "program");
        if (!s.doc->SetWindowCount(o.count, nullptr)) s.fail("cannot set the window count");
        s.finish();
    }));

    auto* copy = cmd->add_subcommand("copy-program", "copy a program's windows (and data)");
    copy->add_option("SOURCE", o.source, "the source program's index")->required();
    copy->add_option("--to", o.target, "the program to copy into (index)")->required();
    copy->add_flag("--with-data", o.withData, "copy the windows' play items as well");
    copy->callback(run([](Session& s) {
        // The source is checked without selecting it, because the selection must end on the
        // target. Its list index is turned into a program ordinal for CopyProgramFrom, which
        // copies into the target selected by requireLevel.
        const tagPrgItem* src = s.doc->ElementAt(o.source);
        if (!src || src->level != LEVEL_PROGRAM)
            throw Failure{"element " + std::to_string(o.source) + " is not a program"};
        const int ordinal = ProgramOrdinalOf(s.doc->List(), o.source);
        s.requireLevel(o.target, LEVEL_PROGRAM, "program");
        if (!s.doc->CopyProgramFrom(ordinal, o.withData)) s.fail("cannot copy");
        s.finish();
    }));

    auto* load = cmd->add_subcommand("load-program", "replace a program by a program file");
    load->add_option("FILE", o.file, "the program file (.lp1)")->required();
    load->add_option("--program", o.program, "the program to replace (index)")->required();
    load->callback(run([](Session& s) {
        s.requireLevel(o.program, LEVEL_PROGRAM, "program");
        if (!s.doc->LoadProgramFile(o.file)) s.fail("Failed");
        s.finish();
    }));

    auto* assign = cmd->add_subcommand("assign", "give a play item a media file");
    assign->add_option("INDEX", o.index, "the play item")->required();
    assign->add_option("PATH", o.file, "the media file")->required();
    assign->callback(run([](Session& s) {
        // assign is the image kind with a file attached, the one case the kind subcommand refuses.
        s.requireLevel(o.index, LEVEL_ACTOR, "play item");
        if (!s.doc->ChangeItemKind(ACT_IMAGE, o.file)) s.fail("cannot assign the file");
        s.finish();
    }));

    auto* kind = cmd->add_subcommand("kind", "change a play item's kind");
    kind->add_option("INDEX", o.index, "the play item")->required();
    kind->add_option("KIND", o.kind, "5 clock, 6 text mode, 8 image mode, 9 temperature")
        ->required();
    kind->callback(run([](Session& s) {
        // Only the four kinds in the list are accepted. Anything else, including the image kind
        // that needs a file, fails as a usage error before any element is selected.
        if (o.kind == ACT_IMAGE) throw Failure{"kind 1 takes a file: use assign INDEX PATH", 2};
        ActType k = ACT_UNDEFINED;
        for (ActType allowed : {ACT_CLOCK, ACT_TEXT, ACT_RICHTEXT, ACT_TEMPERATURE})
            if (o.kind == allowed) k = allowed;
        if (k == ACT_UNDEFINED) throw Failure{"KIND: 5, 6, 8 or 9", 2};
        s.requireLevel(o.index, LEVEL_ACTOR, "play item");
        if (!s.doc->ChangeItemKind(k)) s.fail("cannot change the kind");
        s.finish();
    }));

    auto* exp = cmd->add_subcommand("export", "export the playbill (.lpl) with its schedule");
    exp->add_option("FILE", o.file, "the file to write")->required();
    exp->callback(run([](Session& s) {
        if (!s.doc->ExportPlaybill(o.file)) s.fail("cannot export");
        s.finish();
    }));

    auto* imp = cmd->add_subcommand("import", "import a playbill into this and other screens");
    imp->add_option("FILE", o.file, "the playbill file (.lpl)")->required();
    imp->add_option("--screens", o.screens, "screen IDs, e.g. 1,3,4");
    // Without --screens the playbill goes into the current screen only. With it, ImportToScreens
    // handles the listed screens, and the current screen is imported into only when currentChosen
    // is set.
    imp->callback(run([](Session& s) {
        bool intoCurrent = true;
        if (!o.screens.empty()) {
            const auto r =
                s.doc->ImportToScreens(o.file, parseScreenList(s.doc->Screens(), o.screens));
            if (!r.accepted) s.fail("cannot import");
            intoCurrent = r.currentChosen;
        }
        if (intoCurrent && !s.doc->ImportPlaybill(o.file)) s.fail("cannot import");
        s.finish();
    }));
}

const Registrar registrar("doc", setup);

} // namespace

} // namespace lumivo::cli
