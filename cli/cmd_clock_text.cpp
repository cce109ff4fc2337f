// lumivo-cli clock-text: the text lines a clock, sensor, time-counter or work-counter item
// draws at a given instant, in the screen's character set, before any drawing.
#include "cli/cli.h"
#include "cli/now_option.h"
#include "playbill/playbill_file.h"
#include "render/clock/clock_text.h"

namespace lumivo::cli {

namespace {

struct ClockTextArgs {
    std::string playbill, now;
    int element = -1;
    int fontlib = -1;
};

void runClockText(const ClockTextArgs& a) {
    applyNowOption(a.now);
    tagScreenInfo screen;
    PlayList list;
    std::string error;
    PlaybillReadInfo info;
    if (LoadListFromFile(a.playbill, list, nullptr, &info, &error) < 0) throw Failure{error};
    int charset = a.fontlib;
    // The reading gave the screen section; only a cut-off one needs the file's start again.
    if (charset < 0 && info.hasScreen) charset = info.screen.FONTLIB;
    if (charset < 0) charset = PeekScreen(a.playbill, screen) ? screen.FONTLIB : 0;
    if (static_cast<size_t>(a.element) >= list.size())
        throw Failure{"no element " + std::to_string(a.element) + " (the playbill has " +
                      std::to_string(list.size()) + ")"};
    std::vector<std::string> lines;
    if (!timeItemLines(list[static_cast<size_t>(a.element)], charset, wallClockNow(), lines))
        throw Failure{"element " + std::to_string(a.element) +
                      " is not a clock, sensor, time counter or work counter"};
    nlohmann::json out = nlohmann::json::array();
    for (const std::string& line : lines)
        out.push_back(bytesToJson(line));
    printJson({{"lines", std::move(out)}});
}

void setup(CLI::App& root, Context&) {
    static ClockTextArgs a;
    CLI::App* cmd = root.add_subcommand(
        "clock-text", "the text lines of a clock, sensor or counter item at an instant");
    cmd->add_option("--playbill", a.playbill, "playbill file")->required();
    cmd->add_option("--element", a.element, "element index (as playbill dump lists it)")
        ->required()
        ->check(CLI::NonNegativeNumber);
    cmd->add_option("--now", a.now, kNowOptionHelp)->required();
    cmd->add_option("--fontlib", a.fontlib,
                    "character set 0-5 (default: the FONTLIB of the playbill's screen)")
        ->check(CLI::Range(0, 5));
    cmd->callback([] { runClockText(a); });
}

const Registrar registrar("clock-text", setup);

} // namespace

} // namespace lumivo::cli
