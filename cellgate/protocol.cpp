/*
 * Implements the DTU byte protocol with no sockets involved. escapeAppend escapes outgoing bytes.
 * StreamDecoder::feed scans a connection's incoming bytes: runs holding neither FD nor FE are
 * copied straight into Out, and other bytes go one at a time to step. step undoes escapes and uses
 * checkReply to recognise FD FD control replies. Out gathers decoded data and hands it to the
 * DecodeSink in pieces of at most kRecordDataBytes; it flushes before each reply so the sink sees
 * everything in arrival order. The error table and errno mapping supply the C API's texts.
 */
#include "cellgate/protocol.h"

#include <cerrno>
#include <cstring>
#include <string_view>

namespace lumivo::cellgate {

void escapeAppend(std::span<const std::uint8_t> bytes, std::vector<std::uint8_t>& out) {
    // Reserves room for one escape per eight input bytes: 80 bytes reserve 90. Denser FD or FE
    // bytes make push_back grow the vector further.
    out.reserve(out.size() + bytes.size() + bytes.size() / 8);
    for (std::uint8_t b : bytes) {
        // Afterwards FE never appears raw in the output, and FD appears only as the first byte of
        // a pair.
        if (b == kEscapeByte) {
            out.push_back(kEscapeByte);
            out.push_back(0xED);
        } else if (b == kFillByte) {
            out.push_back(kEscapeByte);
            out.push_back(0xEE);
        } else {
            out.push_back(b);
        }
    }
}

namespace {

constexpr std::uint8_t kReplyStart = 0x02;
constexpr std::uint8_t kReplyEnd = 0x03;
constexpr std::size_t kReplyHeader = 3;  // 02 and the length
constexpr std::size_t kReplyTrailer = 2; // 03 and one more byte

// Whether a reply of replyLength bytes whose first text bytes are text can begin with word.
bool mayBegin(std::span<const std::uint8_t> text, std::size_t replyLength, std::string_view word) {
    // A reply too short to hold the word cannot begin with it: L = 2 rules out "ERROR".
    if (replyLength < word.size()) return false;
    // Only the text that has arrived is compared. "ER" with L = 5 still passes, which keeps the
    // reply Incomplete instead of Invalid.
    std::size_t n = text.size() < word.size() ? text.size() : word.size();
    for (std::size_t i = 0; i < n; ++i)
        if (text[i] != static_cast<std::uint8_t>(word[i])) return false;
    return true;
}

} // namespace

ReplyCheck checkReply(std::span<const std::uint8_t> bytes) {
    ReplyCheck r;
    // Nothing yet: Incomplete, with an empty text and 0 consumed.
    if (bytes.empty()) return r;
    if (bytes[0] != kReplyStart) return {ReplyStatus::Invalid, {}, 0};
    if (bytes.size() < kReplyHeader) return r;
    // Little-endian: bytes 05 00 give L = 5.
    std::size_t length = bytes[1] | (std::size_t{bytes[2]} << 8);
    if (length < 2 || length > kRecordDataBytes) return {ReplyStatus::Invalid, {}, 0};
    std::size_t textHave = bytes.size() - kReplyHeader;
    auto text = bytes.subspan(kReplyHeader, textHave < length ? textHave : length);
    // Checking the partial text rejects a non-reply at its first wrong byte instead of waiting for
    // all L bytes.
    if (!mayBegin(text, length, "OK") && !mayBegin(text, length, "ERROR"))
        return {ReplyStatus::Invalid, {}, 0};
    // For example, "OK" with L = 2 makes a 7-byte frame: 02 02 00 'O' 'K' 03 and one more byte.
    // The last byte is never checked.
    std::size_t frame = kReplyHeader + length + kReplyTrailer;
    if (bytes.size() < frame) return r;
    if (bytes[kReplyHeader + length] != kReplyEnd) return {ReplyStatus::Invalid, {}, 0};
    return {ReplyStatus::Valid, text, frame};
}

namespace {

// Whether any byte of the word is FD or FE: a byte is one of them when XOR with it gives zero.
constexpr bool hasEscapeOrFill(std::uint64_t w) {
    // XOR with the repeated byte turns matching bytes into zero. (x - ones) & ~x sets a byte's
    // high bit when that byte is zero; it can also mark bytes above a true zero, but only when one
    // exists, so the yes-or-no answer is exact.
    constexpr std::uint64_t ones = 0x0101010101010101ull, highs = 0x8080808080808080ull;
    std::uint64_t a = w ^ (ones * kEscapeByte), b = w ^ (ones * kFillByte);
    return (((a - ones) & ~a) | ((b - ones) & ~b)) & highs;
}

// The index of the first FD or FE at or after i (n when none), eight bytes at a time.
std::size_t plainRunEnd(const std::uint8_t* p, std::size_t i, std::size_t n) {
    // Whole words are skipped until one holds a match; the byte loop then finds the exact index.
    // memcpy reads the word at any alignment.
    while (i + 8 <= n) {
        std::uint64_t w;
        std::memcpy(&w, p + i, sizeof w);
        if (hasEscapeOrFill(w)) break;
        i += 8;
    }
    while (i < n && p[i] != kEscapeByte && p[i] != kFillByte)
        ++i;
    return i;
}

} // namespace

// Decoded user data collects here until a reply or the end of the receive hands it on.
struct StreamDecoder::Out {
    explicit Out(DecodeSink& s) : sink(s) {}
    DecodeSink& sink;
    // Only the first size bytes are ever read, so the uninitialised tail is harmless.
    std::array<std::uint8_t, kRecordDataBytes> bytes; // filled before use
    std::size_t size = 0;

