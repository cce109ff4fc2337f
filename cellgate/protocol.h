#pragma once
// The DTU byte protocol without any sockets: escaping, the receive decoder, the control-reply
// parser, and the error texts. Internal to libcellgate; linked statically into it and into the
// fuzz targets.
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace lumivo::cellgate {

inline constexpr std::size_t kRegistrationBytes = 21;
inline constexpr std::size_t kRecordDataBytes = 1452;
inline constexpr std::size_t kReceiveBytes = 1450;
inline constexpr std::uint8_t kEscapeByte = 0xFD;
inline constexpr std::uint8_t kFillByte = 0xFE;

// Appends bytes to out with FD written as FD ED and FE as FD EE.
void escapeAppend(std::span<const std::uint8_t> bytes, std::vector<std::uint8_t>& out);

enum class ReplyStatus { Incomplete, Valid, Invalid };

struct ReplyCheck {
    ReplyStatus status = ReplyStatus::Incomplete;
    std::span<const std::uint8_t> text; // the L reply bytes when Valid
    std::size_t consumed = 0;           // bytes of the frame when Valid (L + 5)
};

// Looks at the bytes that followed FD FD: 02, u16 length L (little-endian), L bytes of text
// beginning with "OK" or "ERROR", 03, one byte of no meaning. L must be 2 to 1452 (a longer
// reply would not fit a record). Incomplete while the bytes so far can still become a valid
// reply; Invalid as soon as they cannot.
ReplyCheck checkReply(std::span<const std::uint8_t> bytes);

// Receives what the decoder finds, in arrival order. Data pieces hold at most kRecordDataBytes.
class DecodeSink {
public:
    virtual void onData(std::span<const std::uint8_t> bytes) = 0;
    virtual void onReply(std::span<const std::uint8_t> text) = 0;

protected:
    ~DecodeSink() = default;
};

// Decodes the data phase of one connection, one receive at a time. State carried from one
// receive to the next: a trailing FD (so FD | ED split across receives still gives FD) and a
// control reply whose bytes have not all arrived yet. A reply that turns out invalid is decoded
// as data from the byte after FD FD on.
class StreamDecoder {
public:
    void feed(std::span<const std::uint8_t> bytes, DecodeSink& sink);

    bool escapePending() const { return escapePending_; }
    bool replyPending() const { return inReply_; }

private:
    struct Out;
    void step(std::uint8_t b, Out& out);

    bool escapePending_ = false;
    bool inReply_ = false;
    std::vector<std::uint8_t> reply_; // bytes after FD FD while a reply is being collected
};

// The error indexes of the C API (DSGetLastError); their numbers are part of it.
enum class Error : int {
    None = 0,
    PortZero = 1,
    SocketsNotStarted = 2,
    NetworkDown = 3,
    AddressFamily = 4,
    InProgress = 5,
    NoDescriptors = 6,
    NoBuffers = 7,
    Protocol = 8,
    ProtocolType = 9,
    SocketType = 10,
    AddressInUse = 11,
    InvalidSocket = 12, // also: the service already runs
    AlreadyConnected = 13,
    NotASocket = 14,
    NotSupported = 15,
    Unknown = 16,
    NotOnline = 17,
    NullPointer = 18,
    NoSuchIndex = 19,
    Startup = 20,
    NotStarted = 21,
    WaitingReply = 22,
};
inline constexpr int kMessageCount = 23;

// Message table: error -> UTF-8 text (at most 99 bytes). Values outside the table give the text
// of Error::Unknown.
const char* messageText(Error error);

// Error 2-16 for a socket failure given as a Linux error number.
Error errorForErrno(int err);

} // namespace lumivo::cellgate
