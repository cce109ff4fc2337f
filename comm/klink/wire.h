#pragma once
// The layout of controller packets (docs/protocol.md), shared by the host's make/parse functions
// and by the controller side (lumivo-sim). Every reader here takes a pointer and a length and
// never reads past them.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace lumivo::klink {

inline constexpr std::uint8_t kProtocolVersion = 1;
inline constexpr std::uint8_t kHeadRequest = 0x68; // host to controller
inline constexpr std::uint8_t kHeadReply = 0xE8;   // controller to host
inline constexpr int kHeaderSize = 14;
inline constexpr int kChecksumSize = 2;
inline constexpr int kOverhead = kHeaderSize + kChecksumSize;
inline constexpr int kMaxPacket = 4096; // whole packet, unframed

// Serial framing: A5 starts, AE ends, AA escapes the next byte as (byte AND 0F) OR A0.
inline constexpr std::uint8_t kFrameStart = 0xA5;
inline constexpr std::uint8_t kFrameEnd = 0xAE;
inline constexpr std::uint8_t kFrameEscape = 0xAA;

enum class Cmd : std::uint8_t {
    ReadVersion = 0x01,
    SetTime = 0x02,
    GetTime = 0x03,
    GetTempHumi = 0x04,
    WriteConfig = 0x05,
    ReadPowerSchedule = 0x06,
    WritePowerSchedule = 0x07,
    ReadBrightness = 0x08,
    WriteBrightness = 0x09,
    SendInstantMessage = 0x0A,
    ReadRunningInfo = 0x0B,
    RestartApp = 0x0C,
    RestartController = 0x0D,
    FormatDisk = 0x0E,
    DeleteFiles = 0x0F,
    GetFreeSpace = 0x10,
    GetFreeSpace64 = 0x11,
    BeginFileUpload = 0x12,
    WriteFileBlock = 0x13,
    EndFileUpload = 0x14,
    BeginFastUpload = 0x15,
    WriteFastBlock = 0x16,
    QueryLostBlocks = 0x17,
    ListFiles = 0x18,
};
inline constexpr int kCommandCount = 24;
const char* commandName(Cmd c); // nullptr for an unknown code

// Reply status byte.
enum class ReplyStatus : std::uint8_t {
    Ok = 0,
    BadRequest = 1,   // the request's arguments make no sense
    Unsupported = 2,  // unknown command
    NoSpace = 3,      // the store is full
    NotFound = 4,     // no such file, no upload under way
    Mismatch = 5,     // an upload's bytes do not match its size or digest
    StorageError = 6, // the store failed to write
};

// Byte offsets in the header.
namespace off {
inline constexpr int kHead = 0;
inline constexpr int kVersion = 1;
inline constexpr int kLength = 2; // u16 LE, the whole packet with its checksum
inline constexpr int kAddress = 4;
inline constexpr int kCommand = 5;
inline constexpr int kSequence = 6; // u16 LE
inline constexpr int kIdCode = 8;   // u32 LE
inline constexpr int kStatus = 12;
inline constexpr int kFlags = 13;
} // namespace off

// Flags byte of a request.
inline constexpr std::uint8_t kFlagWantReply = 0x01; // WriteFastBlock: answer this block

struct Header {
    std::uint8_t head = 0;
    std::uint8_t address = 255;
    Cmd command{};
    std::uint16_t sequence = 0;
    std::uint32_t idCode = 0;
    std::uint8_t status = 0;
    std::uint8_t flags = 0;
};

// CRC-16/CCITT-FALSE (polynomial 1021, start FFFF).
std::uint16_t crc16(const std::uint8_t* data, std::size_t size);

inline std::uint16_t getU16(const std::uint8_t* p) {
    return static_cast<std::uint16_t>(p[0] | p[1] << 8);
}
inline std::uint32_t getU32(const std::uint8_t* p) {
    return std::uint32_t{p[0]} | std::uint32_t{p[1]} << 8 | std::uint32_t{p[2]} << 16 |
           std::uint32_t{p[3]} << 24;
}
inline void putU16(std::uint8_t* p, std::uint16_t v) {
    p[0] = static_cast<std::uint8_t>(v);
    p[1] = static_cast<std::uint8_t>(v >> 8);
}
inline void putU32(std::uint8_t* p, std::uint32_t v) {
    for (int i = 0; i < 4; ++i)
        p[i] = static_cast<std::uint8_t>(v >> (8 * i));
}

