#pragma once
// The relay wire protocol (docs/relay-protocol.md) without sockets: frame layout, the frame
// reader, and bounds-checked payload fields. Shared by the client, the device side, the server
// and the fuzz targets.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

namespace lumivo::comm::relay::wire {

inline constexpr std::uint8_t kMagic0 = 0x4C; // 'L'
inline constexpr std::uint8_t kMagic1 = 0x52; // 'R'
inline constexpr std::uint8_t kVersion = 1;
inline constexpr std::size_t kHeaderBytes = 12;
// Data bytes of one message: a Net relay frame (8 header bytes + data) still fits the 8192-byte
// buffer that the relay channel receives into.
inline constexpr std::size_t kMaxData = 8184;
inline constexpr std::size_t kMaxIdBytes = 64;
inline constexpr std::size_t kMaxCredentialBytes = 64;
inline constexpr std::size_t kMaxErrorText = 200;
// The largest payload any message may carry (DATA to a client: 1 + ID + data).
inline constexpr std::size_t kMaxPayload = 1 + kMaxIdBytes + 1 + kMaxData;

enum class Type : std::uint8_t {
    Login = 0x01,
    Logout = 0x02,
    Register = 0x03,
    Connect = 0x04,
    Disconnect = 0x05,
    Data = 0x06,
    Ok = 0x80,
    Error = 0x81,
    DeviceGone = 0x82,
    PeerOpened = 0x83,
    PeerClosed = 0x84,
};

enum class ErrorCode : std::uint16_t {
    BadMessage = 1,      // a payload that does not parse, or an unknown type
    BadVersion = 2,      // a header with another protocol version
    TooLarge = 3,        // a payload length above kMaxPayload
    BadCredentials = 4,  // unknown user or wrong password
    TooManyFailures = 5, // the third failed login of a connection
    NotLoggedIn = 6,
    AlreadyLoggedIn = 7,
    WrongRole = 8,     // a device asked for a client's operation or the other way round
    NotAllowed = 9,    // the user may not use this device ID
    NoSuchDevice = 10, // no device with that ID is registered
    DeviceBusy = 11,   // another client is connected to the device
    NotConnected = 12, // DATA or DISCONNECT for a device this client is not connected to
    ServerFull = 13,   // the server's connection limit was reached
    LoginTimeout = 14, // no login within the server's time limit
    Replaced = 15,     // the same device ID registered again on a newer connection
};

enum class Mode : std::uint8_t { Net = 1, Gprs = 2 };

// Text for an error code (English, for reports and the CLI).
std::string_view errorText(ErrorCode code);

// Frames are written straight into an output buffer: beginFrame puts a header with a length
// of 0 and returns its offset, the put* helpers append payload fields, endFrame fills in the
// length. Texts longer than 255 bytes are cut by putText8; callers check lengths before.
std::size_t beginFrame(std::vector<std::uint8_t>& out, Type type, std::uint32_t seq);
void endFrame(std::vector<std::uint8_t>& out, std::size_t frameStart);
void putU8(std::vector<std::uint8_t>& out, std::uint8_t v);
void putU16(std::vector<std::uint8_t>& out, std::uint16_t v);
void putText8(std::vector<std::uint8_t>& out, std::string_view text);
void putBytes(std::vector<std::uint8_t>& out, std::span<const std::uint8_t> bytes);

std::span<const std::uint8_t> bytesOf(std::string_view text);

struct Frame {
    Type type{};
    std::uint32_t seq = 0;
    std::span<const std::uint8_t> payload; // valid until the reader is fed again
};

// Cuts a byte stream into frames with a buffer of one largest frame. Reads go straight into
// space(); a header that is not ours (magic, version, length) makes the reader fail for good.
class FrameReader {
public:
    enum class Next { NeedMore, Frame, Bad };

    FrameReader();
    // Where the next received bytes go; never empty while the reader has not failed.
    std::span<std::uint8_t> space();
    void commit(std::size_t n);
    // Copies bytes in (for callers that receive elsewhere); returns how many were taken.
    std::size_t feed(std::span<const std::uint8_t> bytes);
    // The next complete frame. Its payload stays valid until space(), feed() or next() is
    // called again.
    Next next(Frame& frame);
    bool failed() const { return failed_; }
    ErrorCode failure() const { return failure_; }
    std::size_t buffered() const { return end_ - begin_; }

private:
    void compact();

    std::vector<std::uint8_t> buffer_;
    std::size_t begin_ = 0, end_ = 0;
    bool failed_ = false;
    ErrorCode failure_ = ErrorCode::BadMessage;
};

// Reads payload fields with bounds checks; any read past the end marks the cursor bad.
class Cursor {
public:
    explicit Cursor(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}
    std::uint8_t u8();
    std::uint16_t u16();
    // A field of one length byte and that many bytes.
    std::string_view text8();
    std::span<const std::uint8_t> rest();
    bool ok() const { return ok_; }
    bool atEnd() const { return pos_ == bytes_.size(); }

private:
    std::span<const std::uint8_t> bytes_;
    std::size_t pos_ = 0;
    bool ok_ = true;
};

// A device ID: 1 to 64 bytes, each a printable ASCII character other than space.
bool validDeviceId(std::string_view id);

} // namespace lumivo::comm::relay::wire
