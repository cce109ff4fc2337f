#pragma once
// Numbered texts: every message shown to the user is looked up by number, so a language file
// can replace it. The English texts are built in; the build writes them to
// "language/lang1033.txt" as well, as the model for translations.
#include <initializer_list>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace lumivo {

namespace text {
// Message box titles.
inline constexpr int kPrompt = 101;
inline constexpr int kWarning = 102;
inline constexpr int kError = 103;
inline constexpr int kConfirm = 104;
inline constexpr int kInformation = 105;

// Start-up and exit.
inline constexpr int kSocketsInitFailed = 201;
inline constexpr int kRichEditInitFailed = 202;

// Languages. 317 carries the version every language file must match.
inline constexpr int kLanguageVersion = 317;
inline constexpr int kLanguageLoadFailed = 318;
inline constexpr int kLanguageVersionMismatch = 319;
inline constexpr int kLanguageAuto = 320;
inline constexpr int kLanguageEnglish = 321;

// Options whose values the settings file keeps.
inline constexpr int kAlignFreedom = 340;
inline constexpr int kAlignTop = 341;
inline constexpr int kAlignRight = 342;
inline constexpr int kAlignBottom = 343;
inline constexpr int kAlignLeft = 344;
inline constexpr int kZoom100 = 345;
inline constexpr int kZoom200 = 346;
inline constexpr int kZoom300 = 347;
inline constexpr int kZoom400 = 348;

// Results of a command.
inline constexpr int kSuccessful = 370;
inline constexpr int kFailed = 371;

// Passwords.
inline constexpr int kPasswordIncorrect = 401;
inline constexpr int kEnterPassword = 402;
inline constexpr int kPasswordField = 403;
inline constexpr int kInputModifyPassword = 404;
inline constexpr int kOldPassword = 405;
inline constexpr int kNewPassword = 406;
inline constexpr int kConfirmNew = 407;
inline constexpr int kNewPasswordsDiffer = 408;
inline constexpr int kOldPasswordIncorrect = 409;
inline constexpr int kCmdChangePassword = 410;
inline constexpr int kCmdSetAdvancePassword = 411;
inline constexpr int kCmdStartupPassword = 412;
inline constexpr int kStatusChangePassword = 413;
inline constexpr int kStatusSetAdvancePassword = 414;
inline constexpr int kStatusStartupPassword = 415;

// Screens: the screen editor and the screen list.
inline constexpr int kScreenTooLarge = 501;
inline constexpr int kScreenIdDuplicate = 502;
inline constexpr int kTitleDuplicateId = 503;
inline constexpr int kGprsWithoutDtuId = 504;
inline constexpr int kScreensAtMost = 505; // %d: the most screens the table holds

// The playbill document.
inline constexpr int kImportGeometryDiffers = 601;
inline constexpr int kSaveDocumentFailed = 602;
inline constexpr int kPlaybillDamaged = 603;

// The playing schedule.
inline constexpr int kEndBeforeBegin = 701;
inline constexpr int kEndBeforeToday = 702;

// The font setting.
inline constexpr int kNoFontSize = 801;
inline constexpr int kNoAsciiFontSize = 802;
inline constexpr int kNoExtendFontSize = 803;

// Text-mode content files (".fxt").
inline constexpr int kFxtFormatIncorrect = 911;
inline constexpr int kFxtCreateFailed = 912;

// Controller communication: channels and commands.
inline constexpr int kFailedToOpenCom = 1101;    // %d: port index + 1
inline constexpr int kFailedToConnect = 1102;    // %s : %d: dotted IP, port
inline constexpr int kDtuOffline = 1103;
inline constexpr int kFailedToCommunicate = 1104;
inline constexpr int kFailedToRestart = 1105;
inline constexpr int kFirmwareStorageError = 1106;
inline constexpr int kCantSendFile = 1107;
inline constexpr int kFlashTooSmall = 1108;
} // namespace text

// The version text a language file must carry as text 317.
inline constexpr std::string_view kLanguageVersionText = "LUMIVOX_060200";

// The built-in English text of `id`; empty when there is none.
std::string_view builtinText(int id);
// The same as a C string ("" when there is none), for constants naming an English text.
const char* builtinCText(int id);
// Every built-in text, in ascending number.
const std::vector<std::pair<int, std::string_view>>& builtinTexts();

// The text of `id` in the language in use: the process language's file (see
// Languages::MakeProcessLanguage), else the built-in English text. Any thread may ask.
std::string LocalText(int id);
// The same with its placeholders filled: each "%d" or "%s", in order, takes the next value;
// "%%" is a percent sign. A placeholder without a value stays as it is, a value without a
// placeholder is dropped: a translation never makes the program read past its values.
std::string LocalText(int id, std::initializer_list<std::string_view> values);
std::string FillPlaceholders(std::string_view pattern,
                             std::initializer_list<std::string_view> values);

} // namespace lumivo