// Writes header + payload + checksum into out (capacity cap). Returns the packet length, or 0
// when it does not fit or is longer than kMaxPacket.
int encodePacket(const Header& h, const std::uint8_t* payload, int payloadLen, std::uint8_t* out,
                 int cap);
std::vector<std::uint8_t> encodePacket(const Header& h, const std::uint8_t* payload,
                                       int payloadLen);

// Why a packet was not accepted.
enum class DecodeError { None, Short, BadHead, BadVersion, BadLength, BadChecksum };
const char* decodeErrorText(DecodeError e);

struct Decoded {
    Header header;
    const std::uint8_t* payload = nullptr; // points into the decoded buffer
    int payloadLen = 0;
};

// Checks one whole unframed packet of exactly len bytes (its length field must equal len).
DecodeError decodePacket(const std::uint8_t* data, int len, Decoded& out);

// On a byte stream without framing (TCP): the length of the packet that starts at data, once
// the first 4 bytes are in; 0 while fewer are in; -1 when they cannot start a packet.
int streamPacketLength(const std::uint8_t* data, int len);

// Framing for the serial, DTU and relay (GPRS) routes. Returns the framed length or 0 when it
// does not fit into cap.
int frameInto(const std::uint8_t* data, int len, std::uint8_t* out, int cap);
std::vector<std::uint8_t> frame(const std::uint8_t* data, int len);
// The most bytes frameInto can write for len bytes.
constexpr int framedCapacity(int len) {
    return 2 * len + 2;
}

// Serial deframer, fed byte by byte or in chunks: A5 drops what was collected and starts again;
// AE ends the frame; AA escapes the next byte. Bytes beyond `capacity` are not stored: such a
// frame ends as overflowed. Bytes before the first A5 are line noise and ignored, an AE among
// them too: noise never ends a receive with a frame of garbage.
class SerialDeframer {
public:
    explicit SerialDeframer(std::uint8_t* out, int capacity) : out_(out), cap_(capacity) {}
    // Feeds bytes; returns the number consumed. Stops after an end byte (done() is then true).
    int feed(const std::uint8_t* data, int len);
    bool done() const { return done_; }
    bool overflowed() const { return overflow_; }
    int length() const { return n_; }
    void reset();

private:
    std::uint8_t* out_;
    int cap_;
    int n_ = 0;
    bool escape_ = false;
    bool done_ = false;
    bool overflow_ = false;
    bool started_ = false;
};

// GPRS (external DTU) decoding of one received buffer: A5 when nothing is collected yet is
// skipped, A5 after collected bytes ends the frame; AE ends it; AA escapes; the end of the
// buffer ends it too. Returns the decoded length, or -1 when it would exceed cap.
int decodeGprsFrame(const std::uint8_t* in, int len, std::uint8_t* out, int cap);

// Relay (GPRS) decoding of one received buffer: bytes before the first A5 are ignored; A5
// restarts; AE ends; AA escapes; the end of the buffer ends. -1 when it would exceed cap.
int decodeRelayFrame(const std::uint8_t* in, int len, std::uint8_t* out, int cap);

// Compact listing entry on the wire (ListFiles reply), and the 200-byte record the parse gives.
inline constexpr int kListRecordSize = 200;
inline constexpr int kListNameMax = 44;
inline constexpr int kListPageEntries = 4;
struct ListEntry {
    std::string name; // at most kListNameMax bytes on the wire
    std::uint32_t size = 0;
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
};
void appendListEntry(std::vector<std::uint8_t>& payload, const ListEntry& e);

// Information block of an upload (30 bytes).
inline constexpr int kFileInfoSize = 30;

} // namespace lumivo::klink
