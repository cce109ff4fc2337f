/*
 * Entry points for the document's commands. Each checks the current screen or the selected element
 * first, runs its dialog modally and returns true only when the document or its files changed.
 * Refusals the document reports itself go through its own message sink; this code shows only the
 * failures it finds itself. The font-setting command edits a copy of the screen table, saves it,
 * and only then applies it to the document.
 */
#include "ui/docdialogs/docdialogs.h"

#include "base/texts.h"
#include "playbill/document/edit_rules.h"
#include "playbill/playbill_file.h"
#include "ui/dialogs/font_setting_dialog.h"
#include "ui/docdialogs/playbill_dialogs.h"
#include "ui/docdialogs/schedule_dialogs.h"

namespace lumivo::ui {

// Converts the core's byte strings with FromBytes and shows them over the stored parent, which may
// be null.
void MessageBoxSink::showMessage(std::string_view text, std::string_view title, MessageIcon icon) {
    ShowMessage(parent_, FromBytes(text), FromBytes(title), icon);
}

// Returns 0 when cancelled, otherwise the dialog's choice; `path` is set only on acceptance.
int runImportPlaybillChooser(QWidget* parent, const CPrgListDoc& doc, const DocDialogServices& s,
                             std::string& path) {
    ImportPlaybillDialog dialog(doc, s.chooseFile, parent);
    if (dialog.exec() != QDialog::Accepted) return 0;
    path = dialog.path();
    return dialog.choice();
}

std::optional<bool> runImportToScreens(QWidget* parent, CPrgListDoc& doc, const std::string& path) {
    ImportToScreensDialog dialog(doc, path, parent);
    if (dialog.exec() != QDialog::Accepted) return std::nullopt;
    return dialog.result().currentChosen;
}

bool runImportPlaybillCommand(QWidget* parent, CPrgListDoc& doc, const DocDialogServices& s) {
    if (!doc.CurrentScreen()) return false;
    std::string path;
    const int choice = runImportPlaybillChooser(parent, doc, s, path);
    if (choice == 0) return false;
    // For choice 2 the import goes on only when the several-screens dialog is accepted with the
    // current screen chosen; accepted without it, the command returns false.
    if (choice == 2) {
        const std::optional<bool> current = runImportToScreens(parent, doc, path);
        if (!current || !*current) return false;
    }
    // Refusals (another screen's file, a damaged file) are shown by the document.
    return doc.ImportPlaybill(path);
}

bool runExportPlaybillCommand(QWidget* parent, CPrgListDoc& doc, const DocDialogServices& s) {
    if (!doc.CurrentScreen()) return false;
    // A list that could not be read from its working file is not written over that file.
    if (doc.List().empty()) {
        ShowMessage(parent, Text(text::kFailed), Text(text::kError), MessageIcon::Warning);
        return false;
    }
    // The current list is saved to its working file first; a failed save stops the export before
    // any file is chosen.
    if (!doc.OnSaveDocument(doc.WorkingFile(doc.CurrentScreenIndex()))) return false;
    const QString path =
        ChooseDocFile(s.chooseFile, parent, FileMode::Save, Text(text::kExportPlaybillTitle),
                      Text(text::kPlaybillFilter));
    if (path.isEmpty()) return false;
    // On failure the document's last refusal text follows the failure message.
    if (!doc.ExportPlaybill(path.toStdString())) {
        ShowMessage(parent,
                    Text(text::kFailed) + QStringLiteral("\n") + FromBytes(doc.LastRefusal()),
                    Text(text::kError), MessageIcon::Warning);
        return false;
    }
    return true;
}

bool runScheduleCommand(QWidget* parent, CPrgListDoc& doc, const DocDialogServices& s) {
    if (!doc.CurrentScreen() || doc.List().empty()) return false;
    ScheduleDialogServices services{s.today, s.settings};
    // The editor works directly on the document's schedule, with one label per program of the
    // list.
    ScheduleEditorDialog dialog(doc.Schedule(), ProgramLabels(doc.List()), services, parent);
    if (dialog.exec() != QDialog::Accepted) return false;
    // The schedule goes beside the working file now, so that it does not wait for the next
    // save of the playbill; a failure leaves it in memory for that save.
    if (!doc.Path().empty()) {
        std::string error;
        // A nonzero result is a failure; the command still returns true, because the accepted
        // dialog already changed the schedule in memory.
        if (doc.Schedule().SaveSchedule(SchedulePath(doc.Path()), &error) != 0)
            ShowMessage(parent, Text(text::kFailed) + QStringLiteral("\n") + FromBytes(error),
                        Text(text::kError), MessageIcon::Warning);
    }
    return true;
}

bool runNewProgramCommand(QWidget* parent, CPrgListDoc& doc) {
    // Adding a program needs a selected program, the document's permission to add one and editing
    // not locked.
    const tagPrgItem* e = doc.ElementAt(doc.Selection());
    if (!e || e->level != LEVEL_PROGRAM || !doc.Commands().canAddProgram || doc.EditingLocked())
        return false;
    NewProgramDialog dialog(doc, parent);
    return dialog.exec() == QDialog::Accepted;
}

bool runCopyFromProgramCommand(QWidget* parent, CPrgListDoc& doc, IniStore* settings) {
    const tagPrgItem* e = doc.ElementAt(doc.Selection());
    if (!e || e->level != LEVEL_PROGRAM || doc.EditingLocked()) return false;
    CopyFromProgramDialog dialog(doc, settings, parent);
    return dialog.exec() == QDialog::Accepted;
}

bool runCopyFromScreenCommand(QWidget* parent, CPrgListDoc& doc) {
    const tagPrgItem* e = doc.ElementAt(doc.Selection());
    if (!e || doc.EditingLocked()) return false;
    // Copying from another screen works on a program, area or actor; any other level is refused.
    if (e->level != LEVEL_PROGRAM && e->level != LEVEL_AREA && e->level != LEVEL_ACTOR)
        return false;
    CopyFromScreenDialog dialog(doc, parent);
    return dialog.exec() == QDialog::Accepted;
}

bool runWindowLayoutCommand(QWidget* parent, CPrgListDoc& doc) {
    const tagPrgItem* e = doc.ElementAt(doc.Selection());
    if (!e || e->level != LEVEL_PROGRAM || doc.EditingLocked()) return false;
    WindowLayoutDialog dialog(doc, parent);
    return dialog.exec() == QDialog::Accepted;
}

bool runSaveProgramFileCommand(QWidget* parent, CPrgListDoc& doc, const DocDialogServices& s) {
    const tagPrgItem* e = doc.ElementAt(doc.Selection());
    // Saving a program file needs only a selected program; locked editing does not stop it.
    if (!e || e->level != LEVEL_PROGRAM) return false;
    const QString path =
        ChooseDocFile(s.chooseFile, parent, FileMode::Save, {}, Text(text::kProgramFileFilter));
    if (path.isEmpty()) return false;
    // "Failed" is shown by the document.
    return doc.SaveProgramFile(path.toStdString());
}

bool runLoadProgramFileCommand(QWidget* parent, CPrgListDoc& doc, const DocDialogServices& s) {
    const tagPrgItem* e = doc.ElementAt(doc.Selection());
    if (!e || e->level != LEVEL_PROGRAM || doc.EditingLocked()) return false;
    const QString path =
        ChooseDocFile(s.chooseFile, parent, FileMode::Open, {}, Text(text::kProgramFileFilter));
    if (path.isEmpty()) return false;
    return doc.LoadProgramFile(path.toStdString());
}

// Returns the edited values, or nullopt when cancelled; `reader` may be null.
std::optional<FontSettingValues> runFontSetting(QWidget* parent, const FontSettingValues& values,
                                                const DocDialogServices& s,
                                                FontInfoReader* reader) {
    FontSettingDialog dialog(values, s.fontFolder, s.extendedAsciiName, reader, parent);
    if (dialog.exec() != QDialog::Accepted) return std::nullopt;
    return dialog.values();
}

bool runFontSettingCommand(QWidget* parent, CPrgListDoc& doc, const DocDialogServices& s) {
    const tagScreenInfo* screen = doc.CurrentScreen();
    if (!screen) return false;
    const int index = doc.CurrentScreenIndex();
    std::unique_ptr<FontInfoReader> reader;
    // The reader is made only when the service is given; otherwise reader.get() passes null to the
    // dialog.
    if (s.fontInfoReader) reader = s.fontInfoReader(*screen, *doc.CurrentComm());
    const auto values = runFontSetting(
        parent, {screen->FONTLIB, screen->ASCSIZEM, screen->EXTSIZEM}, s, reader.get());
    if (!values) return false;
    // Every screen is copied, and only the current screen's three font fields change; the casts
    // keep the low 16 bits of each value.
    CScreenConfig table;
    table.CopyFrom(doc.Screens(), true);
    tagScreenInfo& edited = table.Screen(index);
    edited.FONTLIB = static_cast<std::uint16_t>(values->fontlib);
    edited.ASCSIZEM = static_cast<std::uint16_t>(values->ascSizeMask);
    edited.EXTSIZEM = static_cast<std::uint16_t>(values->extSizeMask);
    // The screen file is written first, so that a failure leaves document and file as they were.
    std::string error;
    if (!table.Save(doc.Screens().Path(), &error)) {
        ShowMessage(parent,
                    Text(text::kScreenTableNotSaved) + QStringLiteral("\n") + FromBytes(error),
                    Text(text::kError), MessageIcon::Warning);
        return false;
    }
    // The document takes the saved table and switches to the screen index that ApplyScreenTable
    // returns.
    doc.SwitchScreen(doc.ApplyScreenTable(table));
    return true;
}

} // namespace lumivo::ui
