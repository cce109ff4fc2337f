#pragma once
// The controller's directory listings, as its FTP server answers LIST (the "ls -l" layout:
// "-rw-r--r-- 1 root root 1024 Dec 13 05:30 name"). The bytes come from outside: a line that
// does not read cleanly is left out, which makes the sync upload that file again rather than
// trust or remove it.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace lumivo::store {

enum class EntryKind { File, Directory, Other }; // Other: links, devices ... never touched

struct RemoteEntry {
    std::string name;
    std::uint64_t size = 0;
    EntryKind kind = EntryKind::File;
};

// Every entry of a listing except "." and "..", in the listing's order; `withDirectories` false
// leaves out the directories.
std::vector<RemoteEntry> ParseListing(std::string_view bytes, bool withDirectories);

// One line without its line end; false when it is not an entry.
bool ParseListingLine(std::string_view line, RemoteEntry& out);

} // namespace lumivo::store
