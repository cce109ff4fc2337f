#pragma once
// Numbered texts: every message shown to the user is looked up by number, so a language file
// can replace it. The English texts are built in; the build writes them to
// "language/lang1033.txt" as well, as the model for translations.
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
} // namespace text

// The version text a language file must carry as text 317.
inline constexpr std::string_view kLanguageVersionText = "LUMIVOX_060200";

// The built-in English text of `id`; empty when there is none.
std::string_view builtinText(int id);
// Every built-in text, in ascending number.
const std::vector<std::pair<int, std::string_view>>& builtinTexts();

} // namespace lumivo
