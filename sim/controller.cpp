/*
 * Simulates an LED controller at the far end of the link: handle decodes one request packet, drops
 * those not meant for this controller, and, holding mutex_, passes the command to dispatch, whose
 * payload and status it encodes into the reply. dispatch keeps state between calls: a clock
 * offset, brightness and power tables, a temperature adjustment, the instant message being built,
 * one file upload at a time and a listing cursor. Uploaded files are plain files in the store
 * directory, so free space, listing and deletion all read that directory. Commands that set values
 * are recorded by keep.
 */
#include "sim/controller.h"

#include "base/file_access.h"
#include "comm/klink/md5.h"
#include "comm/klink/wire.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <fnmatch.h>
#include <iostream>
#include <sys/stat.h>

namespace lumivo::sim {

using namespace klink;

namespace {

std::uint8_t st(ReplyStatus s) {
    return static_cast<std::uint8_t>(s);
}

// Two bytes: sign in bit 7 of the first, whole degrees in the next 11 bits (capped at 2047),
// tenths in the low nibble of the second. Example: -12.34 gives 123 tenths, whole 12, bytes 0x80
// and 0xC3.
void encodeTemp(double v, std::uint8_t out[2]) {
    const bool neg = v < 0;
    long tenths = static_cast<long>((neg ? -v : v) * 10 + 0.5);
    long whole = std::min(tenths / 10, 2047L);
    out[0] = static_cast<std::uint8_t>((neg ? 0x80 : 0) | ((whole >> 4) & 0x7F));
    out[1] = static_cast<std::uint8_t>((whole & 15) << 4 | (tenths % 10));
}

// The 4 GiB limit covers any size a 32-bit upload size field can announce.
bool readWhole(const std::filesystem::path& p, std::string& out) {
    return static_cast<bool>(readWholeFile(p, std::size_t{1} << 32, out));
}

} // namespace

// Rejecting slashes, backslashes and NUL keeps every name a single entry directly inside the
// store.
bool isSafeStoreName(const std::string& name) {
    // Names beginning with a dot are the store's own (unfinished writes); never a file's.
    if (name.empty() || name.size() > 255 || name[0] == '.') return false;
    for (char c : name)
        if (c == '/' || c == '\\' || c == '\0') return false;
    return true;
}

SimController::SimController(ControllerOptions options)
    : options_(std::move(options)), rng_(options_.seed) {
    // Brightness starts with all 24 entries at 0xFF, the one value WriteBrightness accepts besides
    // 0 to 31.
    std::memset(brightness_, 0xFF, sizeof brightness_);
    std::error_code ec;
    // A failure to create the store is not reported; the directory walks that use an error code
    // then simply find nothing.
    std::filesystem::create_directories(options_.store, ec);
}

bool SimController::roll(double chance) {
    // A chance of 0 or less returns before rng_ is drawn, so a disabled fault does not shift the
    // random sequence of a given seed.
    if (chance <= 0) return false;
    std::lock_guard lock(mutex_);
    return std::uniform_real_distribution<double>(0, 1)(rng_) < chance;
}

int SimController::draw(int upTo) {
    if (upTo <= 0) return 0;
    std::lock_guard lock(mutex_);
    // The bound is inclusive: draw(3) returns 0, 1, 2 or 3.
    return std::uniform_int_distribution<int>(0, upTo)(rng_);
}

void SimController::setTemperature(double celsius) {
    std::lock_guard lock(mutex_);
    options_.temperatureC = celsius;
}

int SimController::restartCount() const {
    std::lock_guard lock(mutex_);
    return restarts_;
}

int SimController::restartControllerCount() const {
    std::lock_guard lock(mutex_);
    return controllerRestarts_;
}

long SimController::requestCount() const {
    std::lock_guard lock(mutex_);
    return requests_;
}

std::vector<std::uint8_t> SimController::instantMessage() const {
    std::lock_guard lock(mutex_);
    return message_;
}

std::vector<Received> SimController::received() const {
    std::lock_guard lock(mutex_);
    return received_;
}

void SimController::keep(const char* command, const std::uint8_t* p, int n) {
    // A negative n keeps an empty payload.
    Received r{command, std::vector<std::uint8_t>(p, p + (n > 0 ? n : 0))};
    if (!options_.journal.empty()) {
        static const char digits[] = "0123456789ABCDEF";
        // Example: payload 01 AB kept as WriteBrightness gives the line "WriteBrightness 01AB".
        std::string line = r.command + " ";
        for (std::uint8_t b : r.payload) {
            line += digits[b >> 4];
            line += digits[b & 15];
        }
        line += '\n';
        // The journal is rewritten whole, so a failed write never leaves it cut short; what an
        // earlier run left in it is kept.
        if (!journalLoaded_) {
            // The earlier journal is read once per run, up to 64 MiB; if it cannot be read the
            // journal starts empty.
            std::string earlier;
            if (readWholeFile(options_.journal, std::size_t{64} << 20, earlier)) journal_ = earlier;
            journalLoaded_ = true;
        }
        journal_ += line;
        if (const Status s = writeFileAtomically(options_.journal, journal_); !s)
            std::cerr << "lumivo-sim: journal: " << s.error << "\n";
    }
    // keep is called from dispatch, which runs with mutex_ held, so received_ needs no lock of its
    // own here.
    received_.push_back(std::move(r));
}

std::time_t SimController::now() const {
    // The controller's clock is host time shifted by the offset that SetTime stores.
    return std::time(nullptr) + clockOffset_;
}

std::uint64_t SimController::usedBytes() const {
    // Sums the sizes of the regular files in the store; subdirectories are not counted.
    std::uint64_t used = 0;
    std::error_code ec;
    for (const auto& e : std::filesystem::directory_iterator(options_.store, ec))
        if (e.is_regular_file(ec)) used += e.file_size(ec);
    return used;
}

bool SimController::alreadyHeld(const std::string& name, std::uint32_t size,
                                const std::uint8_t* info) const {
    // The information block holds the file time in bytes 0 to 5, the tag "md5:" in bytes 6 to 9
    // and the digest in bytes 10 to 25. Without the tag a file is never taken as already held, so
    // it is sent again.
    if (std::memcmp(info + 6, "md5:", 4) != 0) return false;
    std::string bytes;
    if (!readWhole(options_.store / name, bytes) || bytes.size() != size) return false;
    const Md5Digest d = md5Of(bytes);
    return std::memcmp(d.data(), info + 10, 16) == 0;
}

bool SimController::commit(Upload& u, std::uint8_t& status) {
    if (u.data.size() != u.size) {
        status = st(ReplyStatus::Mismatch);
        return false;
    }
    // The digest is checked only when the information block carries the md5 tag; otherwise
    // matching size is enough.
    if (std::memcmp(u.info + 6, "md5:", 4) == 0) {
        const Md5Digest d = md5Of(u.data.data(), u.data.size());
        if (std::memcmp(d.data(), u.info + 10, 16) != 0) {
            status = st(ReplyStatus::Mismatch);
            return false;
        }
    }
    const std::filesystem::path target = options_.store / u.name;
    if (!writeFileAtomically(target, std::string_view(reinterpret_cast<const char*>(u.data.data()),
                                                      u.data.size()))) {
        status = st(ReplyStatus::StorageError);
        return false;
    }
    // The file's time is the one the host sent in the information block (local time).
    std::tm t{};
    // Byte 0 is years after 2000, bytes 1 and 2 month and day with 0 read as 1, bytes 3 to 5 hour,
    // minute and second. tm_isdst -1 lets mktime choose daylight saving for that date.
    t.tm_year = (u.info[0] ? u.info[0] + 2000 : 2000) - 1900;
    t.tm_mon = std::max(1, static_cast<int>(u.info[1])) - 1;
    t.tm_mday = std::max(1, static_cast<int>(u.info[2]));
    t.tm_hour = u.info[3];
    t.tm_min = u.info[4];
    t.tm_sec = u.info[5];
    t.tm_isdst = -1;
    const std::time_t when = std::mktime(&t);
    // When the time cannot be built the file keeps the time of the write; a failing utimensat is
    // not reported either.
    if (when != -1) {
        timespec times[2] = {{when, 0}, {when, 0}};
        ::utimensat(AT_FDCWD, target.c_str(), times, 0);
    }
    // committed lets a repeated EndFileUpload or QueryLostBlocks answer again without writing the
    // file a second time.
    u.committed = true;
    return true;
}

Answer SimController::handle(const std::uint8_t* packet, int length) {
    Decoded d;
    // A packet that fails to decode or is not a request gets no reply at all.
    if (decodePacket(packet, length, d) != DecodeError::None || d.header.head != kHeadRequest)
        return {};
    // screenId 0 answers every address; otherwise only its own address and the broadcast address
    // 0xFF are served.
    if (options_.screenId != 0 && d.header.address != options_.screenId && d.header.address != 0xFF)
        return {};
    // The ID code check is off when idCode is 0, and a packet carrying 0 or 0xFFFFFFFF passes any
    // ID code.
    if (options_.idCode != 0 && d.header.idCode != 0 && d.header.idCode != 0xFFFFFFFF &&
        d.header.idCode != options_.idCode)
        return {};
    std::uint8_t status = st(ReplyStatus::Ok);
    bool reply = true;
    std::vector<std::uint8_t> payload;
    {
        std::lock_guard lock(mutex_);
        // Only packets that pass the filters are counted, and the count rises before dispatch, so
        // ReadRunningInfo includes the request that asks for it.
        ++requests_;
        payload = dispatch(static_cast<std::uint8_t>(d.header.command), d.payload, d.payloadLen,
                           d.header.flags, status, reply);
    }
    // dispatch clears reply for a fast block sent without the want-reply flag and for a block that
    // the fault setting loses.
    if (!reply) return {};
    // The reply reuses the request header, so address, command and ID code echo the request; head,
    // status and flags are replaced, and an error status sends no payload.
    Header h = d.header;
    h.head = kHeadReply;
    h.status = status;
    h.flags = 0;
    if (status != st(ReplyStatus::Ok)) payload.clear();
    Answer a;
    a.reply = true;
    a.packet = encodePacket(h, payload.data(), static_cast<int>(payload.size()));
    return a;
}

std::vector<std::uint8_t> SimController::dispatch(std::uint8_t cmd, const std::uint8_t* p, int n,
                                                  std::uint8_t flags, std::uint8_t& status,
                                                  bool& reply) {
    std::vector<std::uint8_t> out;
    // Every failure path goes through bad, which sets the status and returns an empty payload, so
    // handle sends only the status.
    auto bad = [&](ReplyStatus s = ReplyStatus::BadRequest) {
        status = st(s);
        return std::vector<std::uint8_t>{};
    };
    switch (static_cast<Cmd>(cmd)) {
    case Cmd::ReadVersion: {
        out.assign(8, 0);
        if (options_.currentVersionLayout) {
            out[1] = 0x62;
            out[2] = 0x01; // BIOS 0102
            out[3] = 0x02;
            out[4] = 0x02; // LOGIC 0201
            out[5] = 0x01;
        } else {
            out[1] = 0x00;
            out[2] = 1;
            out[3] = 0;
            out[4] = 2;
            out[5] = 0;
        }
        // Bytes 6 and 7 carry appVersion, high byte first, in both layouts; byte 0 stays 0.
        out[6] = static_cast<std::uint8_t>(options_.appVersion >> 8);
        out[7] = static_cast<std::uint8_t>(options_.appVersion);
        return out;
    }
    case Cmd::SetTime: {
        // The payload is kept before it is checked, so rejected requests also appear in received_;
        // the same holds for the other kept commands.
        keep("SetTime", p, n);
        if (n != 7) return bad();
        // Payload: second, minute, hour, weekday (byte 3, not read), day, month, year after 2000.
        // The time is taken as UTC, and timegm carries a day past the month's end into the next
        // month.
        std::tm t{};
        t.tm_sec = p[0];
        t.tm_min = p[1];
        t.tm_hour = p[2];
        t.tm_mday = p[4];
        t.tm_mon = p[5] - 1;
        t.tm_year = p[6] + 100;
        if (p[0] > 59 || p[1] > 59 || p[2] > 23 || p[4] < 1 || p[4] > 31 || p[5] < 1 || p[5] > 12)
            return bad();
        const std::time_t want = timegm(&t);
        // Only the difference to the host clock is stored, so the controller's clock keeps running
        // after it is set.
        clockOffset_ =
            static_cast<std::int64_t>(want) - static_cast<std::int64_t>(std::time(nullptr));
        return out;
    }
    case Cmd::GetTime: {
        const std::time_t t = now();
        std::tm tm{};
        gmtime_r(&t, &tm);
        // Same layout as SetTime, with the weekday filled in from the shifted clock.
        return {
            static_cast<std::uint8_t>(tm.tm_sec),       static_cast<std::uint8_t>(tm.tm_min),
            static_cast<std::uint8_t>(tm.tm_hour),      static_cast<std::uint8_t>(tm.tm_wday),
            static_cast<std::uint8_t>(tm.tm_mday),      static_cast<std::uint8_t>(tm.tm_mon + 1),
            static_cast<std::uint8_t>(tm.tm_year - 100)};
    }
    case Cmd::GetTempHumi: {
        out.assign(6, 0);
        out[0] = options_.sensorPresent ? 1 : 0;
        // tempAdjust_: the low 6 bits are the amount, bit 0x40 makes it negative, bit 0x80 says it
        // is in Fahrenheit degrees. Example: 0xC3 subtracts 3 °F, about 1.67 °C.
        const int amount = (tempAdjust_ & 0x3F) * ((tempAdjust_ & 0x40) ? -1 : 1);
        double c = options_.temperatureC;
        if (tempAdjust_ & 0x80)
            c += amount * 5.0 / 9.0;
        else
            c += amount;
        // Reply: sensor flag, the Celsius pair, the Fahrenheit pair computed from the adjusted
        // Celsius value, then the adjustment byte as stored.
        encodeTemp(c, out.data() + 1);
        encodeTemp(c * 9.0 / 5.0 + 32.0, out.data() + 3);
        out[5] = tempAdjust_;
        return out;
    }
    case Cmd::WriteConfig:
        keep("WriteConfig", p, n);
        // Any block of 1 to 64 bytes is accepted; only the 6-byte block starting 0, 4 changes
        // anything.
        if (n < 1 || n > 64) return bad();
        if (n == 6 && p[0] == 0 && p[1] == 4) tempAdjust_ = p[4]; // others: accepted, ignored
        return out;
    case Cmd::ReadPowerSchedule:
        // The four schedule bytes come back as last written.
        return {power_, power_ + 4};
    case Cmd::WritePowerSchedule:
        keep("WritePowerSchedule", p, n);
        if (n != 4) return bad();
        std::memcpy(power_, p, 4);
        return out;
    case Cmd::ReadBrightness:
        return {brightness_, brightness_ + 24};
    case Cmd::WriteBrightness:
        keep("WriteBrightness", p, n);
        if (n != 24) return bad();
        // Each of the 24 entries must be 0 to 31 or 0xFF; one bad entry rejects the whole table
        // and nothing is stored.
        for (int i = 0; i < 24; ++i)
            if (p[i] > 31 && p[i] != 0xFF) return bad();
        std::memcpy(brightness_, p, 24);
        return out;
    case Cmd::SendInstantMessage: {
        keep("SendInstantMessage", p, n);
        if (n < 7) return bad();
        // Payload: 32-bit offset, a flag byte whose bit 0 marks the last piece, a 16-bit length,
        // then that many bytes. Pieces must arrive in order: offset 0 starts a new message, any
        // other offset must equal what is built so far. Example: offset 0 with 100 bytes, then
        // offset 100 with 50 bytes and bit 0 set publishes a 150-byte message.
        const std::uint32_t offset = getU32(p);
        const int len = getU16(p + 5);
        if (n != 7 + len || offset > 65536) return bad();
        if (offset == 0) messageBuild_.clear();
        if (offset != messageBuild_.size()) return bad();
        messageBuild_.insert(messageBuild_.end(), p + 7, p + 7 + len);
        // Only the last piece replaces message_; until then instantMessage still returns the
        // previous message.
        if (p[4] & 1) message_ = messageBuild_;
        out.assign(4, 0);
        // The reply is the number of bytes built so far, which is the offset the next piece must
        // carry.
        putU32(out.data(), static_cast<std::uint32_t>(messageBuild_.size()));
        return out;
    }
    case Cmd::ReadRunningInfo: {
        if (n != 1) return bad();
        // Selector 2 gets a fixed eight-byte reply; any other selector gets the restart, request
        // and message-size counters.
        if (p[0] == 2) return {0, 1, 0, 0x00, 0x1D, 0x00, 0x1C, 0};
        out.assign(12, 0);
        putU32(out.data(), static_cast<std::uint32_t>(restarts_));
        putU32(out.data() + 4, static_cast<std::uint32_t>(requests_));
        putU32(out.data() + 8, static_cast<std::uint32_t>(message_.size()));
        return out;
    }
    case Cmd::RestartApp:
    case Cmd::RestartController:
        ++restarts_;
        if (static_cast<Cmd>(cmd) == Cmd::RestartController) ++controllerRestarts_;
        // A restart drops any upload in progress, so the upload must begin again.
        upload_ = Upload{};
        return out;
    case Cmd::FormatDisk:
    case Cmd::DeleteFiles: {
        std::string pattern = "*";
        if (static_cast<Cmd>(cmd) == Cmd::DeleteFiles) {
            if (n < 1) return bad();
            // The pattern is the payload bytes as they stand. "*.*" becomes "*" because fnmatch
            // would otherwise require a dot in the name.
            pattern.assign(reinterpret_cast<const char*>(p), static_cast<std::size_t>(n));
            if (pattern == "*.*") pattern = "*";
        }
        std::error_code ec;
        // Matches are collected first and removed after the walk ends, so the directory does not
        // change while it is being walked.
        std::vector<std::filesystem::path> doomed;
        for (const auto& e : std::filesystem::directory_iterator(options_.store, ec))
            if (e.is_regular_file(ec) &&
                ::fnmatch(pattern.c_str(), e.path().filename().c_str(), 0) == 0)
                doomed.push_back(e.path());
        for (const auto& f : doomed)
            std::filesystem::remove(f, ec);
        return out;
    }
    case Cmd::GetFreeSpace: {
        const std::uint64_t used = usedBytes();
        // Free space is capacity minus the bytes held, never below 0, and capped at 0xFFFFFFFF for
        // the 32-bit reply.
        const std::uint64_t free = used >= options_.capacity ? 0 : options_.capacity - used;
        out.assign(4, 0);
        putU32(out.data(), static_cast<std::uint32_t>(std::min<std::uint64_t>(free, 0xFFFFFFFFu)));
        return out;
    }
    case Cmd::GetFreeSpace64: {
        const std::uint64_t used = usedBytes();
        std::uint64_t free = used >= options_.capacity ? 0 : options_.capacity - used;
        // Eight bytes, least significant first: 0x0102 gives 02 01 00 00 00 00 00 00.
        for (int i = 0; i < 8; ++i, free >>= 8)
            out.push_back(static_cast<std::uint8_t>(free));
        return out;
    }
    case Cmd::BeginFileUpload:
    case Cmd::BeginFastUpload: {
        if (n < 4 + kFileInfoSize + 1) return bad();
        // Payload: 32-bit size, the information block, one name length byte, then the name; the
        // length byte must account for the rest of the payload exactly.
        const std::uint32_t size = getU32(p);
        const int nameLen = p[4 + kFileInfoSize];
        if (n != 5 + kFileInfoSize + nameLen) return bad();
        std::string name(reinterpret_cast<const char*>(p + 5 + kFileInfoSize),
                         static_cast<std::size_t>(nameLen));
        if (!isSafeStoreName(name)) return bad();
        // Reply 2 says the same file is already stored and nothing need be sent; reply 1 opens the
        // upload.
        if (alreadyHeld(name, size, p + 4)) {
            upload_ = Upload{};
            return {2};
        }
        std::error_code ec;
        const auto existing = std::filesystem::file_size(options_.store / name, ec);
        // The file being replaced does not count against the space. Example: capacity 1000 with
        // 900 bytes held, 300 of them under this name, leaves 600 used, so a 400-byte upload fits.
        const std::uint64_t used = usedBytes() - (ec ? 0 : existing);
        if (used + size > options_.capacity) return bad(ReplyStatus::NoSpace);
        upload_ = Upload{};
        upload_.active = true;
        upload_.fast = static_cast<Cmd>(cmd) == Cmd::BeginFastUpload;
        upload_.name = name;
        upload_.size = size;
        std::memcpy(upload_.info, p + 4, kFileInfoSize);
        // A fast upload's buffer is sized up front because its blocks may arrive in any order; an
        // ordinary upload grows as blocks arrive.
        if (upload_.fast) upload_.data.assign(size, 0);
        return {1};
    }
    case Cmd::WriteFileBlock: {
        // The ordinary upload takes blocks strictly in order: a 32-bit offset followed by data,
        // and the offset must equal the bytes held so far.
        if (n < 5 || !upload_.active || upload_.fast) return bad(ReplyStatus::NotFound);
        const std::uint32_t offset = getU32(p);
        const auto len = static_cast<std::uint32_t>(n - 4);
        if (offset == upload_.held && std::uint64_t{upload_.held} + len <= upload_.size) {
            upload_.data.insert(upload_.data.end(), p + 4, p + n);
            upload_.held += len;
        } else if (!(offset + len == upload_.held)) { // a repeated block is no harm
            return bad(ReplyStatus::Mismatch);
        }
        out.assign(4, 0);
        putU32(out.data(), upload_.held);
        return out;
    }
    case Cmd::EndFileUpload: {
        if (n != 4 || !upload_.active || upload_.fast) return bad(ReplyStatus::NotFound);
        // The 32-bit length in the request must equal both the bytes held and the announced size.
        if (getU32(p) != upload_.held || upload_.held != upload_.size)
            return bad(ReplyStatus::Mismatch);
        // When commit fails it has already set the status, so the empty payload goes out with that
        // error.
        if (!upload_.committed && !commit(upload_, status)) return out;
        out.assign(4, 0);
        putU32(out.data(), upload_.held);
        return out;
    }
    case Cmd::WriteFastBlock: {
        // Set first so that the reply choice also holds for the error returns below.
        reply = (flags & kFlagWantReply) != 0;
        if (n < 6 || !upload_.active || !upload_.fast) return bad(ReplyStatus::NotFound);
        const std::uint32_t index = getU32(p);
        const int blockSize = getU16(p + 4);
        const int len = n - 6;
        if (blockSize < 1 || len > blockSize) return bad();
        // The first block fixes the block size and block count for the rest of the upload.
        // Example: size 1000 with block size 256 gives 4 blocks; the last must carry 232 bytes and
        // every other exactly 256.
        if (upload_.blockSize == 0) {
            upload_.blockSize = blockSize;
            upload_.have.assign((upload_.size + static_cast<std::uint32_t>(blockSize) - 1) /
                                    static_cast<std::uint32_t>(blockSize),
                                false);
        }
        if (blockSize != upload_.blockSize) return bad();
        const std::uint64_t start = std::uint64_t{index} * static_cast<std::uint64_t>(blockSize);
        if (index >= upload_.have.size() || start + static_cast<std::uint64_t>(len) > upload_.size)
            return bad();
        const std::uint64_t expect =
            std::min<std::uint64_t>(static_cast<std::uint64_t>(blockSize), upload_.size - start);
        if (static_cast<std::uint64_t>(len) != expect) return bad();
        // A lost block: the controller never saw it (a waited-for block gets no reply either).
        if (options_.faults.loseBlocks > 0 &&
            std::uniform_real_distribution<double>(0, 1)(rng_) < options_.faults.loseBlocks) {
            reply = false;
            return out;
        }
        if (len > 0) std::memcpy(upload_.data.data() + start, p + 6, static_cast<std::size_t>(len));
        // A block sent twice is simply written again; have only records that each index has
        // arrived.
        upload_.have[index] = true;
        return out;
    }
    case Cmd::QueryLostBlocks: {
        if (n != 4 || !upload_.active || !upload_.fast) return bad(ReplyStatus::NotFound);
        // The request carries the block count the host expects, which must match the count fixed
        // by the first block.
        const std::uint32_t count = getU32(p);
        if (upload_.blockSize == 0) {
            // A zero-length upload has no blocks, so a query with count 0 commits it.
            if (upload_.size == 0 && count == 0) {
                if (!upload_.committed && !commit(upload_, status)) return out;
                return {0};
            }
            return bad(ReplyStatus::Mismatch);
        }
        if (count != upload_.have.size()) return bad();
        std::vector<std::uint16_t> lost;
        // At most 36 missing indices are reported per query, lowest first, after a count byte,
        // each as 16 bits low byte first.
        for (std::uint32_t i = 0; i < count && lost.size() < 36; ++i)
            if (!upload_.have[i]) lost.push_back(static_cast<std::uint16_t>(i));
        // With no block missing the file is committed and the reply is a single 0, as for a
        // zero-length upload.
        if (lost.empty()) {
            if (!upload_.committed && !commit(upload_, status)) return out;
            return {0};
        }
        out.push_back(static_cast<std::uint8_t>(lost.size()));
        for (auto v : lost) {
            out.push_back(static_cast<std::uint8_t>(v));
            out.push_back(static_cast<std::uint8_t>(v >> 8));
        }
        return out;
    }
    case Cmd::ListFiles: {
        if (n != 1) return bad();
        // Selector 1 takes a fresh sorted snapshot of the store and starts at its top; any other
        // value continues where the last page stopped.
        if (p[0] == 1) {
            listing_.clear();
            std::error_code ec;
            for (const auto& e : std::filesystem::directory_iterator(options_.store, ec))
                if (e.is_regular_file(ec) && isSafeStoreName(e.path().filename().string()))
                    listing_.push_back(e.path().filename().string());
            std::sort(listing_.begin(), listing_.end());
            listingPos_ = 0;
        }
        std::vector<std::uint8_t> page{0};
        int count = 0;
        // A file removed since the snapshot is skipped and not counted; times are given in local
        // time, the same clock commit used to set them.
        while (count < kListPageEntries && listingPos_ < listing_.size()) {
            const std::string& name = listing_[listingPos_++];
            std::error_code ec;
            const auto path = options_.store / name;
            const auto size = std::filesystem::file_size(path, ec);
            if (ec) continue;
            struct stat sb {};
            if (::stat(path.c_str(), &sb) != 0) continue;
            std::time_t tt = sb.st_mtime;
            std::tm tm{};
            localtime_r(&tt, &tm);
            ListEntry e;
            e.name = name;
            e.size = static_cast<std::uint32_t>(size);
            e.year = tm.tm_year + 1900;
            e.month = tm.tm_mon + 1;
            e.day = tm.tm_mday;
            e.hour = tm.tm_hour;
            e.minute = tm.tm_min;
            e.second = tm.tm_sec;
            appendListEntry(page, e);
            ++count;
        }
        // The first byte is the number of entries, so a page with 0 comes back once the snapshot
        // is used up.
        page[0] = static_cast<std::uint8_t>(count);
        return page;
    }
    }
    // Any command not handled above is answered with Unsupported and no payload.
    return bad(ReplyStatus::Unsupported);
}

} // namespace lumivo::sim
