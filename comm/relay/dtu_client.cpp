/*
 * Implements the modem side of the DTU byte protocol as a ByteTransport over a TcpLink. open()
 * connects and writes the 21-byte registration. send() escapes user bytes and writes them.
 * receive() feeds raw reads through ModemDecoder and hands out the decoded data buffered in
 * pending_. Control commands found while decoding are answered at once from receive(), and those
 * replies go through write() and its lock, which send() also uses.
 */
#include "comm/relay/dtu_client.h"

#include <algorithm>
#include <chrono>
#include <cstring>

namespace lumivo::comm::relay {

namespace dtu {

namespace {
constexpr std::uint8_t kEscape = 0xFD, kFill = 0xFE;
constexpr std::size_t kMaxReplyText = 1452;
} // namespace

// Bytes 0-3 hold the modem ID and bytes 16-19 hold extra, both little-endian. Bytes 4-15 hold the
// identity, cut at 12 bytes and zero-padded, and byte 20 stays zero. Example: modemId 0x01020304
// gives 04 03 02 01.
std::array<std::uint8_t, kRegistrationBytes>
registration(std::uint32_t modemId, std::string_view identity, std::uint32_t extra) {
    std::array<std::uint8_t, kRegistrationBytes> r{};
    for (std::size_t i = 0; i < 4; ++i) {
        r[i] = static_cast<std::uint8_t>(modemId >> (8 * i));
        r[16 + i] = static_cast<std::uint8_t>(extra >> (8 * i));
    }
    for (std::size_t i = 0; i < kIdentityBytes && i < identity.size(); ++i)
        r[4 + i] = static_cast<std::uint8_t>(identity[i]);
    return r;
}

void escapeAppend(std::span<const std::uint8_t> bytes, std::vector<std::uint8_t>& out) {
    out.reserve(out.size() + bytes.size() + bytes.size() / 8);
    for (std::uint8_t b : bytes) {
        // FD becomes FD ED and FE becomes FD EE, so a lone FE on the wire can only be filler.
        if (b == kEscape || b == kFill) {
            out.push_back(kEscape);
            out.push_back(b == kEscape ? 0xED : 0xEE);
        } else {
            out.push_back(b);
        }
    }
}

std::vector<std::uint8_t> controlReply(std::string_view text) {
    // Example: "OK" gives FD FD 02 02 00 4F 4B 03 00.
    if (text.size() > kMaxReplyText) text = text.substr(0, kMaxReplyText);
    std::vector<std::uint8_t> r{kEscape, kEscape, 0x02,
                                static_cast<std::uint8_t>(text.size() & 0xFF),
                                static_cast<std::uint8_t>(text.size() >> 8)};
    r.insert(r.end(), text.begin(), text.end());
    r.push_back(0x03);
    r.push_back(0x00);
    return r;
}

void ModemDecoder::feed(std::span<const std::uint8_t> bytes, Sink& sink) {
    // This is local, so a command never spans reads and ends with this read, while escape_ carries
    // over.
    bool inCommand = false;
    for (std::uint8_t b : bytes) {
        if (escape_) {
            escape_ = false;
            // FD FD reports any command in progress and starts a new, empty one.
            if (b == kEscape) {
                if (inCommand) sink.onCommand(command_);
                command_.clear();
                inCommand = true;
            } else if (inCommand) {
                // A command's bytes are not escaped.
                command_.push_back(kEscape);
                command_.push_back(b);
            } else if (b == 0xED || b == 0xEE) {
                sink.onData(b == 0xED ? kEscape : kFill);
            } else if (b != kFill) {
                sink.onData(b);
            }
            continue;
        }
        if (b == kEscape) {
            escape_ = true;
        } else if (inCommand) {
            command_.push_back(b);
        } else if (b != kFill) {
            sink.onData(b);
        }
    }
    // An FD left pending at the end of a command is kept as part of it, so the escape state does
    // not leak into the next read.
    if (inCommand) {
        if (escape_) command_.push_back(kEscape);
        escape_ = false;
        sink.onCommand(command_);
        command_.clear();
    }
}

} // namespace dtu

namespace {

using Clock = std::chrono::steady_clock;
constexpr int kWriteTimeoutMs = 10000;

int msLeft(Clock::time_point end) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now());
    return left.count() <= 0 ? 0 : static_cast<int>(left.count());
}

} // namespace

