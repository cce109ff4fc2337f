/*
 * Loads the numbered interface texts of a chosen language and publishes them process-wide. A
 * Languages object resolves an id, detecting Auto from the environment, reads lang<id>.txt from
 * its folder and parses the [Texts] section with backslash unescaping. It checks the version text
 * before adopting the file for its own text(). After MakeProcessLanguage, each successful switch
 * also hands the file to a mutex-guarded process slot that the free LocalText functions read. Any
 * text missing from a file falls back to the built-in English table.
 */
#include "base/language.h"

#include "base/file_access.h"
#include "base/ini.h"
#include "base/texts.h"

#include <algorithm>
#include <cstdlib>
#include <map>
#include <mutex>
#include <system_error>

namespace lumivo {

namespace fs = std::filesystem;

namespace {

// The only section LanguageFile reads; englishLanguageFile writes the same one.
constexpr std::string_view kTextsSection = "Texts";

std::string unescape(std::string_view v) {
    std::string out;
    out.reserve(v.size());
    for (size_t i = 0; i < v.size(); ++i) {
        // A lone backslash at the very end is copied as is.
        if (v[i] != '\\' || i + 1 == v.size()) {
            out.push_back(v[i]);
            continue;
        }
        switch (v[i + 1]) {
        case '\\':
            out.push_back('\\');
            break;
        case 'n':
            out.push_back('\n');
            break;
        case 'r':
            out.push_back('\r');
            break;
        case 't':
            out.push_back('\t');
            break;
        // An unknown escape writes the backslash without skipping, so the next pass copies the
        // following character: "\q" stays "\q".
        default:
            out.push_back('\\');
            continue; // not an escape: keep both characters
        }
        ++i;
    }
    return out;
}

// A text number: decimal digits only, 0 to 65535.
std::optional<int> textNumber(std::string_view key) {
    // Five digits bound the loop so n cannot overflow before the range check; leading zeros are
    // accepted, so "0317" is 317.
    if (key.empty() || key.size() > 5) return std::nullopt;
    int n = 0;
    for (char c : key) {
        if (c < '0' || c > '9') return std::nullopt;
        n = n * 10 + (c - '0');
    }
    if (n > 65535) return std::nullopt;
    return n;
}

struct KnownLanguage {
    int id;
    std::string_view locale; // POSIX language_TERRITORY
    std::string_view name;
};

// The first entry of a language code is the one chosen for a bare "ll" locale.
constexpr KnownLanguage kKnownLanguages[] = {
    {1033, "en_US", "English"},
    {2057, "en_GB", "English (United Kingdom)"},
    {2052, "zh_CN", "Chinese (Simplified)"},
    {1028, "zh_TW", "Chinese (Traditional)"},
    {3076, "zh_HK", "Chinese (Hong Kong)"},
    {4100, "zh_SG", "Chinese (Singapore)"},
    {1041, "ja_JP", "Japanese"},
    {1042, "ko_KR", "Korean"},
    {1031, "de_DE", "German"},
    {1036, "fr_FR", "French"},
    {3082, "es_ES", "Spanish"},
    {1040, "it_IT", "Italian"},
    {2070, "pt_PT", "Portuguese"},
    {1046, "pt_BR", "Portuguese (Brazil)"},
    {1049, "ru_RU", "Russian"},
    {1043, "nl_NL", "Dutch"},
    {1045, "pl_PL", "Polish"},
    {1029, "cs_CZ", "Czech"},
    {1038, "hu_HU", "Hungarian"},
    {1053, "sv_SE", "Swedish"},
    {1030, "da_DK", "Danish"},
    {1035, "fi_FI", "Finnish"},
    {1044, "nb_NO", "Norwegian"},
    {1032, "el_GR", "Greek"},
    {1055, "tr_TR", "Turkish"},
    {1025, "ar_SA", "Arabic"},
    {1037, "he_IL", "Hebrew"},
    {1054, "th_TH", "Thai"},
    {1066, "vi_VN", "Vietnamese"},
    {1057, "id_ID", "Indonesian"},
    {1086, "ms_MY", "Malay"},
    {1058, "uk_UA", "Ukrainian"},
    {1048, "ro_RO", "Romanian"},
    {1026, "bg_BG", "Bulgarian"},
    {1050, "hr_HR", "Croatian"},
    {1051, "sk_SK", "Slovak"},
    {1060, "sl_SI", "Slovenian"},
    {1081, "hi_IN", "Hindi"},
    {1065, "fa_IR", "Persian"},
};

// Compares the first four characters with "lang", folding ASCII capitals only.
bool startsWithLang(std::string_view name) {
    if (name.size() < 4) return false;
    for (size_t i = 0; i < 4; ++i) {
        char c = name[i];
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        if (c != "lang"[i]) return false;
    }
    return true;
}

// The number of a language folder entry "lang<digits>.<anything>" (prefix in any case).
std::optional<int> languageFileNumber(std::string_view name) {
    if (!startsWithLang(name)) return std::nullopt;
    size_t i = 4;
    long long n = 0;
    size_t digits = 0;
    for (; i < name.size() && name[i] >= '0' && name[i] <= '9'; ++i, ++digits) {
        n = n * 10 + (name[i] - '0');
        // Checked after every digit, so a long run of digits stops before n can overflow.
        if (n > 0x7fffffff) return std::nullopt;
    }
    // The digits must be followed by a dot: "lang1036.txt" gives 1036, while "lang.txt", "lang12"
    // and "lang12x.txt" give nothing.
    if (digits == 0 || i >= name.size() || name[i] != '.') return std::nullopt;
    return static_cast<int>(n);
}

// The language LocalText() answers with, and the object that decides it.
struct ProcessLanguage {
    // Guards owner and file; LocalText and every publishing Languages object go through it.
    std::mutex mutex;
    const Languages* owner = nullptr;
    std::shared_ptr<const LanguageFile> file; // null: the built-in English texts
};

// Created on first call, so it is ready whenever LocalText runs, whatever the order of static
// initialisation.
ProcessLanguage& processLanguage() {
    static ProcessLanguage p;
    return p;
}

} // namespace

std::string LocalText(int id) {
    std::shared_ptr<const LanguageFile> file;
    {
        ProcessLanguage& p = processLanguage();
        std::lock_guard lock(p.mutex);
        // Copies the pointer under the lock and looks up outside it; a switch meanwhile replaces
        // the slot, but this copy keeps the old file alive.
        file = p.file;
    }
    if (file) {
        auto it = file->texts.find(id);
        if (it != file->texts.end()) return it->second;
    }
    // An id unknown to both the file and the built-in table gives an empty string.
    return std::string(builtinText(id));
}

// Placeholders are filled after translation, so values go in the order the %d and %s appear in the
// translated pattern.
std::string LocalText(int id, std::initializer_list<std::string_view> values) {
    return FillPlaceholders(LocalText(id), values);
}

LanguageFile LanguageFile::parse(std::string_view bytes) {
    LanguageFile f;
    IniFile ini = IniFile::parse(bytes);
    for (const std::string& key : ini.keys(kTextsSection)) {
        auto n = textNumber(key);
        if (!n) continue;
        // Keys such as "0317" and "317" name one text; the first one counts.
        f.texts.emplace(*n, unescape(ini.getText(kTextsSection, key)));
    }
    return f;
}

// A backslash becomes a doubled backslash so unescape reads it back as one; all other characters
// pass unchanged.
std::string LanguageFile::escape(std::string_view t) {
    std::string out;
    out.reserve(t.size());
    for (char c : t) {
        switch (c) {
        case '\\':
            out += "\\\\";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\r':
            out += "\\r";
            break;
        case '\t':
            out += "\\t";
            break;
        default:
            out.push_back(c);
        }
    }
    return out;
}

// Each built-in text goes under [Texts], keyed by its decimal id and escaped so that multi-line
// texts stay on one line.
std::string englishLanguageFile() {
    IniFile ini;
    for (const auto& [id, t] : builtinTexts())
        ini.set(kTextsSection, std::to_string(id), LanguageFile::escape(t));
    return "; Lumivo language file: English, the built-in texts. Copy it to lang<id>.txt\r\n"
           "; and translate the texts; text 317 must stay as it is.\r\n" +
           ini.serialize();
}

std::string_view languageName(int id) {
    for (const auto& k : kKnownLanguages)
        if (k.id == id) return k.name;
    return {};
}

int languageFromLocale(std::string_view locale) {
    // Drops codeset and modifier: "zh_CN.UTF-8" and "de_DE@euro" become "zh_CN" and "de_DE".
    locale = locale.substr(0, locale.find_first_of(".@"));
    if (locale.empty() || locale == "C" || locale == "POSIX") return kLanguageEnglish;
    for (const auto& k : kKnownLanguages)
        if (k.locale == locale) return k.id;
    // With no exact match, the language part alone decides: "pt_AO" gives "pt", whose first table
    // entry is pt_PT.
    std::string_view lang = locale.substr(0, locale.find('_'));
    for (const auto& k : kKnownLanguages)
        if (k.locale.substr(0, k.locale.find('_')) == lang) return k.id;
    return kLanguageEnglish;
}

int detectUserLanguage() {
    for (const char* var : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        const char* v = std::getenv(var);
        // The first set, non-empty variable decides even when its locale is unknown; later
        // variables are not tried.
        if (v && *v) return languageFromLocale(v);
    }
    return kLanguageEnglish;
}

Languages::Languages(fs::path languageFolder, MessageSink& messages, std::function<int()> detect)
    : folder_(std::move(languageFolder)), messages_(messages), detect_(std::move(detect)) {}

Languages::~Languages() {
    ProcessLanguage& p = processLanguage();
    std::lock_guard lock(p.mutex);
    // Only the owner clears the slot, so destroying any other Languages leaves LocalText alone.
    if (p.owner != this) return;
    p.owner = nullptr;
    p.file.reset();
}

// Publishes whatever is loaded now, null meaning built-in English, and takes over from any
// previous owner.
void Languages::MakeProcessLanguage() {
    ProcessLanguage& p = processLanguage();
    std::lock_guard lock(p.mutex);
    p.owner = this;
    p.file = loaded_;
}

void Languages::publish() const {
    ProcessLanguage& p = processLanguage();
    std::lock_guard lock(p.mutex);
    if (p.owner == this) p.file = loaded_;
}

fs::path Languages::filePath(int id) const {
    return folder_ / ("lang" + std::to_string(id) + ".txt");
}

bool Languages::SwitchLanguage(int id) {
    // Compared before Auto is resolved, so asking for Auto always runs detection.
    if (id == current_) return true;
    if (id == kLanguageAuto) id = detect_ ? detect_() : kLanguageEnglish;
    // English asked for directly, or a detector answering 0, means the built-in table;
    // lang1033.txt is read only as the fallback below.
    if (id == kLanguageEnglish || id == kLanguageAuto) {
        loaded_.reset();
        current_ = kLanguageEnglish;
        publish();
        return true;
    }
    std::error_code ec;
    fs::path path = filePath(id);
    // An error from exists counts as missing. Example: with no lang1036.txt but a lang1033.txt,
    // asking for 1036 loads the English file and sets current to 1033.
    if (!fs::exists(path, ec)) {
        id = kLanguageEnglish;
        path = filePath(id);
        if (!fs::exists(path, ec)) return false;
    }
    std::string bytes;
    // The messages are built with text() before loaded_ changes, so they appear in the language
    // still in use.
    if (!readWholeFile(path, kIniFileLimit, bytes)) {
        messages_.showMessage(text(text::kLanguageLoadFailed) + "\n" + path.string(),
                              text(text::kError), MessageIcon::Error);
        return false;
    }
    LanguageFile file = LanguageFile::parse(bytes);
    auto version = file.texts.find(text::kLanguageVersion);
    // The file's version text must equal the built-in one exactly; a file without it is refused
    // too.
    if (version == file.texts.end() || version->second != kLanguageVersionText) {
        messages_.showMessage(text(text::kLanguageVersionMismatch) + "\n\n" + path.string(),
                              text(text::kError), MessageIcon::Error);
        return false;
    }
    // State changes only here, so each failed return above leaves current_, loaded_ and the
    // published file as they were.
    loaded_ = std::make_shared<const LanguageFile>(std::move(file));
    current_ = id;
    publish();
    return true;
}

// Reads this object's own file without the process lock; LocalText reads the published copy.
std::string Languages::text(int id) const {
    if (loaded_) {
        auto it = loaded_->texts.find(id);
        if (it != loaded_->texts.end()) return it->second;
    }
    return std::string(builtinText(id));
}

std::vector<LanguageEntry> Languages::LanguageList() const {
    std::vector<LanguageEntry> list;
    list.push_back({text(text::kLanguageAuto), kLanguageAuto});
    std::map<int, std::string_view> found; // one entry per number, in ascending order
    std::error_code ec;
    // A missing or unreadable folder ends the loop at once, leaving only Auto and English; an
    // error partway through keeps what was found.
    for (fs::directory_iterator it(folder_, ec), end; !ec && it != end; it.increment(ec)) {
        auto n = languageFileNumber(it->path().filename().string());
        // English is listed once, last, as the built-in language.
        if (!n || *n == 0 || *n == kLanguageEnglish) continue;
        std::string_view name = languageName(*n);
        // Numbers without a known name are left out; the map keeps one entry per number when, say,
        // lang1036.txt and LANG1036.ini both exist.
        if (!name.empty()) found.emplace(*n, name);
    }
    for (const auto& [id, name] : found)
        list.push_back({std::string(name), id});
    list.push_back({text(text::kLanguageEnglish), kLanguageEnglish});
    return list;
}

} // namespace lumivo
