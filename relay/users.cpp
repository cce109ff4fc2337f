/*
 * Reads the relay's users file into a table of accounts and answers login and device-access
 * questions from it. Each non-blank line that does not start with '#' holds a user name, a
 * password and any number of device IDs, split on spaces and tabs. parse() stops at the first bad
 * line with an error naming it; check() compares passwords without an early exit, and allows()
 * treats an account with no device IDs as allowed to reach any device.
 */
#include "relay/users.h"

#include "comm/relay/wire.h"

#include <vector>

namespace lumivo::relay {

namespace {

// Splits on runs of spaces and tabs and never yields an empty field: "  a\t\tb " gives "a" and
// "b".
std::vector<std::string_view> fields(std::string_view line) {
    std::vector<std::string_view> out;
    std::size_t i = 0;
    while (i < line.size()) {
        while (i < line.size() && (line[i] == ' ' || line[i] == '\t'))
            ++i;
        std::size_t j = i;
        while (j < line.size() && line[j] != ' ' && line[j] != '\t')
            ++j;
        if (j > i) out.push_back(line.substr(i, j - i));
        i = j;
    }
    return out;
}

// Rejects control bytes, space and DEL; bytes from 0x80 upward pass, so UTF-8 names are accepted.
bool printable(std::string_view s) {
    for (char c : s)
        if (static_cast<unsigned char>(c) < 0x21 || c == 0x7F) return false;
    return true;
}

} // namespace

Status UserTable::parse(std::string_view text, UserTable& out) {
    // Cleared first; on failure out keeps the accounts from the lines before the bad one.
    out = UserTable{};
    std::size_t lineNo = 0;
    while (!text.empty()) {
        // Counts every line, blank and comment lines included, so the number in an error matches
        // an editor's line.
        ++lineNo;
        const std::size_t nl = text.find('\n');
        std::string_view line = text.substr(0, nl);
        // The last line needs no trailing newline.
        text = nl == std::string_view::npos ? std::string_view{} : text.substr(nl + 1);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        const auto f = fields(line);
        // A comment is any line whose first field starts with '#'; a '#' later in a line is not
        // special.
        if (f.empty() || f[0].front() == '#') continue;
        const std::string where = "users file line " + std::to_string(lineNo) + ": ";
        if (f.size() < 2) return Status::failure(where + "a user name and a password are needed");
        if (f[0].size() > comm::relay::wire::kMaxCredentialBytes || !printable(f[0]))
            return Status::failure(where +
                                   "the user name is longer than 64 bytes or not printable");
        if (f[1].size() > comm::relay::wire::kMaxCredentialBytes || !printable(f[1]))
            return Status::failure(where + "the password is longer than 64 bytes or not printable");
        // A name given twice is an error rather than a silent override; repeated device IDs on one
        // line just merge in the set.
        if (out.users_.count(f[0]) != 0)
            return Status::failure(where + "user \"" + std::string(f[0]) + "\" appears twice");
        std::set<std::string> devices;
        for (std::size_t i = 2; i < f.size(); ++i) {
            if (!comm::relay::wire::validDeviceId(f[i]))
                return Status::failure(where + "\"" + std::string(f[i]) + "\" is no device ID");
            devices.emplace(f[i]);
        }
        out.add(std::string(f[0]), std::string(f[1]), std::move(devices));
    }
    return Status::success();
}

Status UserTable::load(const std::filesystem::path& file, UserTable& out) {
    std::string text;
    if (Status s = readWholeFile(file, kIniFileLimit, text); !s) return s;
    return parse(text, out);
}

void UserTable::add(std::string name, std::string password, std::set<std::string> devices) {
    Account a;
    a.password = std::move(password);
    a.devices.insert(devices.begin(), devices.end());
    users_[std::move(name)] = std::move(a);
}

// Unknown users are compared against an empty password, and the loop runs over every byte of the
// given password whatever the stored one holds, so its time depends only on the given length.
bool UserTable::check(std::string_view name, std::string_view password) const {
    const auto it = users_.find(name);
    // Compare against something even for an unknown user, so timing does not tell names apart.
    static const std::string none;
    const std::string& want = it == users_.end() ? none : it->second.password;
    // A length mismatch alone makes diff nonzero; bytes past the stored password compare against
    // zero.
    unsigned diff = want.size() == password.size() ? 0u : 1u;
    const std::size_t n = password.size();
    for (std::size_t i = 0; i < n; ++i) {
        const char w = i < want.size() ? want[i] : '\0';
        diff |= static_cast<unsigned>(static_cast<unsigned char>(w ^ password[i]));
    }
    return it != users_.end() && diff == 0;
}

bool UserTable::allows(std::string_view name, std::string_view deviceId) const {
    const auto it = users_.find(name);
    if (it == users_.end()) return false;
    // An empty device set grants every device ID.
    return it->second.devices.empty() || it->second.devices.count(deviceId) != 0;
}

} // namespace lumivo::relay
