/*
 * Holds the built-in English text of each text id, with lookups over it. The table is built once,
 * sorted by id, and each lookup binary-searches it. builtinText answers a view into a string
 * literal, builtinCText the same as a C string, and builtinTexts the whole sorted table, from
 * which the English language file is written. FillPlaceholders is the printf-like step that puts
 * string values into a pattern, built-in or translated.
 */
#include "base/texts.h"

#include <algorithm>

namespace lumivo {

namespace {
// Some texts carry the misspellings users have always seen; translations key on them.
// Built on first use: constants of other libraries name these texts during their own start-up.
const std::vector<std::pair<int, std::string_view>>& english() {
    // A function-local static set up by a lambda: the build runs once, on first call, and the
    // language makes concurrent first calls wait for it.
    static const std::vector<std::pair<int, std::string_view>> table = [] {
        // Entries may be listed in any order; the sort below is what makes the binary search work.
        std::vector<std::pair<int, std::string_view>> t = {
            {text::kPrompt, "Prompt"},
            {text::kWarning, "Warning"},
            {text::kError, "Error"},
            {text::kConfirm, "Confirm"},
            {text::kInformation, "Information"},
            {text::kSocketsInitFailed, "Failed to initialize the network sockets."},
            {text::kRichEditInitFailed, "Fail to initialize RichEdit control"},
            {text::kLanguageVersion, kLanguageVersionText},
            {text::kLanguageLoadFailed, "Fail to load language resource!"},
            {text::kLanguageVersionMismatch,
             "Language resource version mismatch, can't switch language."},
            {text::kLanguageAuto, "Auto"},
            {text::kLanguageEnglish, "English"},
            {text::kAlignFreedom, "Freedom"},
            {text::kAlignTop, "Align top"},
            {text::kAlignRight, "Align right"},
            {text::kAlignBottom, "Align bottom"},
            {text::kAlignLeft, "Align left"},
            {text::kZoom100, "100%"},
            {text::kZoom200, "200%"},
            {text::kZoom300, "300%"},
            {text::kZoom400, "400%"},
            {text::kPasswordIncorrect, "Password incorrect"},
            {text::kEnterPassword, "Enter password"},
            {text::kPasswordField, "Password"},
            {text::kInputModifyPassword, "Input/Modify password"},
            {text::kOldPassword, "Old password"},
            {text::kNewPassword, "New password"},
            {text::kConfirmNew, "Confirm new"},
            {text::kNewPasswordsDiffer, "Diffenent new passwords, please reenter."},
            {text::kOldPasswordIncorrect, "The old password incorrect, please reenter."},
            {text::kCmdChangePassword, "Change password"},
            {text::kCmdSetAdvancePassword, "Set advance password"},
            {text::kCmdStartupPassword, "Startup password"},
            {text::kStatusChangePassword, "Change the adninistrator password"},
            {text::kStatusSetAdvancePassword, "Change Panelkit advance password"},
            {text::kStatusStartupPassword, "Set the software startup password"},
            {text::kSuccessful, "Successful"},
            {text::kFailed, "Failed"},
            {text::kScreenTooLarge, "The screen size (Width x Height) is too large"},
            {text::kScreenIdDuplicate, "Kestrel screen ID duplicate, can't save."},
            {text::kTitleDuplicateId, "Duplicate ID"},
            {text::kGprsWithoutDtuId, "There is GPRS setting without DTU ID, can't save."},
            {text::kScreensAtMost, "You can define maxinum %d LED screens."},
            {text::kScreenListTitle, "LED screen"},
            {text::kColModel, "Model"},
            {text::kColName, "Name"},
            {text::kColId, "ID"},
            {text::kColColor, "Color"},
            {text::kColGray, "Gray"},
            {text::kColWidth, "Width"},
            {text::kColHeight, "Height"},
            {text::kColCommType, "COMM Type"},
            {text::kColCommParam, "COMM Parameter"},
            {text::kBtnNew, "&New"},
            {text::kBtnEdit, "&Edit"},
            {text::kBtnDelete, "&Delete"},
            {text::kBtnMoveUp, "Move &up"},
            {text::kBtnMoveDown, "Move do&wn"},
            {text::kBtnFindScreen, "&Find screen..."},
            {text::kBtnImport, "&Import..."},
            {text::kBtnExport, "Ex&port..."},
            {text::kScreensFilter, "Screen definition files|*.screens||"},
            {text::kScreenEditorTitle, "Screen editor"},
            {text::kNewScreenSuffix, "New screen"},
            {text::kFieldModel, "&Model"},
            {text::kFieldId, "I&D"},
            {text::kFieldName, "&Name"},
            {text::kFieldWidth, "&Width"},
            {text::kFieldHeight, "&Height"},
            {text::kFieldColor, "&Color"},
            {text::kFieldFont, "&Font"},
            {text::kFieldSpecial, "&Special"},
            {text::kSpecialNone, "None"},
            {text::kSpecialRotate, "Rotate left 90 degrees"},
            {text::kSpecialParts, "Show only part(s) of the screen"},
            {text::kCommunication, "Communication"},
            {text::kCommSerialName, "RS232 (or RS485)"},
            {text::kCommNetworkName, "Network connect to the LED controller directly"},
            {text::kCommRelayNetName, "Network connectting to a server"},
            {text::kCommRelayGprsName, "GPRS (device on board)"},
            {text::kCommGprsDtuName, "GPRS (external DTU device)"},
            {text::kFieldCommType, "&Type"},
            {text::kFieldPort, "&Port"},
            {text::kFieldBaud, "&Baud rate"},
            {text::kFieldDeviceId, "De&vice ID"},
            {text::kFieldIpAddress, "&IP Address"},
            {text::kFieldIdCode, "ID C&ode"},
            {text::kFieldDomain, "D&omain"},
            {text::kFieldUser, "&User"},
            {text::kFieldPassword, "P&assword"},
            {text::kByName, "&By name"},
            {text::kPartsTitle, "Setting part(s) of screen"},
            {text::kPartsHidden, "DO NOT show these parts"},
            {text::kPartsScreenSize, " %d x %d "},
            {text::kPartsColNo, "No."},
            {text::kPartsQuick, "&Quick setting"},
            {text::kNone, "None"},
            {text::kTextFilesFilter, "Text file(*.txt)|*.txt||"},
            {text::kRemoveAllScreens, "Remove all exists defined screens?"},
            {text::kNoScreenInFile, "No any LED screen is defined in the file!"},
            {text::kStartWizard, "Screen setting wizard"},
            {text::kStartLoadFile, "Load screen setting from file"},
            {text::kStartManual, "Define screen manualy"},
            {text::kStartDefault, "Define a default screen"},
            {text::kFailLoadingDll, "Fail loading DLL"},
            {text::kFailDllEntry, "Fail getting DLL function entry"},
            {text::kScreenTableNotSaved, "The screen table could not be written:"},
            {text::kOk, "OK"},
            {text::kCancel, "Cancel"},
            {text::kImportGeometryDiffers, "Fail to import for the screen properties recorded in "
                                           "playbill \nis different from current LED screen!"},
            {text::kSaveDocumentFailed, "Failed to save document."},
            {text::kPlaybillDamaged, "The playbill file is damaged: its programs, windows and play "
                                     "items are not in order."},
            {text::kEndBeforeBegin, "The end date less than the begin date"},
            {text::kEndBeforeToday, "The end date less than today"},
            {text::kNoFontSize, "No any font size is valid, continue?"},
            {text::kNoAsciiFontSize, "No any ASCII font size is valid, continue?"},
            {text::kNoExtendFontSize, "No any extend font size is valid, continue?"},
            {text::kFxtFormatIncorrect, "File format incorrect, can't read text."},
            {text::kFxtCreateFailed, "Create file error, can' save text."},
            {text::kCantCreateWorkingFolder, "Can't create working folder"},
            {text::kNoProgramToPlay, "Sometimes there is not any program to be played."},
            {text::kFailedToOpenCom, "Failed to open COM%d"},
            {text::kFailedToConnect, "Failed to connect %s : %d"},
            {text::kDtuOffline, "DTU offline"},
            {text::kFailedToCommunicate, "Failed to communicate with controller"},
            {text::kFailedToRestart, "Failed to restart!"},
            {text::kFirmwareStorageError, "Firmware storage error, can't send data!"},
            {text::kCantSendFile, "Can't send the file!"},
            {text::kFlashTooSmall, "Screen controler flash size is not enough for program data!"},
            {text::kClearPlaybill, "Current playbill will be cleared, continue?"},
            {text::kScreenTableDamaged,
             "The screen table %s cannot be read.\nA copy of it was kept as %s."},
            {text::kWorkingPlaybillKept,
             "The working playbill %s cannot be read.\nA copy of it was kept as %s and a new "
             "playbill was started."},
            {text::kDataFolderReadOnly,
             "The data folder %s cannot be written: changes will not be saved."},
            {text::kNotAvailableYet, "Not available yet"},
            {text::kPreviewTitle, "Preview (zoom:%d%%)"},
            {text::kPreviewTip, "Right click to zoom it"},
            {text::kScheduleEditorTitle, "Edit playing schedule"},
            {text::kColGrade, "Grade"},
            {text::kColWeek, "Week"},
            {text::kColDate, "Date"},
            {text::kColTime, "Time"},
            {text::kColProgram, "Program"},
            {text::kPlayAllUndefined, "&Play all programs during undefined times"},
            {text::kBtnAdd, "&Add"},
            {text::kScheduleItemTitle, "Playing schedule item"},
            {text::kItemGrade, "Item grade"},
            {text::kRelationDW, "Relation of D && W"},
            {text::kRelationAnd, "AND"},
            {text::kRelationOr, "OR"},
            {text::kWeekDays, "Week days"},
            {text::kSunday, "Sunday"},
            {text::kMonday, "Monday"},
            {text::kTuesday, "Tuesday"},
            {text::kWednesday, "Wednesday"},
            {text::kThursday, "Thursday"},
            {text::kFriday, "Friday"},
            {text::kSaturday, "Saturday"},
            {text::kFrom, "From"},
            {text::kTo, "To"},
            {text::kSelectPrograms, "Select program(s) to be play"},
            {text::kSelectAllPrograms, "Select All"},
            {text::kUnselectAllPrograms, "Unselect All"},
            {text::kFontSettingTitle, "Font setting"},
            {text::kCharacterSet, "Character set"},
            {text::kAsciiSizes, "Available ASCII font size"},
            {text::kExtendSizes, "Available extend font size"},
            {text::kAutoDetect, "Auto detect"},
            {text::kExportPlaybillTitle, "Export playbill"},
            {text::kImportPlaybillTitle, "Import playbill"},
            {text::kPlaybillFilter, "Lumivo 6.2 playbill (*.lpl)|*.lpl||"},
            {text::kToMultipleScreens, "To multiple screens"},
            {text::kImportToScreensTitle, "Import to multiple screens"},
            {text::kImportLabel, "Import"},
            {text::kFileInformation, "File information"},
            {text::kCurrentScreen, "Current screen"},
            {text::kToScreens, "To screen(s):"},
            {text::kSelectAllRows, "Select all"},
            {text::kUnselectAllRows, "Unselect all"},
            {text::kBrowse, "&Browse..."},
            {text::kFileField, "&File"},
            {text::kNewProgramTitle, "New program"},
            {text::kDefineNewProgramWindows, "Define play window of new program"},
            {text::kCopyWindowFromProgram, "Copy window from program"},
            {text::kNewWindow, "New window"},
            {text::kWindowList, "Window list"},
            {text::kCreate, "Create"},
            {text::kWindowsSuffix, "Window(s)"},
            {text::kCopyFromProgramTitle, "Copy from program"},
            {text::kCopyFrom, "Copy from"},
            {text::kCopyLayoutOnly, "Copy windows layout only"},
            {text::kCopyLayoutAndData, "Copy layout and data"},
            {text::kProgramFileFilter, "Lumivo 6.2 program file(*.lp1)|*.lp1||"},
            {text::kCopyFromScreenTitle, "Copy program from screen"},
            {text::kFromScreen, "&Screen"},
            {text::kFromProgram, "&Program"},
            {text::kFailOpenPortSend, "Fail to open port COM%d, can't send data!"},
            {text::kGprsFailure, "%s. [GPRS] %s"},
            {text::kFailConnectScreen, "Fail to connect LED screen."},
            {text::kTransmissionCompleted, "Transmission completed."},
            {text::kSendReport, "%d screens sent to, %d successful, %d failed"},
            {text::kCantMakeTarget, "Can't make target data, send data failed!"},
            {text::kMakingData, "Making data ..."},
            {text::kNotSameKind, "Not a screen of the same type, size and color as the source."},
        };
        // Pairs sort by id first, so the table is ordered for lower_bound in builtinText.
        std::sort(t.begin(), t.end());
        return t;
    }();
    return table;
}
} // namespace

std::string_view builtinText(int id) {
    const auto& t = english();
    // lower_bound lands on the first entry whose id is not below id; it answers only when the ids
    // are equal, so an id between two entries or past the last gives an empty view.
    auto it =
        std::lower_bound(t.begin(), t.end(), id, [](const auto& e, int v) { return e.first < v; });
    return it != t.end() && it->first == id ? it->second : std::string_view();
}

// For C interfaces: the answer is never null, and an unknown id gives an empty C string.
const char* builtinCText(int id) {
    // Every entry of the table is a string literal, so its view ends in a NUL.
    std::string_view t = builtinText(id);
    // A default-constructed string_view has a null data(), hence the literal for the empty case.
    return t.empty() ? "" : t.data();
}

// Sorted by id, and the same vector on every call.
const std::vector<std::pair<int, std::string_view>>& builtinTexts() {
    return english();
}

// Walks the pattern once: "%%" writes one percent sign, "%d" and "%s" each take the next value in
// order whatever it holds, and everything else is copied. Example: "Preview (zoom:%d%%)" with
// {"200"} gives "Preview (zoom:200%)".
std::string FillPlaceholders(std::string_view pattern,
                             std::initializer_list<std::string_view> values) {
    std::string out;
    out.reserve(pattern.size());
    auto next = values.begin();
    for (std::size_t i = 0; i < pattern.size(); ++i) {
        // A percent sign in the last position has nothing to pair with and is copied.
        if (pattern[i] != '%' || i + 1 == pattern.size()) {
            out.push_back(pattern[i]);
            continue;
        }
        const char c = pattern[i + 1];
        if (c == '%') {
            out.push_back('%');
            ++i;
        } else if ((c == 'd' || c == 's') && next != values.end()) {
            out += *next++;
            ++i;
        } else {
            // A placeholder with no value left, or an unknown letter, keeps its percent sign, and
            // the next pass copies the letter: "%d of %d" with {"3"} gives "3 of %d".
            out.push_back('%');
        }
    }
    // Values beyond the last placeholder are ignored.
    return out;
}

} // namespace lumivo