    void putRun(const std::uint8_t* p, std::size_t n) {
        while (n > 0) {
            // Flushing when the buffer is full before adding keeps every piece at or below 1452
            // bytes: 1452 held plus a run of 10 sends 1452, then keeps 10.
            if (size == bytes.size()) flush();
            std::size_t take = bytes.size() - size < n ? bytes.size() - size : n;
            std::memcpy(bytes.data() + size, p, take);
            size += take;
            p += take;
            n -= take;
        }
    }

    void put(std::uint8_t b) {
        if (size == bytes.size()) flush();
        bytes[size++] = b;
    }
    void flush() {
        if (size > 0) sink.onData(std::span<const std::uint8_t>(bytes.data(), size));
        size = 0;
    }
};

void StreamDecoder::feed(std::span<const std::uint8_t> bytes, DecodeSink& sink) {
    // Out lives only for this call, so the flush at the end hands on a partial piece. Data pieces
    // therefore also end at receive boundaries.
    Out out(sink);
    const std::uint8_t* p = bytes.data();
    const std::size_t n = bytes.size();
    std::size_t i = 0;
    while (i < n) {
        // The fast path is taken only in the plain state. After an FD, or inside a reply, every
        // byte must go through step.
        if (!inReply_ && !escapePending_) {
            // Most bytes stand for themselves: copy runs up to the next FD or FE at once.
            std::size_t j = plainRunEnd(p, i, n);
            out.putRun(p + i, j - i);
            i = j;
            // Stops before step so p[n] is never read.
            if (i == n) break;
        }
        step(p[i++], out);
    }
    out.flush();
}

void StreamDecoder::step(std::uint8_t b, Out& out) {
    if (inReply_) {
        reply_.push_back(b);
        ReplyCheck r = checkReply(reply_);
        if (r.status == ReplyStatus::Incomplete) return;
        inReply_ = false;
        std::vector<std::uint8_t> held;
        // reply_ is emptied before any replay, so bytes stepped again start a fresh state.
        held.swap(reply_);
        if (r.status == ReplyStatus::Valid) {
            // Data decoded before the reply reaches the sink first.
            out.flush();
            out.sink.onReply(r.text);
            return;
        }
        // Not a reply after all: decode what followed FD FD as data. Each nested attempt holds
        // fewer bytes than this one, so this ends.
        for (std::uint8_t h : held)
            step(h, out);
        return;
    }
    if (escapePending_) {
        escapePending_ = false;
        if (b == 0xED) {
            out.put(kEscapeByte);
            return;
        }
        if (b == 0xEE) {
            out.put(kFillByte);
            return;
        }
        // A second FD starts collecting a reply. Its bytes go to reply_, not to the output.
        if (b == kEscapeByte) {
            inReply_ = true;
            return;
        }
        // A single FD gives nothing; b is decoded on its own below.
    }
    // A raw FE is dropped as fill, and an FD waits for the byte after it.
    if (b == kEscapeByte)
        escapePending_ = true;
    else if (b != kFillByte)
        out.put(b);
}

namespace {

// Each index equals its Error value, so entries must stay in enum order.
constexpr const char* kMessages[kMessageCount] = {
    "成功.",                                        // 0
    "侦听端口不能为0。",                            // 1
    "Windows Socket未成功初始化。",                 // 2
    "网络子系统未启用。",                           // 3
    "所指定的地址Socket不支持。",                   // 4
    "一个Socket处理正在处理中并已经阻塞。",         // 5
    "没有文件句柄可供分配。",                       // 6
    "没有足够的缓冲区。",                           // 7
    "所指定的侦听端口不支持。",                     // 8
    "指定的侦听端口错误。",                         // 9
    "所指定的Socket和地址类型不匹配。",             // 10
    "地址被占用。",                                 // 11
    "无效的Socket(未被绑定,或者已经连接上了)",      // 12
    "Socket已经连接上了还对其进行listen操作。",     // 13
    "所提供的描述符并非Socket类型。",               // 14
    "Listen操作不支持这种类型的Socket。",           // 15
    "未知错误。",                                   // 16
    "此台Modem没有在线。",                          // 17
    "Modem信息不能够为空。",                        // 18
    "没有这台Modem(索引号太大,超出了Modem数)",      // 19
    "Socket初始化错误.",                            // 20
    "数据中心服务未启动.",                          // 21
    "上一次的发送出去的控制命令帧还没有得到回应。", // 22
};

constexpr std::size_t textLength(const char* s) {
    std::size_t n = 0;
    while (s[n] != '\0')
        ++n;
    return n;
}

constexpr bool allFitSlots() {
    for (const char* s : kMessages)
        if (textLength(s) >= 100) return false;
    return true;
}
// Checked at compile time, so a longer message stops the build.
static_assert(allFitSlots(), "every message fits a 100-byte slot with its terminator");

} // namespace

const char* messageText(Error error) {
    auto index = static_cast<int>(error);
    // Out-of-range values such as -1 or 23 fall back to error 16's text.
    if (index < 0 || index >= kMessageCount) index = static_cast<int>(Error::Unknown);
    return kMessages[index];
}

Error errorForErrno(int err) {
    switch (err) {
    case ENETDOWN:
        return Error::NetworkDown;
    case EAFNOSUPPORT:
        return Error::AddressFamily;
    case EINPROGRESS:
        return Error::InProgress;
    // Both descriptor-limit errors become error 6. Unlisted codes, e.g. EACCES, become error 16.
    case EMFILE:
    case ENFILE:
        return Error::NoDescriptors;
    case ENOBUFS:
    case ENOMEM:
        return Error::NoBuffers;
    case EPROTONOSUPPORT:
        return Error::Protocol;
    case EPROTOTYPE:
        return Error::ProtocolType;
    case ESOCKTNOSUPPORT:
        return Error::SocketType;
    case EADDRINUSE:
        return Error::AddressInUse;
    case EINVAL:
        return Error::InvalidSocket;
    case EISCONN:
        return Error::AlreadyConnected;
    case ENOTSOCK:
        return Error::NotASocket;
    case EOPNOTSUPP:
        return Error::NotSupported;
    default:
        return Error::Unknown;
    }
}

} // namespace lumivo::cellgate
