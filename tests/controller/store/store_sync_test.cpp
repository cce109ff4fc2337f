// The file store sync against real FTP servers on 127.0.0.1 (pyftpdlib started here, and
// lumivo-sim --ftp), the formats it reads and writes, and the send job's FTP path.
#include "comm/channel/disk_mng.h"
#include "controller/send/send_job.h"
#include "controller/store/file_info.h"
#include "controller/store/listing.h"
#include "controller/store/store_sync.h"
#include "screens/screen_info.h"
#include "support/test_support.h"

#include <arpa/inet.h>
#include <csignal>
#include <ctime>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <map>
#include <memory>
#include <netinet/in.h>
#include <nlohmann/json.hpp>
#include <poll.h>
#include <regex>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

// posix_spawn is handed this environment, so each server starts with the test's own variables,
// including any TZ it has set.
extern char** environ;

using namespace lumivo;
namespace fs = std::filesystem;

namespace {

// A server process: its standard input is a pipe (our servers end when it closes) and the first
// `lines` lines of its output are kept.
class Child {
public:
    // Spawns args[0] with a fresh pipe on each of its standard input and output, then reads its
    // output one byte at a time until `lines` full lines are kept, the output ends, or 20 seconds
    // pass without a byte. A trailing piece with no line feed is dropped. If the spawn fails, the
    // parent has already closed the pipe's write end, so the read loop ends at once and no lines
    // are kept.
    Child(std::vector<std::string> args, int lines) {
        int in[2], out[2];
        // O_CLOEXEC keeps the child from inheriting the parent's ends of both pipes. dup2 clears
        // the flag only on the copies placed at descriptors 0 and 1. Without it, the child would
        // hold the write end of its own input pipe and would never see that input end.
        if (::pipe2(in, O_CLOEXEC) != 0 || ::pipe2(out, O_CLOEXEC) != 0) return;
        posix_spawn_file_actions_t fa;
        posix_spawn_file_actions_init(&fa);
        posix_spawn_file_actions_adddup2(&fa, in[0], 0);
        posix_spawn_file_actions_adddup2(&fa, out[1], 1);
        std::vector<char*> argv;
        for (std::string& a : args)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        // posix_spawn, not posix_spawnp, so argv[0] must be a path the test can reach, not a name
        // looked up on PATH.
        if (posix_spawn(&pid_, argv[0], &fa, nullptr, argv.data(), environ) != 0) pid_ = -1;
        posix_spawn_file_actions_destroy(&fa);
        ::close(in[0]);
        ::close(out[1]);
        // The write end stays open for the object's lifetime; closing it in the destructor is what
        // tells the servers to end.
        stdin_ = in[1];
        std::string line;
        char c;
        // The poll timeout applies again before every single byte, so a server that prints slowly
        // can take longer than 20 seconds in all.
        pollfd p{out[0], POLLIN, 0};
        while (static_cast<int>(lines_.size()) < lines && ::poll(&p, 1, 20000) > 0 &&
               ::read(out[0], &c, 1) == 1) {
            if (c != '\n') {
                line += c;
                continue;
            }
            lines_.push_back(line);
            line.clear();
        }
        ::close(out[0]);
    }
    // Closes the child's input first, which is how the servers end, then sends SIGTERM and reaps
    // the process with waitpid, so no zombie outlives the test.
    ~Child() {
        ::close(stdin_);
        // pid_ stays -1 when the spawn failed, so no signal is sent and nothing is waited on.
        if (pid_ > 0) {
            ::kill(pid_, SIGTERM);
            int status = 0;
            ::waitpid(pid_, &status, 0);
        }
    }
    // A copy would close the same descriptor and kill the same process twice.
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;
    // The port at the end of line i ("127.0.0.1:PORT", "ftp 127.0.0.1:PORT" or "PORT").
    std::uint16_t port(std::size_t i) const {
        if (i >= lines_.size()) return 0;
        const std::string& l = lines_[i];
        const auto colon = l.rfind(':');
        return static_cast<std::uint16_t>(
            std::atoi(l.c_str() + (colon == std::string::npos ? 0 : colon + 1)));
    }

private:
    pid_t pid_ = -1;
    int stdin_ = -1;
    std::vector<std::string> lines_;
};

// A plain pyftpdlib server whose root is `root`; prints its port, ends when stdin closes.
const char* const kServer = R"(
import logging, os, sys, threading
from pyftpdlib.authorizers import DummyAuthorizer
from pyftpdlib.handlers import FTPHandler
from pyftpdlib.servers import FTPServer
logging.basicConfig(level=logging.ERROR)
a = DummyAuthorizer()
a.add_user('root', '947260', sys.argv[1], perm='elradfmwMT')
mode = sys.argv[2] if len(sys.argv) > 2 else ''
def received(self, path):
    if mode == 'truncate':  # a server that keeps one byte less than it was sent
        with open(path, 'r+b') as f:
            f.truncate(max(0, os.path.getsize(path) - 1))
h = type('H', (FTPHandler,), {'on_file_received': received})
if mode == 'nosize':
    h.proto_cmds = {k: v for k, v in FTPHandler.proto_cmds.items() if k != 'SIZE'}
h.authorizer = a
s = FTPServer(('127.0.0.1', 0), h)
print(s.socket.getsockname()[1], flush=True)
threading.Thread(target=lambda: (sys.stdin.read(), os._exit(0)), daemon=True).start()
s.serve_forever(handle_exit=False)
)";

