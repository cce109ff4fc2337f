/*
 * Builds controller request packets into caller buffers and checks and unpacks the replies, with
 * one handle per request. LinkCreate gives a Link its kind, address, ID code and a sequence number
 * from a process-wide counter. Each Make function goes through make, which stamps these into a
 * Header, encodes it with encodePacket and, for the serial and relay-GPRS kinds, wraps it with
 * frameInto. Each Parse function goes through check, which rejects any reply that does not answer
 * the same command and sequence with an Ok status; the per-command payload rules apply after that.
 */
#include "comm/klink/klink.h"

#include "comm/klink/wire.h"

#include <atomic>
#include <cstring>
#include <string>

namespace lumivo::klink {

struct Link {
    int kind = 0;
    std::uint8_t address = 255;
    std::uint32_t idCode = 0;
    // Copied into every request made with this handle and compared with each reply's sequence, so
    // a reply meant for another handle's request fails as kErrStale.
    std::uint16_t sequence = 0;
    std::string deviceId;
};

namespace {

// Starts at 1 and is bumped once per LinkCreate. Being a uint16, it wraps to 0 after 65535, so
// handles created 65536 apart share a number. Relaxed order is enough here because only the value
// each fetch_add returns is used.
std::atomic<std::uint16_t> nextSequence{1};

// Only the serial and relay-GPRS kinds wrap packets with frameInto. The network and relay-Net
// kinds send the encoded packet bare.
bool framed(const Link* h) {
    return h->kind == kKindSerial || h->kind == kKindRelayGprs;
}

// Makes a request of `cmd` with `payload` into buf (framed where the kind frames).
int make(KLinkHandle h, std::uint8_t* buf, int size, Cmd cmd, const std::uint8_t* payload,
         int payloadLen, std::uint8_t flags = 0) {
    // A null handle or buffer, or a size of 0 or less, makes no packet and returns 0, like any
    // other failure.
    if (h == nullptr || buf == nullptr || size <= 0) return 0;
    Header hd;
    hd.head = kHeadRequest;
    hd.address = h->address;
    hd.command = cmd;
    hd.sequence = h->sequence;
    hd.idCode = h->idCode;
    hd.flags = flags;
    // Unframed kinds encode straight into the caller's buffer. Framed kinds encode into raw first,
    // because frameInto takes the finished packet and writes the framed form into buf.
    if (!framed(h)) return encodePacket(hd, payload, payloadLen, buf, size);
    std::uint8_t raw[kMaxPacket];
    const int n = encodePacket(hd, payload, payloadLen, raw, kMaxPacket);
    // An encode failure returns 0 here instead of framing an empty packet.
    if (n == 0) return 0;
    return frameInto(raw, n, buf, size);
}

int make0(KLinkHandle h, std::uint8_t* buf, int size, Cmd cmd) {
    return make(h, buf, size, cmd, nullptr, 0);
}

// Checks the reply envelope; on success `d` holds the payload.
int check(KLinkHandle h, const std::uint8_t* buf, int len, Cmd cmd, Decoded& d) {
    // The tests run in this order and the first failure wins. A reply for another command and
    // another sequence therefore reports kErrWrongCommand, not kErrStale.
    if (h == nullptr || buf == nullptr) return kErrMalformed;
    // buf is decoded exactly as given, with no unframing step, so a framed kind's reply must be
    // unframed before it reaches any Parse function.
    if (decodePacket(buf, len, d) != DecodeError::None) return kErrMalformed;
    if (d.header.head != kHeadReply) return kErrMalformed;
    if (d.header.command != cmd) return kErrWrongCommand;
    if (d.header.sequence != h->sequence) return kErrStale;
    if (d.header.status != static_cast<std::uint8_t>(ReplyStatus::Ok)) return kErrRefused;
    return 0;
}

// A reply that carries nothing: 0 on success.
int parseEmpty(KLinkHandle h, const std::uint8_t* buf, int len, Cmd cmd) {
    // Any payload length is accepted, since only the envelope is checked. check itself returns
    // only 0 or a negative code.
    Decoded d;
    const int r = check(h, buf, len, cmd, d);
    return r < 0 ? r : 0;
}

// A reply of exactly `want` bytes (or at least, when atLeast) copied into out.
int parseBytes(KLinkHandle h, const std::uint8_t* buf, int len, Cmd cmd, std::uint8_t* out,
               int outSize, int want, bool atLeast) {
    Decoded d;
    const int r = check(h, buf, len, cmd, d);
    if (r < 0) return r;
    // want is a minimum when atLeast is set and an exact length otherwise. For example,
    // ReadVersion passes 8 with atLeast, so a 12-byte payload passes and a 7-byte one gives
    // kErrBadPayload.
    if (atLeast ? d.payloadLen < want : d.payloadLen != want) return kErrBadPayload;
    // The copy is capped at outSize: a 12-byte payload with outSize 10 copies 10 bytes and returns
    // 10. A null out or a negative outSize copies nothing and returns 0, even though the reply was
    // valid.
    int n = d.payloadLen < outSize ? d.payloadLen : outSize;
    if (n < 0 || out == nullptr) n = 0;
    if (n > 0) std::memcpy(out, d.payload, static_cast<std::size_t>(n));
    return n;
}

// Lays out the payload as fileSize (u32), then kFileInfoSize info bytes (zeros when info is null),
// then one name-length byte, then the name without its terminator. A null, empty or
// longer-than-255-character name makes nothing. p is sized for the longest name.
int makeUploadBegin(KLinkHandle h, std::uint8_t* buf, int size, Cmd cmd, const char* name,
                    std::uint32_t fileSize, const std::uint8_t info[30]) {
    if (name == nullptr) return 0;
    const std::size_t nameLen = std::strlen(name);
    if (nameLen == 0 || nameLen > 255) return 0;
    std::uint8_t p[4 + kFileInfoSize + 1 + 255];
    putU32(p, fileSize);
    if (info)
        std::memcpy(p + 4, info, kFileInfoSize);
    else
        std::memset(p + 4, 0, kFileInfoSize);
    p[4 + kFileInfoSize] = static_cast<std::uint8_t>(nameLen);
    std::memcpy(p + 5 + kFileInfoSize, name, nameLen);
    return make(h, buf, size, cmd, p, static_cast<int>(5 + kFileInfoSize + nameLen));
}

int parseUploadBegin(KLinkHandle h, const std::uint8_t* buf, int len, Cmd cmd) {
    Decoded d;
    const int r = check(h, buf, len, cmd, d);
    if (r < 0) return r;
    // The reply must be exactly one byte holding 1 or 2, and that byte becomes the result.
    // Anything else is kErrBadPayload.
    if (d.payloadLen != 1 || (d.payload[0] != 1 && d.payload[0] != 2)) return kErrBadPayload;
    return d.payload[0];
}

int parseHeld(KLinkHandle h, const std::uint8_t* buf, int len, Cmd cmd, std::uint32_t* state) {
    Decoded d;
    const int r = check(h, buf, len, cmd, d);
    if (r < 0) return r;
    if (d.payloadLen != 4) return kErrBadPayload;
    // The 4-byte value is stored only when state is non-null; the result is 1 either way.
    if (state) *state = getU32(d.payload);
    return 1;
}

} // namespace

const char* parseErrorText(int result) {
    switch (result) {
    case kErrMalformed:
        return "the reply is damaged or not a controller reply";
    case kErrWrongCommand:
        return "the reply answers another command";
    case kErrStale:
        return "the reply answers an earlier request";
    case kErrRefused:
        return "the controller refused the request";
    case kErrBadPayload:
        return "the reply's contents do not fit the command";
    // Negative codes not listed above get a generic text, and results of 0 or more get the empty
    // string.
    default:
        return result < 0 ? "the reply was not understood" : "";
    }
}

// Allocates with new, so LinkFree, which uses plain delete, is the matching release. The handle's
// sequence is fixed here and reused by every make and check on it.
KLinkHandle LinkCreate(int kind, std::uint8_t screenId, std::uint32_t idCode) {
    auto* h = new Link;
    h->kind = kind;
    h->address = screenId;
    h->idCode = idCode;
    h->sequence = nextSequence.fetch_add(1, std::memory_order_relaxed);
    return h;
}

void LinkFree(KLinkHandle h) {
    delete h;
}

// Only what = 1 is accepted. A null text stores an empty device ID instead of failing.
int KLink_CommData_SetParam(KLinkHandle h, int what, const char* text) {
    if (h == nullptr || what != 1) return 0;
    h->deviceId = text ? text : "";
    return 1;
}

// The returned pointer points into the handle's string. It is valid only until the next SetParam
// on this handle or LinkFree.
const char* KLink_CommData_DeviceId(KLinkHandle h) {
    return h ? h->deviceId.c_str() : "";
}

int KLink_MakeReadVersionData(KLinkHandle h, std::uint8_t* buf, int size) {
    return make0(h, buf, size, Cmd::ReadVersion);
}
int KLink_MakeSetTimeData(KLinkHandle h, std::uint8_t* buf, int size, const std::uint8_t t7[7]) {
    if (t7 == nullptr) return 0;
    return make(h, buf, size, Cmd::SetTime, t7, 7);
}
int KLink_MakeGetTimeData(KLinkHandle h, std::uint8_t* buf, int size) {
    return make0(h, buf, size, Cmd::GetTime);
}
int KLink_MakeGetTempHumiData(KLinkHandle h, std::uint8_t* buf, int size, int item) {
    // The item selector must fit in one unsigned byte (0 to 255) and is sent as the whole payload.
    if (item < 0 || item > 255) return 0;
    const auto b = static_cast<std::uint8_t>(item);
    return make(h, buf, size, Cmd::GetTempHumi, &b, 1);
}
int KLink_MakeWriteConfigData(KLinkHandle h, std::uint8_t* buf, int size, const std::uint8_t* data,
                              int len) {
    // Config data of 1 to 64 bytes is passed through unchanged as the payload.
    if (data == nullptr || len < 1 || len > 64) return 0;
    return make(h, buf, size, Cmd::WriteConfig, data, len);
}
int KLink_MakeReadPowerScheduleData(KLinkHandle h, std::uint8_t* buf, int size) {
    return make0(h, buf, size, Cmd::ReadPowerSchedule);
}
int KLink_MakeWritePowerScheduleData(KLinkHandle h, std::uint8_t* buf, int size,
                                     const std::uint8_t p4[4]) {
    if (p4 == nullptr) return 0;
    return make(h, buf, size, Cmd::WritePowerSchedule, p4, 4);
}
int KLink_MakeReadBrightnessData(KLinkHandle h, std::uint8_t* buf, int size) {
    return make0(h, buf, size, Cmd::ReadBrightness);
}
int KLink_MakeWriteBrightnessData(KLinkHandle h, std::uint8_t* buf, int size,
                                  const std::uint8_t p24[24]) {
    if (p24 == nullptr) return 0;
    return make(h, buf, size, Cmd::WriteBrightness, p24, 24);
}
int KLink_MakeSendInstantMessageData(KLinkHandle h, std::uint8_t* buf, int size,
                                     const std::uint8_t* piece, int len, int isLast,
                                     std::uint32_t offset) {
    // The payload is the offset (u32), a last-piece flag byte, the piece length (u16) and up to
    // 1024 bytes; a 100-byte piece makes a 107-byte payload. An empty piece may have a null
    // pointer.
    if (len < 0 || len > 1024 || (len > 0 && piece == nullptr)) return 0;
    std::uint8_t p[4 + 1 + 2 + 1024];
    putU32(p, offset);
    p[4] = isLast ? 1 : 0;
    putU16(p + 5, static_cast<std::uint16_t>(len));
    if (len > 0) std::memcpy(p + 7, piece, static_cast<std::size_t>(len));
    return make(h, buf, size, Cmd::SendInstantMessage, p, 7 + len);
}
int KLink_MakeReadRunningInfoData(KLinkHandle h, std::uint8_t* buf, int size, int item) {
    if (item < 0 || item > 255) return 0;
    const auto b = static_cast<std::uint8_t>(item);
    return make(h, buf, size, Cmd::ReadRunningInfo, &b, 1);
}
int KLink_MakeRestartAppData(KLinkHandle h, std::uint8_t* buf, int size) {
    return make0(h, buf, size, Cmd::RestartApp);
}
int KLink_MakeRestartControllerData(KLinkHandle h, std::uint8_t* buf, int size) {
    return make0(h, buf, size, Cmd::RestartController);
}
int KLink_MakeFormatDiskData(KLinkHandle h, std::uint8_t* buf, int size) {
    return make0(h, buf, size, Cmd::FormatDisk);
}
int KLink_MakeDeleteFilesData(KLinkHandle h, std::uint8_t* buf, int size, const char* pattern) {
    if (pattern == nullptr) return 0;
    const std::size_t n = std::strlen(pattern);
    // The pattern is sent as its 1 to 255 characters alone, with no length byte and no terminator,
    // so the payload length marks its end.
    if (n == 0 || n > 255) return 0;
    return make(h, buf, size, Cmd::DeleteFiles, reinterpret_cast<const std::uint8_t*>(pattern),
                static_cast<int>(n));
}
int KLink_MakeGetFreeSpaceData(KLinkHandle h, std::uint8_t* buf, int size) {
    return make0(h, buf, size, Cmd::GetFreeSpace);
}
int KLink_MakeGetFreeSpace64Data(KLinkHandle h, std::uint8_t* buf, int size) {
    return make0(h, buf, size, Cmd::GetFreeSpace64);
}
int KLink_MakeBeginFileUploadData(KLinkHandle h, std::uint8_t* buf, int size,
                                  const char* remoteName, std::uint32_t fileSize,
                                  const std::uint8_t info[30]) {
    return makeUploadBegin(h, buf, size, Cmd::BeginFileUpload, remoteName, fileSize, info);
}
int KLink_MakeWriteFileBlockData(KLinkHandle h, std::uint8_t* buf, int size,
                                 const std::uint8_t* data, int len, std::uint32_t state) {
    // The payload is the state (u32), sent as given, followed by 1 to 2048 data bytes. An empty
    // block is refused.
    if (len < 1 || len > 2048 || data == nullptr) return 0;
    std::uint8_t p[4 + 2048];
    putU32(p, state);
    std::memcpy(p + 4, data, static_cast<std::size_t>(len));
    return make(h, buf, size, Cmd::WriteFileBlock, p, 4 + len);
}
int KLink_MakeEndFileUploadData(KLinkHandle h, std::uint8_t* buf, int size, std::uint32_t state) {
    std::uint8_t p[4];
    putU32(p, state);
    return make(h, buf, size, Cmd::EndFileUpload, p, 4);
}
int KLink_MakeBeginFastUploadData(KLinkHandle h, std::uint8_t* buf, int size,
                                  const char* remoteName, std::uint32_t fileSize,
                                  const std::uint8_t info[30]) {
    return makeUploadBegin(h, buf, size, Cmd::BeginFastUpload, remoteName, fileSize, info);
}
int KLink_MakeWriteFastBlockData(KLinkHandle h, std::uint8_t* buf, int size,
                                 const std::uint8_t* data, int len, std::uint32_t index,
                                 int blockSize, int wait) {
    // len may be 0 (with null data) but never more than blockSize, and blockSize must be 1 to
    // 2048. The payload is index (u32), blockSize (u16), then the data.
    if (len < 0 || len > 2048 || blockSize < 1 || blockSize > 2048 || len > blockSize ||
        (len > 0 && data == nullptr))
        return 0;
    std::uint8_t p[6 + 2048];
    putU32(p, index);
    putU16(p + 4, static_cast<std::uint16_t>(blockSize));
    if (len > 0) std::memcpy(p + 6, data, static_cast<std::size_t>(len));
    // With wait set, the header carries kFlagWantReply; otherwise the flags stay 0.
    return make(h, buf, size, Cmd::WriteFastBlock, p, 6 + len, wait ? kFlagWantReply : 0);
}
int KLink_MakeQueryLostBlocksData(KLinkHandle h, std::uint8_t* buf, int size,
                                  std::uint32_t blockCount) {
    std::uint8_t p[4];
    putU32(p, blockCount);
    return make(h, buf, size, Cmd::QueryLostBlocks, p, 4);
}
int KLink_MakeListFilesData(KLinkHandle h, std::uint8_t* buf, int size, int first) {
    // Any non-zero first becomes the byte 1.
    const std::uint8_t b = first ? 1 : 0;
    return make(h, buf, size, Cmd::ListFiles, &b, 1);
}

int KLink_ParseReadVersionRet2(KLinkHandle h, const std::uint8_t* buf, int len, std::uint8_t* out,
                               int outSize) {
    return parseBytes(h, buf, len, Cmd::ReadVersion, out, outSize, 8, true);
}
int KLink_ParseSetTimeRet(KLinkHandle h, const std::uint8_t* buf, int len) {
    return parseEmpty(h, buf, len, Cmd::SetTime);
}
int KLink_ParseGetTimeRet(KLinkHandle h, const std::uint8_t* buf, int len, std::uint8_t* out,
                          int outSize) {
    return parseBytes(h, buf, len, Cmd::GetTime, out, outSize, 7, false);
}
int KLink_ParseGetTempHumiRet(KLinkHandle h, const std::uint8_t* buf, int len, std::uint8_t* out,
                              int outSize) {
    return parseBytes(h, buf, len, Cmd::GetTempHumi, out, outSize, 6, false);
}
int KLink_ParseWriteConfigRet(KLinkHandle h, const std::uint8_t* buf, int len) {
    return parseEmpty(h, buf, len, Cmd::WriteConfig);
}
int KLink_ParseReadPowerScheduleRet(KLinkHandle h, const std::uint8_t* buf, int len,
                                    std::uint8_t* out, int outSize) {
    return parseBytes(h, buf, len, Cmd::ReadPowerSchedule, out, outSize, 4, false);
}
int KLink_ParseWritePowerScheduleRet(KLinkHandle h, const std::uint8_t* buf, int len) {
    return parseEmpty(h, buf, len, Cmd::WritePowerSchedule);
}
int KLink_ParseReadBrightnessRet(KLinkHandle h, const std::uint8_t* buf, int len, std::uint8_t* out,
                                 int outSize) {
    return parseBytes(h, buf, len, Cmd::ReadBrightness, out, outSize, 24, false);
}
int KLink_ParseWriteBrightnessRet(KLinkHandle h, const std::uint8_t* buf, int len) {
    return parseEmpty(h, buf, len, Cmd::WriteBrightness);
}
int KLink_ParseSendInstantMessageRet(KLinkHandle h, const std::uint8_t* buf, int len,
                                     std::uint8_t* out, int outSize) {
    // want 0 with atLeast accepts any payload, including an empty one, which returns 0.
    return parseBytes(h, buf, len, Cmd::SendInstantMessage, out, outSize, 0, true);
}
int KLink_ParseReadRunningInfoRet(KLinkHandle h, const std::uint8_t* buf, int len,
                                  std::uint8_t* out, int outSize) {
    // At least one byte must come; a longer reply is copied up to outSize.
    return parseBytes(h, buf, len, Cmd::ReadRunningInfo, out, outSize, 1, true);
}
int KLink_ParseRestartAppRet(KLinkHandle h, const std::uint8_t* buf, int len) {
    // Success is reported as 1 here, while FormatDisk and DeleteFiles report 0.
    const int r = parseEmpty(h, buf, len, Cmd::RestartApp);
    return r < 0 ? r : 1;
}
int KLink_ParseRestartControllerRet(KLinkHandle h, const std::uint8_t* buf, int len) {
    const int r = parseEmpty(h, buf, len, Cmd::RestartController);
    return r < 0 ? r : 1;
}
int KLink_ParseFormatDiskRet(KLinkHandle h, const std::uint8_t* buf, int len) {
    return parseEmpty(h, buf, len, Cmd::FormatDisk);
}
int KLink_ParseDeleteFilesRet(KLinkHandle h, const std::uint8_t* buf, int len) {
    return parseEmpty(h, buf, len, Cmd::DeleteFiles);
}
int KLink_ParseGetFreeSpaceRet2(KLinkHandle h, const std::uint8_t* buf, int len) {
    Decoded d;
    const int r = check(h, buf, len, Cmd::GetFreeSpace, d);
    if (r < 0) return r;
    if (d.payloadLen != 4) return kErrBadPayload;
    const std::uint32_t v = getU32(d.payload);
    // Values above the int range are capped, so a reported 0xFFFFFFFF gives 2147483647.
    return v > 0x7FFFFFFFu ? 0x7FFFFFFF : static_cast<int>(v);
}
int KLink_ParseGetFreeSpace64Ret(KLinkHandle h, const std::uint8_t* buf, int len, std::uint8_t* out,
                                 int outSize) {
    Decoded d;
    const int r = check(h, buf, len, Cmd::GetFreeSpace64, d);
    if (r < 0) return r;
    // A payload of 1 to 8 bytes passes. The result is the count copied, which is min(payloadLen,
    // outSize), or 0 when out is null or outSize is not positive.
    if (d.payloadLen < 1 || d.payloadLen > 8) return kErrBadPayload;
    const int n = d.payloadLen < outSize ? d.payloadLen : outSize;
    if (n > 0 && out) std::memcpy(out, d.payload, static_cast<std::size_t>(n));
    return out ? (n > 0 ? n : 0) : 0;
}
int KLink_ParseBeginFileUploadRet(KLinkHandle h, const std::uint8_t* buf, int len) {
    return parseUploadBegin(h, buf, len, Cmd::BeginFileUpload);
}
int KLink_ParseWriteFileBlockRet(KLinkHandle h, const std::uint8_t* buf, int len,
                                 std::uint32_t* state) {
    return parseHeld(h, buf, len, Cmd::WriteFileBlock, state);
}
int KLink_ParseEndFileUploadRet(KLinkHandle h, const std::uint8_t* buf, int len,
                                std::uint32_t* state) {
    return parseHeld(h, buf, len, Cmd::EndFileUpload, state);
}
int KLink_ParseBeginFastUploadRet(KLinkHandle h, const std::uint8_t* buf, int len) {
    return parseUploadBegin(h, buf, len, Cmd::BeginFastUpload);
}
int KLink_ParseWriteFastBlockRet(KLinkHandle h, const std::uint8_t* buf, int len) {
    const int r = parseEmpty(h, buf, len, Cmd::WriteFastBlock);
    return r < 0 ? r : 1;
}
int KLink_ParseQueryLostBlocksRet(KLinkHandle h, const std::uint8_t* buf, int len,
                                  std::uint8_t* out, int outSize) {
    Decoded d;
    const int r = check(h, buf, len, Cmd::QueryLostBlocks, d);
    if (r < 0) return r;
    if (d.payloadLen < 1) return kErrBadPayload;
    const int n = d.payload[0];
    // 255 is a marker that needs a one-byte payload and is returned as is. Any other count n needs
    // exactly 1 + 2n bytes; for example, n = 3 needs 7.
    if (n == 255) return d.payloadLen == 1 ? 255 : kErrBadPayload;
    if (d.payloadLen != 1 + 2 * n) return kErrBadPayload;
    int bytes = 2 * n;
    // When not all the indexes fit, the copy is cut to an even byte count so that no u16 is split.
    // With n = 3 and outSize 5 it copies 4 bytes. The result is still n, not the number of bytes
    // copied.
    if (bytes > outSize) bytes = outSize - outSize % 2;
    if (bytes > 0 && out) std::memcpy(out, d.payload + 1, static_cast<std::size_t>(bytes));
    return n;
}
int KLink_ParseListFilesRet(KLinkHandle h, const std::uint8_t* buf, int len, int index,
                            std::uint8_t* entry, int outSize) {
    Decoded d;
    const int r = check(h, buf, len, Cmd::ListFiles, d);
    if (r < 0) return r;
    if (d.payloadLen < 1) return kErrBadPayload;
    const int count = d.payload[0];
    // A count above kListPageEntries rejects the whole page.
    if (count > kListPageEntries) return kErrBadPayload;
    // An index at or past count returns 0 even when entry is null. Only a real entry needs a
    // buffer of kListRecordSize bytes.
    if (index < 0 || index >= count) return 0;
    if (entry == nullptr || outSize < kListRecordSize) return kErrBadPayload;
    int pos = 1;
    // Entries are walked from the start, each being one name-length byte, the name and a 12-byte
    // tail. Every entry up to index is bounds-checked against payloadLen; entries after it are
    // never read.
    for (int i = 0;; ++i) {
        if (pos >= d.payloadLen) return kErrBadPayload;
        const int nameLen = d.payload[pos];
        if (nameLen > kListNameMax || pos + 1 + nameLen + 12 > d.payloadLen) return kErrBadPayload;
        if (i == index) {
            const std::uint8_t* p = d.payload + pos + 1;
            // The record is zeroed first, so any byte the name and tail copies do not fill stays
            // 0.
            std::memset(entry, 0, kListRecordSize);
            std::memcpy(entry, p, static_cast<std::size_t>(nameLen));
            const std::uint8_t* t = p + nameLen;
            // Tail bytes 4-5 hold a u16 year that is split in two, so 2024 gives 20 at offset 45
            // and 24 at offset 46. Tail bytes 6-10 go to offsets 47-51, tail bytes 0-3 go to
            // 52-55, and tail byte 11 is not copied.
            const int year = getU16(t + 4);
            entry[45] = static_cast<std::uint8_t>(year / 100);
            entry[46] = static_cast<std::uint8_t>(year % 100);
            std::memcpy(entry + 47, t + 6, 5);
            std::memcpy(entry + 52, t, 4);
            return 1;
        }
        pos += 1 + nameLen + 12;
    }
}

} // namespace lumivo::klink
