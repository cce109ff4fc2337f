#pragma once
// A channel: one screen's communication route behind open, send one request, receive one reply,
// close; and the controller commands, which every route kind shares. Made by CreateChannel for
// one operation or one series of operations, used by one thread at a time.
#include "comm/channel/link_param.h"
#include "comm/channel/records.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace lumivo {

namespace klink {
struct Link;
}

class CUniComm {
public:
    CUniComm(std::uint8_t screenId, std::uint8_t routeKind, std::uint8_t hostFlag)
        : screenId_(screenId), routeKind_(routeKind), hostFlag_(hostFlag) {}
    virtual ~CUniComm() = default;
    CUniComm(const CUniComm&) = delete;
    CUniComm& operator=(const CUniComm&) = delete;

    // The packet library's kind: route 2 -> 1, 3 -> 2, 4 -> 3, else 0.
    int GetLinkKind() const;
    virtual void SetLinkParam(klink::Link* handle);
    virtual std::uint32_t GetIdCode() const { return 0; }
    // Open may be called again on an open channel: it then only counts. Close undoes one Open.
    virtual bool Open() = 0;
    virtual void Close() = 0;
    int GetOpenCount() const { return openCount_; }
    // Why Open failed, in the user's language.
    virtual std::string GetErrorText() const;
    virtual int GetBlockSize() const { return 512; }
    virtual int GetFastBlockSize() const { return 512; }
    virtual bool NeedBlockAck() const { return false; }

    // Commands. Each makes one request, sends it, receives the reply into the same buffer and
    // parses it; false (or the failure value) when any step fails; LastError() then says why.
    bool ReadVersion(std::uint8_t* out, int size);
    bool SetTime(const std::uint8_t t7[7]);
    bool GetTime(std::uint8_t* out, int size);
    bool GetTempHumi(std::uint8_t* out, int size, int item = 1);
    bool WriteConfig(const std::uint8_t* data, int length);
    bool ReadPowerSchedule(std::uint8_t* out, int size);
    bool WritePowerSchedule(const std::uint8_t p4[4]);
    bool ReadBrightness(std::uint8_t* out, int size);
    bool WriteBrightness(const std::uint8_t p24[24]);
    // flags bit 4 = last piece; out receives up to 100 bytes (zeroed first) when given.
    bool SendInstantMessage(const std::uint8_t* piece, int length, std::uint32_t offset, int flags,
                            std::uint8_t* out = nullptr);
    // A whole instant-message block in pieces of up to 128 bytes, each with its offset, the last
    // one flagged; false at the first piece that fails.
    bool SendInstantMessageBlock(const std::uint8_t* block, int length);
    static constexpr int kInstantPieceBytes = 128;
    bool ReadRunningInfo(std::uint8_t* out, int size, int item);
    bool RestartApp();
    bool RestartController();
    bool FormatDisk();
    bool DeleteFiles(const std::string& pattern);
    // Free bytes (capped at 2^31 - 1), 0 on failure.
    int GetFreeSpace();
    std::uint64_t GetFreeSpace64();
    // 0 failed, 2 the same file is already there, 1 go on.
    int BeginFileUpload(const std::string& remoteName, std::uint32_t size,
                        const std::uint8_t info[30]);
    int WriteFileBlock(const std::uint8_t* bytes, int length, std::uint32_t& state);
    int EndFileUpload(std::uint32_t& state);
    int BeginFastUpload(const std::string& remoteName, std::uint32_t size,
                        const std::uint8_t info[30]);
    int WriteFastBlock(const std::uint8_t* bytes, int length, std::uint32_t index, int blockSize,
                       bool wait);
    // -1 failed, 0 no block missing, else the number of indexes written to list (at most 36).
    int QueryLostBlocks(std::uint32_t blockCount, std::uint16_t list[36], int timeoutSeconds);
    // The number of entries in listing.
    int ListFiles(std::vector<CFileInfo>& listing);

    // One complete request packet; true when it went out.
    virtual bool Send(const std::uint8_t* bytes, int length) = 0;
    // One reply (unframed) into buffer, never beyond size; 0 when none came in time.
    virtual int Receive(std::uint8_t* buffer, int size) = 0;
    virtual int GetBlockDelay() const { return 10; }

    // Why the last command failed ("" after a success), in plain words for messages.
    const std::string& LastError() const { return lastError_; }
    // How long one Receive waits for a reply; 0 = the route's own time-out.
    void SetReplyTimeoutMs(int ms) { replyTimeoutMs_ = ms; }
    std::uint8_t RouteKind() const { return routeKind_; }
    std::uint8_t ScreenId() const { return screenId_; }

protected:
    int ReplyTimeoutMs(int routeDefault) const {
        return replyTimeoutMs_ > 0 ? replyTimeoutMs_ : routeDefault;
    }
    void SetLastError(std::string text) { lastError_ = std::move(text); }
    // Why a Receive gave 0 although bytes came (damaged, too long); the command's text uses it.
    void NoteReceive(std::string why) { receiveNote_ = std::move(why); }

    std::uint8_t screenId_;
    std::uint8_t routeKind_;
    std::uint8_t hostFlag_;
    int openCount_ = 0;

private:
    struct Exchange;
    // One request cycle; the parse result, or INT_MIN when the make, send or receive failed.
    template <class Make, class Parse>
    int Transact(const char* what, int bufferSize, Make make, Parse parse,
                 bool resendOnSilence = false);

    std::string lastError_;
    std::string receiveNote_;
    int replyTimeoutMs_ = 0;
};

// A new channel for the route, or nullptr for a route kind above 4. For the network route with
// the host flag the controller's address is looked up by device ID and written back into
// `param`; for relay routes with the host flag the server's domain is resolved likewise.
std::unique_ptr<CUniComm> CreateChannel(tagLinkParam& param);

} // namespace lumivo
