/*
 * Implements CUniComm's controller commands on the klink request builders and reply parsers. Most
 * commands go through Transact: it opens a per-request handle, builds the request into a buffer,
 * sends it, receives into the same buffer and parses the reply. Along the way it skips stale
 * replies and leaves a prefixed error text in lastError_. The fast-block, lost-block and listing
 * commands run their own send and receive steps, because they need sends with no reply, longer
 * waits with resends, or paging. Results follow the parsers' codes, and each wrapper maps them to
 * bool or to 0 on failure.
 */
#include "comm/channel/uni_comm.h"

#include "base/texts.h"
#include "base/tick_clock.h"
#include "comm/klink/klink.h"
#include "comm/klink/md5.h"
#include "comm/klink/wire.h"

#include <algorithm>
#include <climits>
#include <cstring>

namespace lumivo {

using namespace klink;

namespace {

// Transact returns this when the request could not be built, sent or answered; being negative,
// every caller's >= 0 or > 0 test counts it as a failure.
constexpr int kNoResult = INT_MIN;

// The handle of one request, freed on every path.
class Handle {
public:
    // The link is built from the channel's kind, screen ID and ID code, and is passed to
    // SetLinkParam before any request is made on it.
    explicit Handle(CUniComm& c) : h_(LinkCreate(c.GetLinkKind(), c.ScreenId(), c.GetIdCode())) {
        c.SetLinkParam(h_);
    }
    ~Handle() { LinkFree(h_); }
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;
    KLinkHandle get() const { return h_; }

private:
    KLinkHandle h_;
};

// A buffer big enough for the command's size and for a framed request of `payload` bytes.
int bufferFor(int commandSize, int payload) {
    // Returns whichever is larger, the framed size of the payload plus overhead or the command's
    // fixed size, so a large file block never overruns the buffer.
    const int framed = framedCapacity(kOverhead + payload);
    return framed > commandSize ? framed : commandSize;
}

} // namespace

int CUniComm::GetLinkKind() const {
    // Routes without a case of their own fall back to the serial link kind: serial, DTU GPRS and
    // any unknown value.
    switch (routeKind_) {
    case kRouteNetwork:
        return kKindNetwork;
    case kRouteRelayNet:
        return kKindRelayNet;
    case kRouteRelayGprs:
        return kKindRelayGprs;
    default:
        return kKindSerial;
    }
}

// Receives every new request handle and changes nothing on it here.
void CUniComm::SetLinkParam(klink::Link*) {}

std::string CUniComm::GetErrorText() const {
    // Always the generic localised failure text; the detailed reason is in lastError_.
    return LocalText(text::kFailed);
}

template <class Make, class Parse>
int CUniComm::Transact(const char* what, int bufferSize, Make make, Parse parse,
                       bool resendOnSilence) {
    lastError_.clear();
    // One buffer holds the request and then every reply received for it.
    std::vector<std::uint8_t> buf(static_cast<std::size_t>(bufferSize));
    Handle h(*this);
    const int n = make(h.get(), buf.data(), bufferSize);
    if (n <= 0) {
        lastError_ = std::string(what) + ": the request could not be made";
        return kNoResult;
    }
    // The request is copied out because receiving overwrites the buffer, and a resend needs the
    // original bytes.
    const std::vector<std::uint8_t> request(buf.begin(), buf.begin() + n);
    if (!Send(request.data(), n)) {
        lastError_ = std::string(what) + ": the request could not be sent";
        return kNoResult;
    }
    for (int attempt = 0;; ++attempt) {
        receiveNote_.clear();
        int got = Receive(buf.data(), bufferSize);
        // With resendOnSilence, a silent first receive gets one resend and a second receive; the
        // flag is then cleared so passes after stale replies never resend.
        if (got <= 0 && resendOnSilence && attempt == 0) {
            if (!Send(request.data(), n)) {
                lastError_ = std::string(what) + ": the request could not be sent";
                return kNoResult;
            }
            got = Receive(buf.data(), bufferSize);
            resendOnSilence = false;
        }
        // receiveNote_ was cleared before this receive, so a note in the error text comes only
        // from it.
        if (got <= 0) {
            lastError_ = std::string(what) + ": " +
                         (receiveNote_.empty() ? "no reply from the controller" : receiveNote_);
            return kNoResult;
        }
        // The parser gets the handle that built the request. Up to three stale replies are
        // skipped; a stale result on the fourth reply is returned as it stands.
        const int r = parse(h.get(), buf.data(), got);
        // A late reply to an earlier request may still be on its way in front of ours.
        if (r == kErrStale && attempt < 3) continue;
        // Zero and positive results pass through untouched; each caller decides whether zero
        // counts as success.
        if (r < 0) lastError_ = std::string(what) + ": " + parseErrorText(r);
        return r;
    }
}

// Like most commands, this uses a 200-byte buffer and succeeds on any non-negative parse result.
bool CUniComm::ReadVersion(std::uint8_t* out, int size) {
    return Transact(
               "ReadVersion", 200,
               [](KLinkHandle h, std::uint8_t* b, int s) {
                   return KLink_MakeReadVersionData(h, b, s);
               },
               [&](KLinkHandle h, const std::uint8_t* b, int l) {
                   return KLink_ParseReadVersionRet2(h, b, l, out, size);
               }) >= 0;
}

bool CUniComm::SetTime(const std::uint8_t t7[7]) {
    return Transact(
               "SetTime", 200,
               [&](KLinkHandle h, std::uint8_t* b, int s) {
                   return KLink_MakeSetTimeData(h, b, s, t7);
               },
               [](KLinkHandle h, const std::uint8_t* b, int l) {
                   return KLink_ParseSetTimeRet(h, b, l);
               }) >= 0;
}

bool CUniComm::GetTime(std::uint8_t* out, int size) {
    return Transact(
               "GetTime", 200,
               [](KLinkHandle h, std::uint8_t* b, int s) { return KLink_MakeGetTimeData(h, b, s); },
               [&](KLinkHandle h, const std::uint8_t* b, int l) {
                   return KLink_ParseGetTimeRet(h, b, l, out, size);
               }) >= 0;
}

bool CUniComm::GetTempHumi(std::uint8_t* out, int size, int item) {
    return Transact(
               "GetTempHumi", 200,
               [&](KLinkHandle h, std::uint8_t* b, int s) {
                   return KLink_MakeGetTempHumiData(h, b, s, item);
               },
               [&](KLinkHandle h, const std::uint8_t* b, int l) {
                   return KLink_ParseGetTempHumiRet(h, b, l, out, size);
               }) >= 0;
}

bool CUniComm::WriteConfig(const std::uint8_t* data, int length) {
    return Transact(
               "WriteConfig", 200,
               [&](KLinkHandle h, std::uint8_t* b, int s) {
                   return KLink_MakeWriteConfigData(h, b, s, data, length);
               },
               [](KLinkHandle h, const std::uint8_t* b, int l) {
                   return KLink_ParseWriteConfigRet(h, b, l);
               }) >= 0;
}

bool CUniComm::ReadPowerSchedule(std::uint8_t* out, int size) {
    return Transact(
               "ReadPowerSchedule", 200,
               [](KLinkHandle h, std::uint8_t* b, int s) {
                   return KLink_MakeReadPowerScheduleData(h, b, s);
               },
               [&](KLinkHandle h, const std::uint8_t* b, int l) {
                   return KLink_ParseReadPowerScheduleRet(h, b, l, out, size);
               }) >= 0;
}

bool CUniComm::WritePowerSchedule(const std::uint8_t p4[4]) {
    return Transact(
               "WritePowerSchedule", 200,
               [&](KLinkHandle h, std::uint8_t* b, int s) {
                   return KLink_MakeWritePowerScheduleData(h, b, s, p4);
               },
               [](KLinkHandle h, const std::uint8_t* b, int l) {
                   return KLink_ParseWritePowerScheduleRet(h, b, l);
               }) >= 0;
}

bool CUniComm::ReadBrightness(std::uint8_t* out, int size) {
    return Transact(
               "ReadBrightness", 200,
               [](KLinkHandle h, std::uint8_t* b, int s) {
                   return KLink_MakeReadBrightnessData(h, b, s);
               },
               [&](KLinkHandle h, const std::uint8_t* b, int l) {
                   return KLink_ParseReadBrightnessRet(h, b, l, out, size);
               }) >= 0;
}

bool CUniComm::WriteBrightness(const std::uint8_t p24[24]) {
    return Transact(
               "WriteBrightness", 200,
               [&](KLinkHandle h, std::uint8_t* b, int s) {
                   return KLink_MakeWriteBrightnessData(h, b, s, p24);
               },
               [](KLinkHandle h, const std::uint8_t* b, int l) {
                   return KLink_ParseWriteBrightnessRet(h, b, l);
               }) >= 0;
}

bool CUniComm::SendInstantMessage(const std::uint8_t* piece, int length, std::uint32_t offset,
                                  int flags, std::uint8_t* out) {
    // out receives all 100 reply bytes whether or not the command succeeded, so it must hold at
    // least 100 bytes.
    std::uint8_t reply[100] = {};
    const bool ok = Transact(
                        "SendInstantMessage", 1200,
                        [&](KLinkHandle h, std::uint8_t* b, int s) {
                            // Bit 0x10 of flags marks the last piece.
                            return KLink_MakeSendInstantMessageData(h, b, s, piece, length,
                                                                    (flags & 0x10) ? 1 : 0, offset);
                        },
                        [&](KLinkHandle h, const std::uint8_t* b, int l) {
                            return KLink_ParseSendInstantMessageRet(h, b, l, reply, 100);
                        }) >= 0;
    if (out) std::memcpy(out, reply, sizeof reply);
    return ok;
}

bool CUniComm::SendInstantMessageBlock(const std::uint8_t* block, int length) {
    if (block == nullptr || length <= 0) return false;
    // Each piece carries its byte offset in the block, and only the piece that reaches the end is
    // flagged as last. The loop stops at the first failed piece; pieces already sent are not
    // withdrawn.
    for (int offset = 0; offset < length; offset += kInstantPieceBytes) {
        const int n = std::min(kInstantPieceBytes, length - offset);
        const bool last = offset + n >= length;
        if (!SendInstantMessage(block + offset, n, static_cast<std::uint32_t>(offset),
                                last ? 0x10 : 0))
            return false;
    }
    return true;
}

bool CUniComm::ReadRunningInfo(std::uint8_t* out, int size, int item) {
    return Transact(
               "ReadRunningInfo", 200,
               [&](KLinkHandle h, std::uint8_t* b, int s) {
                   return KLink_MakeReadRunningInfoData(h, b, s, item);
               },
               [&](KLinkHandle h, const std::uint8_t* b, int l) {
                   return KLink_ParseReadRunningInfoRet(h, b, l, out, size);
               }) >= 0;
}

bool CUniComm::RestartApp() {
    return Transact(
               "RestartApp", 200,
               [](KLinkHandle h, std::uint8_t* b, int s) {
                   return KLink_MakeRestartAppData(h, b, s);
               },
               [](KLinkHandle h, const std::uint8_t* b, int l) {
                   // Unlike the other commands, a restart needs a positive parse result; zero
                   // counts as failure.
                   return KLink_ParseRestartAppRet(h, b, l);
               }) > 0;
}

bool CUniComm::RestartController() {
    return Transact(
               "RestartController", 200,
               [](KLinkHandle h, std::uint8_t* b, int s) {
                   return KLink_MakeRestartControllerData(h, b, s);
               },
               [](KLinkHandle h, const std::uint8_t* b, int l) {
                   return KLink_ParseRestartControllerRet(h, b, l);
               }) > 0;
}

bool CUniComm::FormatDisk() {
    return Transact(
               "FormatDisk", 200,
               [](KLinkHandle h, std::uint8_t* b, int s) {
                   return KLink_MakeFormatDiskData(h, b, s);
               },
               [](KLinkHandle h, const std::uint8_t* b, int l) {
                   return KLink_ParseFormatDiskRet(h, b, l);
               }) >= 0;
}

bool CUniComm::DeleteFiles(const std::string& pattern) {
    // Deleting uses a 1000-byte buffer for the pattern and its reply.
    return Transact(
               "DeleteFiles", 1000,
               [&](KLinkHandle h, std::uint8_t* b, int s) {
                   return KLink_MakeDeleteFilesData(h, b, s, pattern.c_str());
               },
               [](KLinkHandle h, const std::uint8_t* b, int l) {
                   return KLink_ParseDeleteFilesRet(h, b, l);
               }) >= 0;
}

int CUniComm::GetFreeSpace() {
    const int r = Transact(
        "GetFreeSpace", 200,
        [](KLinkHandle h, std::uint8_t* b, int s) { return KLink_MakeGetFreeSpaceData(h, b, s); },
        [](KLinkHandle h, const std::uint8_t* b, int l) {
            return KLink_ParseGetFreeSpaceRet2(h, b, l);
        });
    // A failure also gives 0, so 0 cannot tell a full disk from a failed query.
    return r >= 0 ? r : 0;
}

std::uint64_t CUniComm::GetFreeSpace64() {
    std::uint8_t v[8] = {};
    const int n = Transact(
        "GetFreeSpace64", 200,
        [](KLinkHandle h, std::uint8_t* b, int s) { return KLink_MakeGetFreeSpace64Data(h, b, s); },
        [&](KLinkHandle h, const std::uint8_t* b, int l) {
            return KLink_ParseGetFreeSpace64Ret(h, b, l, v, 8);
        });
    // n is the count of bytes parsed. They are read little-endian, at most 8 of them; n = 4 with
    // bytes 00 10 00 00 gives 0x1000 = 4096.
    if (n <= 0) return 0;
    std::uint64_t value = 0;
    for (int i = n > 8 ? 7 : n - 1; i >= 0; --i)
        value = value << 8 | v[i];
    return value;
}

int CUniComm::BeginFileUpload(const std::string& remoteName, std::uint32_t size,
                              const std::uint8_t info[30]) {
    const int r = Transact(
        "BeginFileUpload", 2000,
        [&](KLinkHandle h, std::uint8_t* b, int s) {
            return KLink_MakeBeginFileUploadData(h, b, s, remoteName.c_str(), size, info);
        },
        [](KLinkHandle h, const std::uint8_t* b, int l) {
            return KLink_ParseBeginFileUploadRet(h, b, l);
        });
    // Every failure becomes 0.
    return r >= 0 ? r : 0;
}

int CUniComm::WriteFileBlock(const std::uint8_t* bytes, int length, std::uint32_t& state) {
    // held receives the byte count the controller reports in its reply.
    std::uint32_t held = state;
    const int r = Transact(
        "WriteFileBlock", bufferFor(2000, 4 + length),
        [&](KLinkHandle h, std::uint8_t* b, int s) {
            // state is the file offset at which this block starts.
            return KLink_MakeWriteFileBlockData(h, b, s, bytes, length, state);
        },
        [&](KLinkHandle h, const std::uint8_t* b, int l) {
            return KLink_ParseWriteFileBlockRet(h, b, l, &held);
        });
    if (r <= 0) return 0;
    // The controller must hold exactly what was sent so far, or the file would have a hole.
    if (held != state + static_cast<std::uint32_t>(length)) {
        SetLastError("WriteFileBlock: the controller holds " + std::to_string(held) +
                     " bytes, expected " +
                     std::to_string(state + static_cast<std::uint32_t>(length)));
        return 0;
    }
    // state advances only when the count matches; from 4096 with a 1024-byte block, held must be
    // 5120.
    state = held;
    return r;
}

int CUniComm::EndFileUpload(std::uint32_t& state) {
    std::uint32_t held = 0;
    const int r = Transact(
        "EndFileUpload", 2000,
        [&](KLinkHandle h, std::uint8_t* b, int s) {
            return KLink_MakeEndFileUploadData(h, b, s, state);
        },
        [&](KLinkHandle h, const std::uint8_t* b, int l) {
            return KLink_ParseEndFileUploadRet(h, b, l, &held);
        });
    if (r <= 0) return 0;
    // The controller's final count must equal the bytes sent; state is left unchanged.
    if (held != state) {
        SetLastError("EndFileUpload: the controller holds " + std::to_string(held) + " bytes of " +
                     std::to_string(state));
        return 0;
    }
    return r;
}

int CUniComm::BeginFastUpload(const std::string& remoteName, std::uint32_t size,
                              const std::uint8_t info[30]) {
    const int r = Transact(
        "BeginFastUpload", 2000,
        [&](KLinkHandle h, std::uint8_t* b, int s) {
            return KLink_MakeBeginFastUploadData(h, b, s, remoteName.c_str(), size, info);
        },
        [](KLinkHandle h, const std::uint8_t* b, int l) {
            return KLink_ParseBeginFastUploadRet(h, b, l);
        },
        routeKind_ == kRouteRelayGprs);
    return r >= 0 ? r : 0;
}

int CUniComm::WriteFastBlock(const std::uint8_t* bytes, int length, std::uint32_t index,
                             int blockSize, bool wait) {
    const int bufSize = bufferFor(2000, 6 + length);
    // With wait set, the block is sent with flag 1 and its reply is parsed through Transact;
    // otherwise it goes with flag 0 and no reply is read.
    if (wait) {
        const int r = Transact(
            "WriteFastBlock", bufSize,
            [&](KLinkHandle h, std::uint8_t* b, int s) {
                return KLink_MakeWriteFastBlockData(h, b, s, bytes, length, index, blockSize, 1);
            },
            [](KLinkHandle h, const std::uint8_t* b, int l) {
                return KLink_ParseWriteFastBlockRet(h, b, l);
            });
        return r >= 0 ? r : 0;
    }
    // The unacknowledged path sets its own error text, because it does not go through Transact.
    SetLastError({});
    std::vector<std::uint8_t> buf(static_cast<std::size_t>(bufSize));
    Handle h(*this);
    const int n = KLink_MakeWriteFastBlockData(h.get(), buf.data(), bufSize, bytes, length, index,
                                               blockSize, 0);
    if (n <= 0 || !Send(buf.data(), n)) {
        SetLastError("WriteFastBlock: the block could not be sent");
        return 0;
    }
    // The pause paces unacknowledged blocks; 1 means only that the bytes were sent.
    processClock().sleep(static_cast<std::uint32_t>(GetBlockDelay()));
    return 1;
}

int CUniComm::QueryLostBlocks(std::uint32_t blockCount, std::uint16_t list[36],
                              int timeoutSeconds) {
    SetLastError({});
    constexpr int kSize = 2000;
    std::vector<std::uint8_t> buf(kSize);
    Handle h(*this);
    const int n = KLink_MakeQueryLostBlocksData(h.get(), buf.data(), kSize, blockCount);
    if (n <= 0) return -1;
    const std::vector<std::uint8_t> request(buf.begin(), buf.begin() + n);
    if (!Send(request.data(), n)) {
        SetLastError("QueryLostBlocks: the request could not be sent");
        return -1;
    }
    TickClock& clock = processClock();
    // A non-positive timeout counts as one second. Each resend restarts the deadline, and after
    // three resends the query gives up, so the worst case is about four spans.
    const auto span = static_cast<std::uint32_t>((timeoutSeconds > 0 ? timeoutSeconds : 1) * 1000);
    std::uint32_t deadline = makeDeadline(clock.now(), span);
    int resends = 0;
    for (;;) {
        const std::uint32_t asked = clock.now();
        const int got = Receive(buf.data(), kSize);
        if (got <= 0) {
            // A broken link answers "nothing" at once; do not spin on it until the deadline.
            if (clock.now() - asked < 10) clock.sleep(10);
            if (!deadlinePassed(deadline, clock.now())) continue;
            if (resends >= 3) {
                SetLastError("QueryLostBlocks: no reply from the controller");
                return -1;
            }
            ++resends;
            if (!Send(request.data(), n)) {
                SetLastError("QueryLostBlocks: the request could not be sent");
                return -1;
            }
            deadline = makeDeadline(clock.now(), span);
            continue;
        }
        std::uint8_t area[200] = {};
        const int r = KLink_ParseQueryLostBlocksRet(h.get(), buf.data(), got, area, sizeof area);
        if (r == kErrStale) continue; // an answer to an earlier query; ours may follow
        // A result of 255 or one above 36 returns 0 and leaves list untouched.
        if (r == 255 || r > 36) return 0;
        if (r <= 0) {
            if (r < 0) SetLastError(std::string("QueryLostBlocks: ") + parseErrorText(r));
            return r;
        }
        // Block numbers are little-endian pairs; area bytes 0x05 0x01 give 261.
        for (int i = 0; i < r; ++i)
            list[i] = static_cast<std::uint16_t>(area[2 * i] | area[2 * i + 1] << 8);
        return r;
    }
}

int CUniComm::ListFiles(std::vector<CFileInfo>& listing) {
    // The listing is cleared first; entries gathered before an error stay in it, and the return
    // value counts them.
    SetLastError({});
    listing.clear();
    constexpr int kSize = 1000;
    std::vector<std::uint8_t> buf(kSize);
    // The first page is asked for with first = 1 and every later page with 0.
    for (int first = 1;; first = 0) {
        // Each page gets a handle of its own.
        Handle h(*this);
        const int n = KLink_MakeListFilesData(h.get(), buf.data(), kSize, first);
        if (n <= 0 || !Send(buf.data(), n)) {
            SetLastError("ListFiles: the request could not be sent");
            break;
        }
        int got = 0, probe = 0;
        // Up to four receives skip stale replies; parsing entry 0 classifies the reply before the
        // entries are read.
        for (int attempt = 0; attempt < 4; ++attempt) {
            got = Receive(buf.data(), kSize);
            if (got <= 0) break;
            std::uint8_t entry[kListRecordSize];
            probe = KLink_ParseListFilesRet(h.get(), buf.data(), got, 0, entry, sizeof entry);
            if (probe != kErrStale) break;
        }
        if (got <= 0) {
            SetLastError("ListFiles: no reply from the controller");
            break;
        }
        if (probe < 0) {
            SetLastError(std::string("ListFiles: ") + parseErrorText(probe));
            break;
        }
        int entries = 0;
        // Entries are parsed by index until the parser returns less than 1.
        for (int i = 0;; ++i) {
            std::uint8_t entry[kListRecordSize];
            const int r = KLink_ParseListFilesRet(h.get(), buf.data(), got, i, entry, sizeof entry);
            if (r < 1) break;
            listing.push_back(FileInfoFromRecord(entry, sizeof entry));
            ++entries;
        }
        // Only a full page asks for another; a shorter page, even an empty one, ends the listing.
        if (entries != kListPageEntries) break;
    }
    return static_cast<int>(listing.size());
}

} // namespace lumivo
