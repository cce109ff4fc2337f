/*
 * Keeps the built-in English texts in one vector of number and text pairs, sorted once at start-up
 * by number. builtinText finds a text in it by binary search, and builtinTexts hands out the whole
 * list in ascending order. The views point at string literals and at the version constant, which
 * live for the whole program.
 */
#include "app/texts.h"

#include <algorithm>

namespace lumivo {

namespace {
// Some texts carry the misspellings users have always seen; translations key on them.
const std::vector<std::pair<int, std::string_view>> kEnglish = [] {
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
    };
    // The literal list is grouped by topic, not by number, and lower_bound below needs ascending
    // numbers. As every number here is distinct, the pairs end up ordered by number alone.
    std::sort(t.begin(), t.end());
    return t;
}();
} // namespace

std::string_view builtinText(int id) {
    auto it = std::lower_bound(kEnglish.begin(), kEnglish.end(), id,
                               [](const auto& e, int v) { return e.first < v; });
    // lower_bound gives the first entry not below id, so a missing number needs the equality test.
    // builtinText(300) lands on 317 and returns an empty view, while builtinText(318) returns its
    // language-load message.
    return it != kEnglish.end() && it->first == id ? it->second : std::string_view();
}

const std::vector<std::pair<int, std::string_view>>& builtinTexts() {
    return kEnglish;
}

} // namespace lumivo
