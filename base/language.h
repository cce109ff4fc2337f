#pragma once
// User-interface languages: numbered-text files "lang<id>.txt" in the application folder's
// "language" folder (the format is in docs/language-files.md), English built in.
#include "base/messages.h"

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace lumivo {

inline constexpr int kLanguageEnglish = 1033;
inline constexpr int kLanguageAuto = 0;

// The numbered texts of one language file. Takes any bytes: lines it cannot read are skipped.
struct LanguageFile {
    std::unordered_map<int, std::string> texts;
    static LanguageFile parse(std::string_view bytes);
    // Turns a text into its file form (backslash escapes); the inverse of what parse reads.
    static std::string escape(std::string_view text);
};

// The file of the built-in English texts, in the language-file format.
std::string englishLanguageFile();

// The display name of a language identifier; empty when the identifier is not known.
std::string_view languageName(int id);
// The identifier of a POSIX locale name ("zh_CN.UTF-8", "de", "C"); 1033 when not known.
int languageFromLocale(std::string_view locale);
// The user's language from LC_ALL, LC_MESSAGES or LANG.
int detectUserLanguage();

struct LanguageEntry {
    std::string name;
    int id = 0;
};

class Languages {
public:
    // `detect` answers the user's language for "Auto"; by default detectUserLanguage().
    Languages(std::filesystem::path languageFolder, MessageSink& messages,
              std::function<int()> detect = detectUserLanguage);
    ~Languages();
    Languages(const Languages&) = delete;
    Languages& operator=(const Languages&) = delete;

    // Makes this the language LocalText() answers with, now and after each switch, until
    // another object takes over or this one is destroyed (English again). The application
    // object does this once; the core's rules then need no language passed around.
    void MakeProcessLanguage();

    // Selects a language (0 = detect). Returns true when that language is in use afterwards;
    // on failure the previous language stays. A missing file falls back to the English file
    // and a missing English file fails silently; a file that cannot be read or carries another
    // version shows its message.
    bool SwitchLanguage(int id);
    int current() const { return current_; }
    // True while a language file, not the built-in table, supplies the texts.
    bool fileLoaded() const { return loaded_ != nullptr; }

    // The text of `id` in the current language: the file's, else the built-in English one.
    std::string text(int id) const;

    // "Auto" (0), the languages of the language folder with a known name, English (1033).
    std::vector<LanguageEntry> LanguageList() const;

    std::filesystem::path filePath(int id) const;

private:
    // Hands the loaded file to LocalText() when this is the process language.
    void publish() const;

    std::filesystem::path folder_;
    MessageSink& messages_;
    std::function<int()> detect_;
    int current_ = kLanguageEnglish;
    std::shared_ptr<const LanguageFile> loaded_; // shared with LocalText() while published
};

} // namespace lumivo