// A port nothing listens on.
std::uint16_t closedPort() {
    // Binding to port 0 lets the kernel choose a free loopback port. getsockname reads back which
    // one it chose. The socket is closed without ever calling listen, so a connection to that port
    // is refused unless something else takes it first.
    const int s = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    ::bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a);
    ::getsockname(s, reinterpret_cast<sockaddr*>(&a), &len);
    ::close(s);
    return ntohs(a.sin_port);
}

// Every file under `root` with its bytes (directories as "<dir>").
std::map<std::string, std::string> snapshot(const fs::path& root) {
    // Keys are paths relative to root. Directories map to "<dir>", so an added or removed empty
    // folder also changes the map.
    std::map<std::string, std::string> m;
    for (const auto& e : fs::recursive_directory_iterator(root)) {
        const std::string rel = fs::relative(e.path(), root).string();
        m[rel] = e.is_directory() ? "<dir>" : test::readFile(e.path());
    }
    return m;
}

// Returns 0 if stat fails. Tests compare inodes before and after a sync: an equal inode shows the
// file was not replaced by a new one.
ino_t inodeOf(const fs::path& p) {
    struct stat sb {};
    return ::stat(p.c_str(), &sb) == 0 ? sb.st_ino : 0;
}

// Gives deterministic bytes, with byte i equal to (i*7 + seed*131) % 251. With seed 1, bytes 0 and
// 1 are 131 and 138. Different seeds give different contents at the same size, which the same-size
// change test relies on.
std::string bytesOf(std::size_t n, int seed) {
    std::string s(n, '\0');
    for (std::size_t i = 0; i < n; ++i)
        s[i] = static_cast<char>((i * 7 + static_cast<std::size_t>(seed) * 131) % 251);
    return s;
}

// Each test gets a private temporary tree. root is the FTP server's root, dat is the folder under
// it where synced files land, logs holds one entry file per synced file, and local holds the files
// to be sent.
struct FtpStore : ::testing::Test {
    test::TempDir dir;
    fs::path root = dir / "root";
    fs::path dat = root / "home/root/vdisk/dat";
    fs::path logs = dat / ".filelog";
    fs::path local = dir / "local";
    std::unique_ptr<Child> server;
    std::uint16_t port = 0;

    // The folders must exist before the server starts, because the server is rooted at root.
    void SetUp() override {
        fs::create_directories(dat);
        fs::create_directories(local);
        startServer("");
    }
    // Resetting first ends the running server before a new one starts on the same root, so files
    // written earlier stay and only the server's mode changes. The port comes from the first line
    // the script prints.
    void startServer(const std::string& mode) {
        server.reset();
        server = std::make_unique<Child>(
            std::vector<std::string>{LUMIVO_TEST_PYTHON, "-c", kServer, root.string(), mode}, 1);
        port = server->port(0);
        ASSERT_NE(port, 0) << "pyftpdlib did not start";
    }
    // Passing p = 0 means the fixture's own server. The user and password match the single account
    // the server script creates.
    store::SyncTarget target(std::uint16_t p = 0) const {
        store::SyncTarget t;
        t.ip = 0x7F000001;
        t.port = p ? p : port;
        t.user = "root";
        t.password = "947260";
        t.timeoutMs = 5000;
        return t;
    }
    // Writes the bytes into local and returns the local path paired with the same name on the
    // remote side.
    store::SyncFile file(const std::string& name, const std::string& bytes) {
        test::writeFile(local / name, bytes);
        return {local / name, name};
    }
    // Builds the entry expected for the local file from its current size, checksum and time, so
    // comparing it with what the store wrote shows the entry describes the bytes that were sent.
    std::string entryOf(const std::string& name) {
        store::FileInfo info;
        std::string why;
        EXPECT_TRUE(store::LocalFileInfo(local / name, info, why)) << why;
        return store::FormatLogEntry(info);
    }
};

} // namespace

