/*
 * Runs the external search tool in wizard mode and, when it defined screens and wrote a table
 * holding at least one screen, copies that file over the data folder's screen table. The user is
 * asked before existing screens are replaced. The search command simply runs the same tool in
 * search mode.
 */
#include "base/data_paths.h"
#include "base/file_access.h"
#include "base/texts.h"
#include "ui/dialogs/dialog_support.h"
#include "ui/dialogs/dialogs.h"

#include <system_error>

namespace lumivo::ui {

bool runScreenWizardCommand(QWidget* parent, const ScreenWizardContext& ctx) {
    if (!ctx.services.searchTool) return false;
    const DataPaths data{ctx.dataFolder};
    std::error_code ec;
    // Removes any earlier wizard output first, so an old file can't be taken for this run's
    // result. Errors go into ec instead of throwing.
    std::filesystem::remove(data.wizardOutput(), ec);
    const int defined =
        ctx.services.searchTool->run(parent, ScreenSearchTool::Mode::Wizard, ctx.dataFolder);

    bool replaced = false;
    // Only a file that holds screens replaces the table: a damaged one loses nothing.
    CScreenData proposed;
    if (defined > 0 && std::filesystem::exists(data.wizardOutput(), ec)) {
        proposed.Load(data.wizardOutput().string(), false);
        // The confirmation is asked only when the caller reports existing screens; a screen count
        // of 0 replaces without asking.
        const bool ask = ctx.screenCount > 0;
        if (proposed.Count() > 0 &&
            (!ask || ShowMessage(parent, Text(text::kRemoveAllScreens), Text(text::kConfirm),
                                 MessageIcon::Question,
                                 QMessageBox::Yes | QMessageBox::No) == QMessageBox::Yes)) {
            std::string bytes;
            // The tool's file is copied byte for byte instead of saving `proposed`; the read is
            // capped at 64u << 20, i.e. 67108864 bytes.
            Status st = readWholeFile(data.wizardOutput(), 64u << 20, bytes);
            if (st) st = writeFileAtomically(data.screenTable(), bytes);
            if (st)
                replaced = true;
            else
                ShowMessage(parent,
                            Text(text::kScreenTableNotSaved) + QStringLiteral("\n") +
                                FromBytes(data.screenTable().string()) + QStringLiteral("\n\n") +
                                FromBytes(st.error),
                            Text(text::kError), MessageIcon::Error);
        }
    }
    // The wizard output is removed whether or not the table was replaced.
    std::filesystem::remove(data.wizardOutput(), ec);
    return replaced;
}

void runScreenSearch(QWidget* parent, ScreenSearchTool& tool,
                     const std::filesystem::path& dataFolder) {
    tool.run(parent, ScreenSearchTool::Mode::Search, dataFolder);
}

} // namespace lumivo::ui
