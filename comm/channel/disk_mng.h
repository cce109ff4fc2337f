#pragma once
// The disk manager: one channel and the operations the send job needs of a controller's store
// (batches, upload with progress, listing, restart).
#include "comm/channel/link_param.h"
#include "comm/channel/records.h"
#include "comm/channel/uni_comm.h"

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace lumivo {

class NotificationSink;

// Where upload progress goes: after each block the disk manager posts a notification with code
// kProgressCode, value = bytes done, total = bytes in total (the packed percentage of the old
// message is value * 100 / total in its low 16 bits, 100 in its high 16 bits).
struct ProgressTarget {
    static constexpr int kProgressCode = 1046;
    NotificationSink* sink = nullptr;
    std::int64_t done = 0;
    std::int64_t total = 0;
};
// The packed percentage: low 16 bits done * 100 / total (total 0 counts as 1), high 16 bits 100.
std::uint32_t PackedPercent(std::int64_t done, std::int64_t total);

struct FileEntryCursor {
    int index = 0;
    CFileInfo info;
};

class CDiskMng {
public:
    virtual ~CDiskMng() = default;
    virtual bool Attach(tagLinkParam& param, std::uint8_t model) = 0;
    virtual std::string GetErrorText() const = 0;
    virtual bool BeginBatch(int value) = 0;
    virtual void EndBatch() = 0;
    virtual int ReadVersion() = 0; // 0 on success, 1 on failure
    virtual bool Restart() = 0;
    virtual bool FormatDisk() = 0;
    virtual std::uint32_t GetFreeSpace() = 0;
    virtual std::uint64_t GetFreeSpace64() = 0;
    virtual bool SendFile(const std::filesystem::path& path, const std::string& remoteName,
                          ProgressTarget* progress) = 0;
    virtual bool DeleteAll() = 0;
    virtual bool NextFileEntry(FileEntryCursor& entry) = 0;
};

class CA32DiskMng final : public CDiskMng {
public:
    static constexpr std::uint64_t kFastLimit = 0x90000; // smaller files may use the fast protocol

    bool Attach(tagLinkParam& param, std::uint8_t model) override;
    std::string GetErrorText() const override;
    bool BeginBatch(int value) override;
    void EndBatch() override;
    int ReadVersion() override;
    bool Restart() override;
    bool FormatDisk() override;
    std::uint32_t GetFreeSpace() override;
    std::uint64_t GetFreeSpace64() override;
    bool SendFile(const std::filesystem::path& path, const std::string& remoteName,
                  ProgressTarget* progress) override;
    bool DeleteAll() override;
    bool NextFileEntry(FileEntryCursor& entry) override;

    // 1 or 2 allow the fast protocol (2 at construction); anything else is sequential only.
    void SetUploadMode(int mode) { uploadMode_ = mode; }
    int UploadMode() const { return uploadMode_; }
    CUniComm* Channel() { return channel_.get(); }
    std::uint16_t AppVersionWord() const { return appVersion_; }
    void SetAppVersionWord(std::uint16_t v) { appVersion_ = v; }
    const std::vector<CFileInfo>& Listing() const { return listing_; }
    // Of the last SendFile: blocks sent more than once, whether the controller already held it,
    // and why it failed ("" on success).
    int ResentBlocks() const { return resentBlocks_; }
    bool Skipped() const { return skipped_; }
    bool UsedFastProtocol() const { return usedFast_; }
    const std::string& LastError() const { return lastError_; }

private:
    bool SendFast(const std::filesystem::path& path, const std::string& remoteName,
                  std::uint32_t size, const std::uint8_t info[30], bool digest,
                  ProgressTarget* progress);
    bool SendSequential(const std::filesystem::path& path, const std::string& remoteName,
                        std::uint32_t size, const std::uint8_t info[30], bool digest,
                        ProgressTarget* progress);
    bool Fail(std::string why);

    std::uint8_t model_ = 255;
    std::unique_ptr<CUniComm> channel_;
    bool batch_ = false;
    int batchValue_ = 0;
    std::uint16_t appVersion_ = 0;
    std::vector<CFileInfo> listing_;
    int uploadMode_ = 2;
    int resentBlocks_ = 0;
    bool skipped_ = false;
    bool usedFast_ = false;
    std::string lastError_;
};

} // namespace lumivo