// TZ is set to a zone away from UTC, so an entry written in local time would give different digits
// and fail the exact match.
TEST(StoreFormats, LogEntryOfA1024ByteFileIsUtcAndLowerCase) {
    ::setenv("TZ", "Asia/Tokyo", 1); // the entry's time is never local time
    ::tzset();
    test::TempDir dir;
    std::string bytes(1024, '\0');
    for (std::size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<char>(i % 251);
    test::writeFile(dir / "f.lpb", bytes);
    // Sets both access and modification time to the same fixed value, so the expected entry below
    // can be exact.
    const timespec when[2] = {{1767323045, 0}, {1767323045, 0}}; // 2026-01-02 03:04:05 UTC
    ASSERT_EQ(::utimensat(AT_FDCWD, (dir / "f.lpb").c_str(), when, 0), 0);

    store::FileInfo info;
    std::string why;
    ASSERT_TRUE(store::LocalFileInfo(dir / "f.lpb", info, why)) << why;
    const std::string entry = store::FormatLogEntry(info);
    // The pattern checks the entry's shape: decimal size, 32 lowercase hex digits, 14 time digits
    // and a closing line feed. The exact match below then checks the values.
    EXPECT_TRUE(std::regex_match(entry, std::regex("1024,[0-9a-f]{32},[0-9]{14}\n"))) << entry;
    EXPECT_EQ(entry, "1024,9ee0a0e0c0bc0f1ff29d663d1fdf0743,20260102030405\n");
    store::FileInfo back;
    // Parsing the formatted entry must give back an equal FileInfo, so the format loses nothing.
    ASSERT_TRUE(store::ParseLogEntry(entry, back));
    EXPECT_EQ(back, info);
    ::unsetenv("TZ");
    ::tzset();

    // A missing path and a directory both make LocalFileInfo fail.
    EXPECT_FALSE(store::LocalFileInfo(dir / "missing", info, why));
    EXPECT_FALSE(store::LocalFileInfo(dir.path(), info, why)) << "a folder is not a file";
}

// Each case is a whole entry string and whether ParseLogEntry must accept it. Only one well-formed
// line with its line feed and nothing after it passes.
TEST(StoreFormats, LogEntryParserTakesExactlyOneEntry) {
    const std::string md5 = "9ee0a0e0c0bc0f1ff29d663d1fdf0743";
    struct Case {
        std::string bytes;
        bool ok;
    } cases[] = {
        {"1024," + md5 + ",20260102030405\n", true},
        {"0," + md5 + ",20260102030405\n", true},
        {"18446744073709551615," + md5 + ",20260102030405\n", true},
        {"18446744073709551616," + md5 + ",20260102030405\n", false}, // beyond 64 bits
        {"1024," + md5 + ",20260102030405", false},                   // no line feed
        {"1024," + md5 + ",20260102030405\nx", false},                // more after it
        {"1024," + md5 + ",2026010203040\n", false},                  // 13 digits
        {"1024," + md5 + ",202601020304055\n", false},                // 15 digits
        {"1024," + md5.substr(1) + ",20260102030405\n", false},       // 31 hex digits
        {"1024," + md5.substr(1) + "g,20260102030405\n", false},
        {"-1," + md5 + ",20260102030405\n", false},
        {"+1," + md5 + ",20260102030405\n", false},
        {"," + md5 + ",20260102030405\n", false},
        {" 1024," + md5 + ",20260102030405\n", false},
        {"1024;" + md5 + ";20260102030405\n", false},
        {"", false},
        {"1024,", false},
    };
    for (const Case& c : cases) {
        store::FileInfo info;
        EXPECT_EQ(store::ParseLogEntry(c.bytes, info), c.ok) << c.bytes;
    }
}

// Each case is a long-format listing line and what ParseListingLine must give. The name is
// everything after the time field, inner double spaces included. A link keeps only the part before
// " -> " and counts as Other. A line with only an owner column still parses. ".", "..", "total", a
// missing name, a non-numeric size and a size past 64 bits are rejected.
TEST(StoreFormats, ListingLinesOfUnixServers) {
    using store::EntryKind;
    struct Case {
        const char* line;
        bool ok;
        const char* name;
        std::uint64_t size;
        EntryKind kind;
    } cases[] = {
        {"-rw-r--r--   1 root     root         1024 Dec 13 05:30 00010000.lpb", true,
         "00010000.lpb", 1024, EntryKind::File},
        {"drwxr-xr-x   2 root     root         4096 Jan  1  2025 .filelog", true, ".filelog", 4096,
         EntryKind::Directory},
        {"-rw-r--r--    1 0        0         12345 Jan  1 00:00 name with  spaces", true,
         "name with  spaces", 12345, EntryKind::File},
        {"lrwxrwxrwx   1 root     root           11 Dec 13 05:30 link -> /etc/passwd", true, "link",
         11, EntryKind::Other},
        {"-rw-r--r-- 1 owner 77 Dec 13 05:30 nogroup", true, "nogroup", 77, EntryKind::File},
        {"drwxr-xr-x   2 root     root         4096 Dec 13 05:30 .", false, "", 0,
         EntryKind::Other},
        {"drwxr-xr-x   2 root     root         4096 Dec 13 05:30 ..", false, "", 0,
         EntryKind::Other},
        {"total 16", false, "", 0, EntryKind::Other},
        {"-rw-r--r--   1 root     root         1024 Dec 13 05:30", false, "", 0, EntryKind::Other},
        {"-rw-r--r--   1 root     root        12x24 Dec 13 05:30 bad", false, "", 0,
         EntryKind::Other},
        {"-rw-r--r--   1 root     root 99999999999999999999 Dec 13 05:30 huge", false, "", 0,
         EntryKind::Other},
        {"", false, "", 0, EntryKind::Other},
    };
    for (const Case& c : cases) {
        store::RemoteEntry e;
        // ASSERT, not EXPECT, so a wrong accept or reject stops the test before the fields of an
        // unparsed entry are read.
        ASSERT_EQ(store::ParseListingLine(c.line, e), c.ok) << c.line;
        if (!c.ok) continue;
        EXPECT_EQ(e.name, c.name) << c.line;
        EXPECT_EQ(e.size, c.size) << c.line;
        EXPECT_EQ(e.kind, c.kind) << c.line;
    }
    // Lines may end in CRLF or LF, and a line that does not parse, such as "junk", is skipped.
    // With the flag true the directory line is kept. The last check shows that with it false, a
    // listing holding only a directory gives no entries.
    const auto all = store::ParseListing(
        "-rw-r--r-- 1 a b 1 Dec 13 05:30 x\r\ndrwxr-xr-x 2 a b 4096 Dec 13 05:30 d\r\njunk\n",
        true);
    ASSERT_EQ(all.size(), 2u);
    EXPECT_EQ(all[0].name, "x");
    EXPECT_EQ(all[1].name, "d");
    EXPECT_EQ(store::ParseListing("drwxr-xr-x 2 a b 4096 Dec 13 05:30 d\n", false).size(), 0u);
}

// The first sync uploads all three files, writes each one's entry, and leaves no "~~" part file.
// The second sync finds every file unchanged, rewrites nothing, and ends on a progress notice
// covering all the bytes.
TEST_F(FtpStore, NewFilesGoUpWithTheirEntriesAndUnchangedOnesStay) {
    const std::vector<store::SyncFile> files = {file("playbill.lpp", bytesOf(32, 1)),
                                                file("00050000.lpb", bytesOf(70000, 2)),
                                                file("playbill.rsf", bytesOf(1024, 3))};
    const store::SyncReport first = store::SyncFileStore(target(), files);
    EXPECT_EQ(first.handled, 3) << first.error;
    EXPECT_EQ(first.uploaded.size(), 3u);
    EXPECT_TRUE(first.unchanged.empty());
    for (const store::SyncFile& f : files) {
        EXPECT_EQ(test::readFile(dat / f.remote), test::readFile(f.local)) << f.remote;
        EXPECT_EQ(test::readFile(logs / f.remote), entryOf(f.remote)) << f.remote;
        EXPECT_FALSE(fs::exists(dat / ("~~" + f.remote))) << "the part file stays behind";
    }

    // Nothing changed: every file counts as handled, none is written again.
    const ino_t before = inodeOf(dat / "00050000.lpb");
    NotificationQueue queue;
    store::SyncOptions o;
    o.sink = &queue;
    const store::SyncReport second = store::SyncFileStore(target(), files, o);
    EXPECT_EQ(second.handled, 3);
    EXPECT_TRUE(second.uploaded.empty());
    EXPECT_EQ(second.unchanged,
              (std::vector<std::string>{"playbill.lpp", "00050000.lpb", "playbill.rsf"}));
    EXPECT_EQ(inodeOf(dat / "00050000.lpb"), before);
    std::vector<Notification> seen;
    queue.drain(seen);
    ASSERT_FALSE(seen.empty());
    EXPECT_EQ(seen.back().code, send::kSendProgress);
    // 32 + 70000 + 1024 = 71056. The last notice reports all bytes as done even though none were
    // sent, so value equals total.
    EXPECT_EQ(seen.back().value, 32 + 70000 + 1024);
    EXPECT_EQ(seen.back().total, 32 + 70000 + 1024);
}

// Three ways a file goes up again: its entry is gone, its local bytes changed at the same size, or
// its entry cannot be parsed. All three are uploaded again and get fresh entries.
TEST_F(FtpStore, AFileWithoutItsEntryOrWithAnotherEntryGoesUpAgain) {
    std::vector<store::SyncFile> files = {file("a.lpb", bytesOf(5000, 1)),
                                          file("b.lpb", bytesOf(5000, 2)),
                                          file("c.lpb", bytesOf(5000, 3))};
    ASSERT_EQ(store::SyncFileStore(target(), files).handled, 3);
    fs::remove(logs / "a.lpb");                         // entry lost
    test::writeFile(local / "b.lpb", bytesOf(5000, 9)); // same size, new bytes
    test::writeFile(logs / "c.lpb", "garbage\n");       // entry unreadable

    const store::SyncReport r = store::SyncFileStore(target(), files);
    EXPECT_EQ(r.handled, 3);
    EXPECT_EQ(r.uploaded, (std::vector<std::string>{"a.lpb", "b.lpb", "c.lpb"}));
    for (const char* name : {"a.lpb", "b.lpb", "c.lpb"}) {
        EXPECT_EQ(test::readFile(dat / name), test::readFile(local / name)) << name;
        EXPECT_EQ(test::readFile(logs / name), entryOf(name)) << name;
    }
    // The controller's copy changed behind the entry's back (another size): sent again.
    test::writeFile(dat / "a.lpb", "short");
    // The entry still matches the local file, but the remote file now has a different size, so
    // only a.lpb is sent again.
    const store::SyncReport again = store::SyncFileStore(target(), files);
    EXPECT_EQ(again.uploaded, std::vector<std::string>{"a.lpb"});
    EXPECT_EQ(test::readFile(dat / "a.lpb"), test::readFile(local / "a.lpb"));
}

// After a sync, old.lpb and its entry are gone, and so are both "~~" part files. The folder tree,
// the logs folder and "key" stay. The removed list is sorted because the order is not fixed, and
// it names ~~gone.lpb but not ~~playbill.lpp.
TEST_F(FtpStore, StaleFilesGoWithTheirEntriesButFoldersAndKeyStay) {
    const std::vector<store::SyncFile> files = {file("playbill.lpp", bytesOf(32, 1))};
    test::writeFile(dat / "old.lpb", "old");
    test::writeFile(logs / "old.lpb", "3,00000000000000000000000000000000,20200101000000\n");
    test::writeFile(dat / "~~playbill.lpp", "half an upload");
    test::writeFile(dat / "~~gone.lpb", "half of a file no longer sent");
    test::writeFile(dat / "key", "the controller's own");
    fs::create_directories(dat / "old.dir" / "inner");
    test::writeFile(dat / "old.dir" / "inner" / "x", "x");

    const store::SyncReport r = store::SyncFileStore(target(), files);
    EXPECT_EQ(r.handled, 1) << r.error;
    EXPECT_FALSE(fs::exists(dat / "old.lpb"));
    EXPECT_FALSE(fs::exists(logs / "old.lpb"));
    EXPECT_FALSE(fs::exists(dat / "~~gone.lpb"));
    EXPECT_FALSE(fs::exists(dat / "~~playbill.lpp"));
    EXPECT_TRUE(fs::exists(dat / "old.dir" / "inner" / "x"));
    EXPECT_TRUE(fs::is_directory(logs));
    EXPECT_EQ(test::readFile(dat / "key"), "the controller's own");
    EXPECT_EQ(test::readFile(dat / "playbill.lpp"), bytesOf(32, 1));
    std::vector<std::string> removed = r.removed;
    std::sort(removed.begin(), removed.end());
    EXPECT_EQ(removed, (std::vector<std::string>{"old.lpb", "~~gone.lpb"}));
    // The streamed message is only evaluated when the check fails, and notes is then not empty, so
    // front() has an element to read.
    EXPECT_TRUE(r.notes.empty()) << r.notes.front();
}

// A closed port and a wrong password both give handled -1, connected false and an error text.
// Afterwards the whole server tree, stale.lpb included, matches the snapshot taken before.
TEST_F(FtpStore, NoConnectionGivesMinusOneAndTouchesNothing) {
    const std::vector<store::SyncFile> files = {file("playbill.lpp", bytesOf(32, 1))};
    test::writeFile(dat / "stale.lpb", "stale");
    const auto before = snapshot(root);

    store::SyncTarget wrongPassword = target();
    wrongPassword.password = "nope";
    for (const store::SyncTarget& t : {target(closedPort()), wrongPassword}) {
        const store::SyncReport r = store::SyncFileStore(t, files);
        EXPECT_EQ(r.handled, -1);
        EXPECT_FALSE(r.connected);
        EXPECT_FALSE(r.error.empty());
        EXPECT_TRUE(r.uploaded.empty() && r.removed.empty());
        EXPECT_EQ(snapshot(root), before);
    }
}

// The missing second file stops the sync. Only a.lpb went up, c.lpb was never tried, and failing
// names the file that stopped it.
TEST_F(FtpStore, TheFirstFailingFileEndsTheSyncAndIsNamed) {
    std::vector<store::SyncFile> files = {file("a.lpb", bytesOf(100, 1)),
                                          {local / "missing.lpb", "missing.lpb"},
                                          file("c.lpb", bytesOf(100, 3))};
    const store::SyncReport r = store::SyncFileStore(target(), files);
    EXPECT_EQ(r.handled, 1);
    EXPECT_FALSE(r.Complete(files.size()));
    EXPECT_EQ(r.failing, "missing.lpb");
    EXPECT_EQ(r.uploaded, std::vector<std::string>{"a.lpb"});
    EXPECT_TRUE(fs::exists(dat / "a.lpb"));
    EXPECT_FALSE(fs::exists(dat / "c.lpb"));

    // Nothing handled at all is -1 too: the caller then sends the packet way.
    const store::SyncReport none =
        store::SyncFileStore(target(), {{local / "missing.lpb", "missing.lpb"}});
    // handled is -1 here as well, but connected stays true, which separates this from the
    // no-connection case above.
    EXPECT_EQ(none.handled, -1);
    EXPECT_TRUE(none.connected);
    EXPECT_EQ(none.failing, "missing.lpb");
}

// The same a.lpb is sent to two faulty servers rooted in the same folder. With "truncate" the
// server keeps 2999 of 3000 bytes, the sync fails naming the file, and the controller's file keeps
// its old bytes with no entry. With "nosize" the sync succeeds. In both cases no part file is
// left.
TEST_F(FtpStore, AFileTheControllerHoldsShortIsNotTakenForTheOldOne) {
    test::writeFile(dat / "a.lpb", "what the controller plays now");
    for (const char* mode : {"truncate", "nosize"}) {
        SCOPED_TRACE(mode);
        // Restarting the server each time keeps root, so the second mode still finds the old a.lpb
        // that the first mode left in place.
        startServer(mode);
        const std::vector<store::SyncFile> files = {file("a.lpb", bytesOf(3000, 1))};
        const store::SyncReport r = store::SyncFileStore(target(), files);
        if (std::string(mode) == "truncate") {
            EXPECT_EQ(r.handled, -1);
            EXPECT_EQ(r.failing, "a.lpb");
            // The error must give the byte count received against the count sent.
            EXPECT_NE(r.error.find("2999 of 3000"), std::string::npos) << r.error;
            EXPECT_EQ(test::readFile(dat / "a.lpb"), "what the controller plays now");
            EXPECT_FALSE(fs::exists(logs / "a.lpb"));
        } else {
            // Without SIZE the listing tells the size.
            EXPECT_EQ(r.handled, 1) << r.error;
            EXPECT_EQ(test::readFile(dat / "a.lpb"), bytesOf(3000, 1));
        }
        EXPECT_FALSE(fs::exists(dat / "~~a.lpb"));
    }
}

// ---------------------------------------------------------------------------------------------
// The send job against lumivo-sim --ftp.

namespace {

// Writes four files of sizes 48, 300000, 4000 and 900 bytes into disk, with seeds 1 to 4, and lets
// each test start the simulator with or without FTP.
struct SimSend : ::testing::Test {
    test::TempDir dir;
    fs::path store = dir / "store";
    fs::path disk = dir / "disk";
    std::vector<fs::path> files;

    void SetUp() override {
        fs::create_directories(disk);
        const std::pair<const char*, std::size_t> made[] = {
            {"0005.lpp", 48}, {"00050000.lpb", 300000}, {"00050001.lpb", 4000}, {"0005.rsf", 900}};
        int seed = 0;
        for (const auto& [name, size] : made) {
            test::writeFile(disk / name, bytesOf(size, ++seed));
            files.push_back(disk / name);
        }
    }
    std::unique_ptr<Child> sim(bool ftp) {
        std::vector<std::string> args = {LUMIVO_SIM_PATH, "--tcp",   "127.0.0.1:0", "--model",
                                         "0x6200",        "--store", store.string()};
        if (ftp) {
            args.push_back("--ftp");
            args.push_back("0");
        }
        // With FTP the simulator prints two lines: port(0) is its TCP port and port(1) its FTP
        // port.
        return std::make_unique<Child>(args, ftp ? 2 : 1);
    }
    // Describes one TYPE 7, NUMBER 5 screen of the simulator's model, reached over TCP on loopback
    // at tcpPort, and sends the set with the file store at ftpPort.
    send::ScreenSendResult sendTo(std::uint16_t tcpPort, std::uint16_t ftpPort,
                                  const std::vector<fs::path>& set) {
        tagScreenInfo screen;
        screen.TYPE = 7;
        screen.MODEL = 0x6200;
        screen.NUMBER = 5;
        tagCommInfo comm;
        comm.commType = 2;
        comm.hostFlag = 0;
        comm.IPADDR = 0x7F000001;
        comm.IPPORT = tcpPort;
        send::ScreenSendOptions o;
        o.ftpPort = ftpPort;
        o.replyTimeoutMs = 5000;
        CA32DiskMng mng;
        return send::SendScreenFiles(mng, screen, comm, set, o);
    }
    // Each file is looked up in the store under the name send::ControllerName gives it, which need
    // not be its disk name.
    void expectStoreHoldsTheFiles() {
        for (const fs::path& f : files)
            EXPECT_EQ(test::readFile(store / send::ControllerName(f)), test::readFile(f))
                << f.filename();
    }
};

} // namespace

// With FTP up, the send goes through the file store. It writes entries under .filelog, removes the
// stale old.lpb, and a second unchanged send leaves the large file's inode as it was.
TEST_F(SimSend, AFamily7SendGoesThroughTheFileStore) {
    const auto s = sim(true);
    ASSERT_NE(s->port(1), 0) << "lumivo-sim --ftp did not start";
    test::writeFile(store / "old.lpb", "from an earlier playbill");

    const send::ScreenSendResult r = sendTo(s->port(0), s->port(1), files);
    EXPECT_TRUE(r.ok) << r.line << " / " << r.detail;
    EXPECT_TRUE(r.overFtp);
    EXPECT_EQ(r.line, "Kestrel-F[5]: Transmission completed.");
    expectStoreHoldsTheFiles();
    EXPECT_TRUE(fs::exists(store / ".filelog" / "playbill.lpp"));
    EXPECT_FALSE(fs::exists(store / "old.lpb"));

    // Sent again unchanged: the controller's copies are not written again.
    const ino_t before = inodeOf(store / "00050000.lpb");
    const send::ScreenSendResult again = sendTo(s->port(0), s->port(1), files);
    EXPECT_TRUE(again.ok) << again.line;
    EXPECT_EQ(inodeOf(store / "00050000.lpb"), before);
}

TEST_F(SimSend, WithoutFtpTheFilesGoAsPackets) {
    const auto s = sim(false);
    ASSERT_NE(s->port(0), 0);
    // The FTP port given is one nothing listens on, so the send falls back to packets. It still
    // completes, but no .filelog is made.
    const send::ScreenSendResult r = sendTo(s->port(0), closedPort(), files);
    EXPECT_TRUE(r.ok) << r.line << " / " << r.detail;
    EXPECT_FALSE(r.overFtp);
    EXPECT_EQ(r.line, "Kestrel-F[5]: Transmission completed.");
    expectStoreHoldsTheFiles();
    EXPECT_FALSE(fs::exists(store / ".filelog"));
}

TEST_F(SimSend, AFileStoreThatTookOnlySomeFilesFailsNamingTheFile) {
    const auto s = sim(true);
    ASSERT_NE(s->port(1), 0);
    std::vector<fs::path> set = files;
    // Inserted third, so a.lpp and the first .lpb may go up before the sync stops at it.
    set.insert(set.begin() + 2, disk / "00050009.lpb"); // not there
    const send::ScreenSendResult r = sendTo(s->port(0), s->port(1), set);
    EXPECT_FALSE(r.ok);
    EXPECT_TRUE(r.overFtp);
    // The failure text is the fixed head followed by the missing file's name.
    EXPECT_EQ(r.text, "Can't send the file!\n 00050009.lpb");
}

// ---------------------------------------------------------------------------------------------
// lumivo-cli store sync and send through the simulator's FTP.

TEST(StoreCli, SyncAndSendToAFamily7ScreenThroughTheSimulatorsFtp) {
    test::TempDir dir;
    const std::string data = (dir / "data").string();
    const fs::path store = dir / "store";
    Child s({LUMIVO_SIM_PATH, "--tcp", "127.0.0.1:0", "--model", "0x6200", "--store",
             store.string(), "--ftp", "0"},
            2);
    ASSERT_NE(s.port(1), 0);
    // 25088 is 0x6200 written in decimal, the same model the simulator runs.
    auto r = test::runCli({"--data", data, "screens", "add", "--NUMBER", "5", "--MODEL", "25088",
                           "--TYPE", "7", "--COMM.type", "2", "--COMM.host", "0", "--IPADDR",
                           "127.0.0.1", "--IPPORT", std::to_string(s.port(0))});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    r = test::runCli({"--data", data, "doc", "--screen", "5", "new"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    // The CLI reads the FTP port from this settings file. The lines end in CRLF.
    test::writeFile(dir / "data" / "Lumivox.ini",
                    "[CUSTOM]\r\nFTP Port=" + std::to_string(s.port(1)) + "\r\n");

    // The first sync must handle and upload every file. The second finds them all unchanged and
    // uploads nothing.
    r = test::runCli({"--data", data, "store", "sync", "--screen", "5"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    auto j = nlohmann::json::parse(r.out);
    EXPECT_EQ(j["handled"], j["files"]);
    EXPECT_EQ(j["uploaded"].size(), j["files"].get<std::size_t>());
    EXPECT_TRUE(fs::exists(store / "playbill.lpp"));
    EXPECT_TRUE(fs::exists(store / ".filelog" / "playbill.lpp"));

    r = test::runCli({"--data", data, "store", "sync", "--screen", "5"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    j = nlohmann::json::parse(r.out);
    EXPECT_EQ(j["uploaded"].size(), 0u);
    EXPECT_EQ(j["unchanged"].size(), j["files"].get<std::size_t>());

    r = test::runCli({"--data", data, "send", "--screens", "5", "--timeout", "5000"});
    ASSERT_EQ(r.exitCode, 0) << r.err << r.out;
    EXPECT_EQ(nlohmann::json::parse(r.out)["screens"][0]["line"],
              "Kestrel-F[5]: Transmission completed.");

    const std::uint16_t closed = closedPort();
    // With --port pointing at a closed port, the CLI exits with 1, puts the error on stderr, and
    // still prints JSON with handled -1.
    r = test::runCli(
        {"--data", data, "store", "sync", "--screen", "5", "--port", std::to_string(closed)});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(
        r.err.rfind("error: cannot reach the file store at 127.0.0.1:" + std::to_string(closed), 0),
        0u)
        << r.err;
    EXPECT_EQ(nlohmann::json::parse(r.out)["handled"], -1);

    // Only family 7 screens on the network have a store.
    r = test::runCli({"--data", data, "screens", "add", "--NUMBER", "6"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    r = test::runCli({"--data", data, "store", "sync", "--screen", "6"});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_NE(r.err.find("family 7"), std::string::npos) << r.err;
}

TEST(SimFtp, ServesOnlyFamily7AndEndsWithTheSimulator) {
    test::TempDir dir;
    {
        // The model here is not family 7, so the simulator prints no FTP port line and port(0)
        // reads 0.
        Child wrongModel(
            {LUMIVO_SIM_PATH, "--ftp", "0", "--model", "0x5200", "--store", (dir / "s").string()},
            1);
        EXPECT_EQ(wrongModel.port(0), 0) << "family 6 has no file store";
    }
    std::uint16_t ftpPort = 0;
    {
        // The simulator runs with its own FTP user and password. The fixture's usual login is
        // refused (-1), and these credentials upload the file.
        Child s({LUMIVO_SIM_PATH, "--ftp", "0", "--model", "0x6200", "--store",
                 (dir / "s").string(), "--ftp-user", "led", "--ftp-password", "secret"},
                1);
        ftpPort = s.port(0);
        ASSERT_NE(ftpPort, 0);
        test::writeFile(dir / "playbill.lpp", "list");
        store::SyncTarget t;
        t.ip = 0x7F000001;
        t.port = ftpPort;
        t.user = "root";
        t.password = "947260";
        EXPECT_EQ(store::SyncFileStore(t, {{dir / "playbill.lpp", "playbill.lpp"}}).handled, -1);
        t.user = "led";
        t.password = "secret";
        EXPECT_EQ(store::SyncFileStore(t, {{dir / "playbill.lpp", "playbill.lpp"}}).handled, 1);
        EXPECT_EQ(test::readFile(dir / "s" / "playbill.lpp"), "list");
    }
    // The simulator is gone, and its FTP server with it.
    const int sock = ::socket(AF_INET, SOCK_STREAM, 0);
    // After the inner scope, ~Child has ended the simulator, so a connection to its former FTP
    // port must fail.
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(ftpPort);
    EXPECT_NE(::connect(sock, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
    ::close(sock);
}
