#pragma once
// The relay server's accounts: who may log in, and which device IDs each account may register
// or connect to. File format: docs/relay-protocol.md, "Users file".
#include "base/file_access.h"

#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <string_view>

namespace lumivo::relay {

class UserTable {
public:
    // Parses the text of a users file; on failure the error names the line.
    static Status parse(std::string_view text, UserTable& out);
    static Status load(const std::filesystem::path& file, UserTable& out);

    void add(std::string name, std::string password, std::set<std::string> devices = {});
    // Compares the password in time independent of where it differs.
    bool check(std::string_view name, std::string_view password) const;
    // Whether the account may register or connect to the device ID (an empty list: any).
    bool allows(std::string_view name, std::string_view deviceId) const;
    std::size_t size() const { return users_.size(); }

private:
    struct Account {
        std::string password;
        std::set<std::string, std::less<>> devices;
    };
    std::map<std::string, Account, std::less<>> users_;
};

} // namespace lumivo::relay
