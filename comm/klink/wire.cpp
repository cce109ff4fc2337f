/*
 * Builds and checks controller packets and carries them over the three framings. encodePacket lays
 * out the 14-byte header, the payload and a CRC-16 of everything before it. decodePacket runs the
 * same checks in reverse and returns a view into the caller's buffer. streamPacketLength lets a
 * TCP reader find packet boundaries from the first four bytes. For serial and relay routes,
 * frameInto wraps the packet; SerialDeframer, decodeGprsFrame or decodeRelayFrame unwrap it with
 * one shared escape rule but treat a start byte and the buffer's end differently.
 */
#include "comm/klink/wire.h"

#include <algorithm>
#include <cstring>

namespace lumivo::klink {

// Every enumerator has a case, so only a byte cast from the wire that matches none of them reaches
// the nullptr return. A command added to Cmd needs a case here as well.
const char* commandName(Cmd c) {
    switch (c) {
    case Cmd::ReadVersion:
        return "ReadVersion";
    case Cmd::SetTime:
        return "SetTime";
    case Cmd::GetTime:
        return "GetTime";
    case Cmd::GetTempHumi:
        return "GetTempHumi";
    case Cmd::WriteConfig:
        return "WriteConfig";
    case Cmd::ReadPowerSchedule:
        return "ReadPowerSchedule";
    case Cmd::WritePowerSchedule:
        return "WritePowerSchedule";
    case Cmd::ReadBrightness:
        return "ReadBrightness";
    case Cmd::WriteBrightness:
        return "WriteBrightness";
    case Cmd::SendInstantMessage:
        return "SendInstantMessage";
    case Cmd::ReadRunningInfo:
        return "ReadRunningInfo";
    case Cmd::RestartApp:
        return "RestartApp";
    case Cmd::RestartController:
        return "RestartController";
    case Cmd::FormatDisk:
        return "FormatDisk";
    case Cmd::DeleteFiles:
        return "DeleteFiles";
    case Cmd::GetFreeSpace:
        return "GetFreeSpace";
    case Cmd::GetFreeSpace64:
        return "GetFreeSpace64";
    case Cmd::BeginFileUpload:
        return "BeginFileUpload";
    case Cmd::WriteFileBlock:
        return "WriteFileBlock";
    case Cmd::EndFileUpload:
        return "EndFileUpload";
    case Cmd::BeginFastUpload:
        return "BeginFastUpload";
    case Cmd::WriteFastBlock:
        return "WriteFastBlock";
    case Cmd::QueryLostBlocks:
        return "QueryLostBlocks";
    case Cmd::ListFiles:
        return "ListFiles";
    }
    return nullptr;
}

namespace {
// One step of the polynomial per byte value; bit by bit the checksum was most of a block's cost.
struct CrcTable {
    std::uint16_t v[256];
    // Built at compile time. Entry i is the register after byte i is shifted through it MSB first,
    // eight steps, with polynomial 1021 fed back whenever the top bit falls out.
    constexpr CrcTable() : v{} {
        for (int i = 0; i < 256; ++i) {
            auto crc = static_cast<std::uint16_t>(i << 8);
            for (int b = 0; b < 8; ++b)
                crc = (crc & 0x8000) ? static_cast<std::uint16_t>((crc << 1) ^ 0x1021)
                                     : static_cast<std::uint16_t>(crc << 1);
            v[i] = crc;
        }
    }
};
constexpr CrcTable kCrcTable;
} // namespace

// Handles one byte per step: the register's top byte XOR the data byte picks the table entry, and
// the register shifts left by 8. An empty input returns the start value FFFF.
std::uint16_t crc16(const std::uint8_t* data, std::size_t size) {
    std::uint16_t crc = 0xFFFF;
    for (std::size_t i = 0; i < size; ++i)
        crc = static_cast<std::uint16_t>((crc << 8) ^ kCrcTable.v[((crc >> 8) ^ data[i]) & 0xFF]);
    return crc;
}

// All checks come before any write, so out is untouched when 0 is returned. Example: a 10-byte
// payload gives len 26; the CRC covers bytes 0 to 23 and is stored little-endian in bytes 24 and
// 25.
int encodePacket(const Header& h, const std::uint8_t* payload, int payloadLen, std::uint8_t* out,
                 int cap) {
    if (payloadLen < 0) return 0;
    const int len = kOverhead + payloadLen;
    if (len > kMaxPacket || len > cap || out == nullptr) return 0;
    out[off::kHead] = h.head;
    out[off::kVersion] = kProtocolVersion;
    // The length field counts the whole packet including its checksum; decodePacket and
    // streamPacketLength both rely on that.
    putU16(out + off::kLength, static_cast<std::uint16_t>(len));
    out[off::kAddress] = h.address;
    out[off::kCommand] = static_cast<std::uint8_t>(h.command);
    putU16(out + off::kSequence, h.sequence);
    putU32(out + off::kIdCode, h.idCode);
    out[off::kStatus] = h.status;
    out[off::kFlags] = h.flags;
    if (payloadLen > 0)
        std::memmove(out + kHeaderSize, payload, static_cast<std::size_t>(payloadLen));
    const std::uint16_t crc = crc16(out, static_cast<std::size_t>(len - kChecksumSize));
    putU16(out + len - kChecksumSize, crc);
    return len;
}

// Sized for the payload, then trimmed to what was written. A failed encode (too long, or a
// negative length) comes back as an empty vector.
std::vector<std::uint8_t> encodePacket(const Header& h, const std::uint8_t* payload,
                                       int payloadLen) {
    std::vector<std::uint8_t> out(
        static_cast<std::size_t>(kOverhead + (payloadLen > 0 ? payloadLen : 0)));
    const int n = encodePacket(h, payload, payloadLen, out.data(), static_cast<int>(out.size()));
    out.resize(static_cast<std::size_t>(n));
    return out;
}

const char* decodeErrorText(DecodeError e) {
    switch (e) {
    case DecodeError::None:
        return "no error";
    case DecodeError::Short:
        return "packet too short";
    case DecodeError::BadHead:
        return "not a controller packet (first byte)";
    case DecodeError::BadVersion:
        return "unknown protocol version";
    case DecodeError::BadLength:
        return "length field does not match the packet";
    case DecodeError::BadChecksum:
        return "checksum mismatch (damaged packet)";
    }
    return "unknown";
}

DecodeError decodePacket(const std::uint8_t* data, int len, Decoded& out) {
    // Reset first, so after any error out holds defaults and no stale payload pointer.
    out = Decoded{};
    if (data == nullptr || len < kOverhead) return DecodeError::Short;
    if (data[off::kHead] != kHeadRequest && data[off::kHead] != kHeadReply)
        return DecodeError::BadHead;
    if (data[off::kVersion] != kProtocolVersion) return DecodeError::BadVersion;
    const int declared = getU16(data + off::kLength);
    // The length must equal len exactly, so a buffer holding trailing bytes or two packets is
    // rejected as BadLength rather than split.
    if (declared != len || declared > kMaxPacket) return DecodeError::BadLength;
    const std::uint16_t crc = crc16(data, static_cast<std::size_t>(len - kChecksumSize));
    if (crc != getU16(data + len - kChecksumSize)) return DecodeError::BadChecksum;
    out.header.head = data[off::kHead];
    out.header.address = data[off::kAddress];
    // Cast unchecked: an unknown command code passes decoding, and commandName returns nullptr for
    // it.
    out.header.command = static_cast<Cmd>(data[off::kCommand]);
    out.header.sequence = getU16(data + off::kSequence);
    out.header.idCode = getU32(data + off::kIdCode);
    out.header.status = data[off::kStatus];
    out.header.flags = data[off::kFlags];
    // A view into data, not a copy; it stays valid only as long as the caller's buffer does.
    out.payload = data + kHeaderSize;
    out.payloadLen = len - kOverhead;
    return DecodeError::None;
}

// Each byte is checked as soon as it is present, so a bad head is reported after one byte instead
// of four. The returned length may exceed len: the caller keeps reading until that many bytes are
// buffered, then hands them to decodePacket.
int streamPacketLength(const std::uint8_t* data, int len) {
    if (len < 1) return 0;
    if (data[0] != kHeadRequest && data[0] != kHeadReply) return -1;
    if (len < 2) return 0;
    if (data[1] != kProtocolVersion) return -1;
    if (len < 4) return 0;
    const int declared = getU16(data + off::kLength);
    if (declared < kOverhead || declared > kMaxPacket) return -1;
    return declared;
}

// Each of the three special bytes becomes AA followed by its low nibble; A5 becomes AA 05, and the
// deframers restore 05 OR A0 = A5. At worst every byte doubles, plus start and end, hence
// framedCapacity: 3 bytes need at most 8. Returns 0 when cap runs out midway, with out partly
// written.
int frameInto(const std::uint8_t* data, int len, std::uint8_t* out, int cap) {
    if (len < 0 || out == nullptr) return 0;
    int n = 0;
    auto put = [&](std::uint8_t b) {
        if (n >= cap) return false;
        out[n++] = b;
        return true;
    };
    if (!put(kFrameStart)) return 0;
    for (int i = 0; i < len; ++i) {
        const std::uint8_t b = data[i];
        if (b == kFrameStart || b == kFrameEnd || b == kFrameEscape) {
            if (!put(kFrameEscape) || !put(static_cast<std::uint8_t>(b & 0x0F))) return 0;
        } else if (!put(b)) {
            return 0;
        }
    }
    if (!put(kFrameEnd)) return 0;
    return n;
}

std::vector<std::uint8_t> frame(const std::uint8_t* data, int len) {
    // A negative len sizes for zero bytes; frameInto then returns 0, giving an empty vector.
    std::vector<std::uint8_t> out(static_cast<std::size_t>(framedCapacity(len > 0 ? len : 0)));
    const int n = frameInto(data, len, out.data(), static_cast<int>(out.size()));
    out.resize(static_cast<std::size_t>(n));
    return out;
}

// Must be called before the next frame, since feed consumes nothing while done() is true.
void SerialDeframer::reset() {
    n_ = 0;
    escape_ = done_ = overflow_ = started_ = false;
}

int SerialDeframer::feed(const std::uint8_t* data, int len) {
    int i = 0;
    while (i < len && !done_) {
        const std::uint8_t b = data[i++];
        // A start byte drops what was collected and clears overflow at any point, even straight
        // after AA.
        if (b == kFrameStart) {
            n_ = 0;
            escape_ = overflow_ = false;
            started_ = true;
            continue;
        }
        if (!started_) continue;
        if (escape_) {
            escape_ = false;
            const auto v = static_cast<std::uint8_t>((b & 0x0F) | 0xA0);
            // After an overflow, bytes are still consumed up to the end byte but not stored, so
            // length() stays at the capacity.
            if (n_ < cap_)
                out_[n_++] = v;
            else
                overflow_ = true;
            continue;
        }
        if (b == kFrameEnd) {
            done_ = true;
            // Leaves i just past the end byte, so the return value shows the caller where the next
            // frame's bytes begin.
            break;
        }
        if (b == kFrameEscape) {
            escape_ = true;
            continue;
        }
        if (n_ < cap_)
            out_[n_++] = b;
        else
            overflow_ = true;
    }
    return i;
}

// Keeps no state between calls. The escape test comes first, so the byte after AA is always data,
// even A5. A leading A5 is skipped but not required, so a buffer without one is decoded from its
// first byte.
int decodeGprsFrame(const std::uint8_t* in, int len, std::uint8_t* out, int cap) {
    int n = 0;
    bool escape = false;
    for (int i = 0; i < len; ++i) {
        const std::uint8_t b = in[i];
        if (escape) {
            escape = false;
            if (n >= cap) return -1;
            out[n++] = static_cast<std::uint8_t>((b & 0x0F) | 0xA0);
            continue;
        }
        if (b == kFrameStart) {
            if (n == 0) continue;
            break;
        }
        if (b == kFrameEnd) break;
        if (b == kFrameEscape) {
            escape = true;
            continue;
        }
        if (n >= cap) return -1;
        out[n++] = b;
    }
    return n;
}

// Unlike decodeGprsFrame, bytes are ignored until an A5, and a later unescaped A5 discards what
// was collected and starts again instead of ending the frame.
int decodeRelayFrame(const std::uint8_t* in, int len, std::uint8_t* out, int cap) {
    int n = 0;
    bool started = false, escape = false;
    for (int i = 0; i < len; ++i) {
        const std::uint8_t b = in[i];
        if (b == kFrameStart && !escape) {
            started = true;
            n = 0;
            continue;
        }
        if (!started) continue;
        if (escape) {
            escape = false;
            if (n >= cap) return -1;
            out[n++] = static_cast<std::uint8_t>((b & 0x0F) | 0xA0);
            continue;
        }
        if (b == kFrameEnd) break;
        if (b == kFrameEscape) {
            escape = true;
            continue;
        }
        if (n >= cap) return -1;
        out[n++] = b;
    }
    return n;
}

// Each entry is one length byte, the name cut to at most 44 bytes, u32 size LE, u16 year LE, one
// byte each for month, day, hour, minute and second, and a zero pad byte. A 10-byte name therefore
// takes 1 + 10 + 12 = 23 bytes. The casts truncate values wider than their slot.
void appendListEntry(std::vector<std::uint8_t>& payload, const ListEntry& e) {
    const std::size_t nameLen = std::min<std::size_t>(e.name.size(), kListNameMax);
    payload.push_back(static_cast<std::uint8_t>(nameLen));
    payload.insert(payload.end(), e.name.begin(),
                   e.name.begin() + static_cast<std::ptrdiff_t>(nameLen));
    std::uint8_t tail[4 + 8];
    putU32(tail, e.size);
    putU16(tail + 4, static_cast<std::uint16_t>(e.year));
    tail[6] = static_cast<std::uint8_t>(e.month);
    tail[7] = static_cast<std::uint8_t>(e.day);
    tail[8] = static_cast<std::uint8_t>(e.hour);
    tail[9] = static_cast<std::uint8_t>(e.minute);
    tail[10] = static_cast<std::uint8_t>(e.second);
    tail[11] = 0;
    payload.insert(payload.end(), tail, tail + sizeof tail);
}

} // namespace lumivo::klink
