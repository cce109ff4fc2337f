#pragma once
// Entry points of the document dialogs, for the main window's commands and the property pages.
// Each works on the document it is given (through its rules and operations) and returns whether
// something changed; the document's own notifications (DocumentObserver) tell the views.
//
//   Command                               Call / what the caller does afterwards
//   "&File" > "&Import..."                runImportPlaybillCommand(parent, doc, services); on
//   (a screen exists)                     true the current list was replaced: the tree is
//                                         rebuilt (DocumentReplaced already came), refresh the
//                                         preview. Other screens' working files may have been
//                                         written either way; nothing else to do for them.
//   "&File" > "&Export..."                runExportPlaybillCommand(parent, doc, services)
//   (a screen exists)                     nothing afterwards (the working file was saved).
//   "&Edit" > "Playing &schedule"         runScheduleCommand(parent, doc, services); on true
//   (a screen exists, list not empty)     the ".rsh" beside the working file was rewritten;
//                                         the send job makes "%04x.rsf" from doc.Schedule().
//   "Add &items ..." with a program       runNewProgramCommand(parent, doc); on true the new
//   selected                              program is selected; refresh the preview. (With a
//                                         window or item selected the command is
//                                         doc.AddMediaItems(paths) after a file chooser.)
//   program page "Copy from ..."          runCopyFromProgramCommand(parent, doc, settings); on
//   (a program selected)                  true the selected program changed (with data: the
//                                         copy is selected).
//   program page "Copy from screen..."    runCopyFromScreenCommand(parent, doc); on true the
//   (a program, window or item selected)  selected element was replaced by the copy (selected).
//   program page "Layout"                 runWindowLayoutCommand(parent, doc); on true the
//   (a program selected)                  program has the chosen windows (tree changed).
//   program page: window count n          doc.SetWindowCount(n, nullptr) (no dialog).
//   program page "Save" / "Load" file     runSaveProgramFileCommand / runLoadProgramFileCommand
//   (a program selected)                  (parent, doc, services); load: true = replaced.
//   "Font setting" of the current         runFontSettingCommand(parent, doc, services); on true
//   screen                                the screen table was saved with the new FONTLIB,
//                                         ASCSIZEM, EXTSIZEM and the screen reopened (font
//                                         library selected): refresh the status bar and preview.
//   font setting of given values          runFontSetting(parent, values, services, reader):
//                                         the edited values, nullopt when cancelled. (The
//                                         screen editor opens the same ui::FontSettingDialog.)
//
// The document must have been made with DocumentServices::messages set (MessageBoxSink below
// will do): its refusals ("Fail to import for the screen properties ...", "Failed to save
// document.", "Failed") are shown through it.
#include "controller/fonts/font_setting.h"
#include "controller/schedule/play_schedule.h"
#include "ui/docdialogs/doc_file_chooser.h"

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

class QWidget;

namespace lumivo {
class CPrgListDoc;
class IniStore;
struct tagScreenInfo;
struct tagCommInfo;
} // namespace lumivo

namespace lumivo::ui {

// Shows the core's messages in message boxes over `parent`.
class MessageBoxSink final : public MessageSink {
public:
    explicit MessageBoxSink(QWidget* parent = nullptr) : parent_(parent) {}
    void setParent(QWidget* parent) { parent_ = parent; }
    void showMessage(std::string_view text, std::string_view title, MessageIcon icon) override;

private:
    QWidget* parent_;
};

struct DocDialogServices {
    IniStore* settings = nullptr;        // "Runsch Blank", "Program Clone Type"
    std::function<ScheduleDate()> today; // the system's local date when empty
    DocFileChooser chooseFile;           // the standard file dialog when empty
    std::filesystem::path fontFolder;    // the font files the font setting checks
    std::string extendedAsciiName;       // settings value "Extended ASCII Name"
    // "Auto detect" of the font setting: a reader over the screen's route; without it the
    // button is not shown.
    std::function<std::unique_ptr<FontInfoReader>(const tagScreenInfo&, const tagCommInfo&)>
        fontInfoReader;
};

bool runImportPlaybillCommand(QWidget* parent, CPrgListDoc& doc, const DocDialogServices& s);
// The two steps of the import, for callers that need them apart: the chooser (0 cancelled,
// 1 the current screen, 2 also several screens; `path` = the chosen file) and the
// several-screens dialog (nullopt cancelled, else whether the current screen was chosen).
int runImportPlaybillChooser(QWidget* parent, const CPrgListDoc& doc, const DocDialogServices& s,
                             std::string& path);
std::optional<bool> runImportToScreens(QWidget* parent, CPrgListDoc& doc, const std::string& path);

bool runExportPlaybillCommand(QWidget* parent, CPrgListDoc& doc, const DocDialogServices& s);
bool runScheduleCommand(QWidget* parent, CPrgListDoc& doc, const DocDialogServices& s);
bool runNewProgramCommand(QWidget* parent, CPrgListDoc& doc);
bool runCopyFromProgramCommand(QWidget* parent, CPrgListDoc& doc, IniStore* settings);
bool runCopyFromScreenCommand(QWidget* parent, CPrgListDoc& doc);
bool runWindowLayoutCommand(QWidget* parent, CPrgListDoc& doc);
bool runSaveProgramFileCommand(QWidget* parent, CPrgListDoc& doc, const DocDialogServices& s);
bool runLoadProgramFileCommand(QWidget* parent, CPrgListDoc& doc, const DocDialogServices& s);

std::optional<FontSettingValues> runFontSetting(QWidget* parent, const FontSettingValues& values,
                                                const DocDialogServices& s, FontInfoReader* reader);
bool runFontSettingCommand(QWidget* parent, CPrgListDoc& doc, const DocDialogServices& s);

} // namespace lumivo::ui