// Decoder sink bound to one DtuClient. Data goes to pending_, and each command is answered with
// the handler's text (or "OK" when there is no handler) and then counted.
struct DtuClient::Collect final : dtu::ModemDecoder::Sink {
    explicit Collect(DtuClient& c) : client(c) {}
    void onData(std::uint8_t b) override { client.pending_.push_back(b); }
    void onCommand(std::span<const std::uint8_t> command) override {
        const std::string text = client.controlHandler_ ? client.controlHandler_(command) : "OK";
        client.write(dtu::controlReply(text));
        ++client.commands_;
    }
    DtuClient& client;
};

void DtuClient::setError(std::string why) {
    std::lock_guard lock(errorLock_);
    error_ = std::move(why);
}

std::string DtuClient::errorText() const {
    std::lock_guard lock(errorLock_);
    return error_;
}

Status DtuClient::open(std::string_view dataCentreIp, std::uint16_t port, std::uint32_t modemId,
                       std::string_view identity, std::uint32_t extra, int timeoutMs) {
    close();
    if (identity.size() > dtu::kIdentityBytes)
        return Status::failure("a DTU identity holds at most 12 bytes");
    if (Status s = link_.connect(dataCentreIp, port, timeoutMs); !s) {
        setError(s.error);
        return s;
    }
    const auto r = dtu::registration(modemId, identity, extra);
    // close() clears the error text, so the write's reason is saved first and set again
    // afterwards.
    if (!write(r)) {
        const std::string why = errorText();
        close();
        setError(why);
        return Status::failure(why);
    }
    return Status::success();
}

void DtuClient::close() {
    link_.close();
    // A fresh decoder keeps an escape left pending from the last connection from being applied to
    // the next one.
    decoder_ = dtu::ModemDecoder{};
    pending_.clear();
    pendingAt_ = 0;
    setError({});
}

bool DtuClient::write(std::span<const std::uint8_t> bytes) {
    std::lock_guard lock(writeLock_);
    if (Status s = link_.writeAll(bytes, kWriteTimeoutMs); !s) {
        setError("data centre: " + s.error);
        return false;
    }
    return true;
}

bool DtuClient::send(std::span<const std::uint8_t> bytes) {
    std::vector<std::uint8_t> wire;
    dtu::escapeAppend(bytes, wire);
    return write(wire);
}

int DtuClient::receive(std::uint8_t* buffer, std::size_t size, int timeoutMs) {
    if (size == 0) return 0;
    const auto end = Clock::now() + std::chrono::milliseconds(timeoutMs < 0 ? 0 : timeoutMs);
    std::array<std::uint8_t, 4096> raw{};
    for (;;) {
        if (pendingAt_ < pending_.size()) {
            const std::size_t n =
                std::min({size, pending_.size() - pendingAt_, std::size_t{0x7FFFFFFF}});
            std::memcpy(buffer, pending_.data() + pendingAt_, n);
            pendingAt_ += n;
            // Once everything is handed out the buffer is emptied, so it does not grow across
            // reads.
            if (pendingAt_ == pending_.size()) {
                pending_.clear();
                pendingAt_ = 0;
            }
            return static_cast<int>(n);
        }
        const int left = msLeft(end);
        const long n = link_.readSome(raw, left);
        if (n < 0) {
            // Keeps an earlier, more specific error, such as a failed reply write.
            if (errorText().empty()) setError("the data centre closed the connection");
            return -1;
        }
        if (n == 0) {
            // Only a spent deadline ends the call with 0; otherwise it reads again.
            if (left == 0) return 0;
            continue;
        }
        // A read may carry only a command or filler and leave pending_ empty, in which case the
        // loop reads again.
        Collect sink(*this);
        decoder_.feed(std::span<const std::uint8_t>(raw.data(), static_cast<std::size_t>(n)), sink);
    }
}

} // namespace lumivo::comm::relay
