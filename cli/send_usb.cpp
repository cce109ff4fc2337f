/*
 * Loads the screen table if it exists, finds the screen and requires TYPE 6 or 7. It then prepares
 * fonts, GUI, renderers and media tools, and runs the maker. Next it collects the screen's files
 * from the maker's disk folder and exports them with their script to the drive. The JSON report is
 * printed before a result of 0 or less is turned into a Failure.
 */
#include "cli/send_usb.h"

#include "app/folders.h"
#include "base/texts.h"
#include "controller/files/program_list.h"
#include "controller/fonts/font_files.h"
#include "controller/fonts/font_library.h"
#include "controller/make/media_layers.h"
#include "controller/make/screen_data_maker.h"
#include "controller/send/send_job.h"
#include "controller/send/usb_export.h"
#include "render/gui_session.h"
#include "render/renderers.h"
#include "screens/screen_data.h"
#include "screens/screen_info.h"

#include <filesystem>

namespace lumivo::cli {

namespace fs = std::filesystem;

void runUsbExport(const Context& ctx, int screenId, const std::string& driveRoot, bool hint) {
    const Folders folders = foldersOf(ctx);
    CScreenData table;
    std::error_code ec;
    // Without a table file the table stays empty, so indexOfScreenId reports that the screen is
    // missing.
    if (fs::exists(folders.screenTable(), ec)) table.Load(folders.screenTable().string(), false);
    const int index = indexOfScreenId(table, screenId, "--screens");
    const tagScreenInfo& screen = table.Screen(index);
    if (screen.TYPE != 6 && screen.TYPE != 7)
        throw Failure{"screen " + std::to_string(screen.NUMBER) +
                      ": only controllers of TYPE 6 and 7 take data"};

    // These set-up calls come before MakeScreenData, which draws the screen's content.
    SetFontFolder(folders.appFolder());
    ensureGuiApplication();
    registerBuiltInRenderers();
    make::registerMediaTools();
    make::MakeOptions options = make::MakeOptionsFromSettings(folders.dataFolder());
    options.screenIndex = index;
    // The font library is selected only around the make and released before the export.
    SelectFontLibrary(screen);
    make::MakeReport made;
    const int makeResult = make::MakeScreenData(screen, table.Comm(index), options, &made);
    ReleaseFontLibrary();
    const fs::path disk =
        make::SetUpMaker(screen, table.Comm(index), folders.dataFolder()).diskFolder;
    const auto files = ctl::CollectScreenFiles(disk, screen.NUMBER);
    // An empty file list fails, with the maker's error appended when there is one.
    if (files.empty()) {
        std::string why = LocalText(text::kCantMakeTarget);
        if (!made.error.empty()) why += " (" + made.error + ")";
        throw Failure{why};
    }

    send::UsbExportOutcome out;
    const int result = send::ExportToUsbDisk(driveRoot, files, hint, &out);
    // Printed before the result check, so the script lines and refusals show even when the export
    // failed.
    nlohmann::json j = {{"NUMBER", screen.NUMBER},
                        {"result", result},
                        {"drive", driveRoot},
                        {"script", out.lines},
                        {"removed", out.removed}};
    // Gaps in the made data add a warning only. The export still counts as success when its result
    // is positive.
    if (makeResult == make::kMadeWithGaps) j["warning"] = LocalText(text::kNoProgramToPlay);
    if (!out.refused.empty()) j["refused"] = out.refused;
    if (!out.error.empty()) j["detail"] = out.error;
    printJson(j);
    if (result <= 0)
        throw Failure{LocalText(text::kFailed) + (out.error.empty() ? "" : ": " + out.error)};
}

} // namespace lumivo::cli
