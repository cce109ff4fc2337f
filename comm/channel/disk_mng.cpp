/*
 * Manages files on a controller through one channel made by CreateChannel: restart, format, free
 * space, deletion, listing and upload. Each operation opens the channel, runs its request and
 * closes it. Between BeginBatch and EndBatch, which hold one extra open, those opens and closes
 * only nest on the open channel. SendFile checks the local file and builds the info block, adding
 * an MD5 digest for model 7. It then picks the fast upload, which sends numbered blocks and
 * resends those the controller reports lost, or the sequential upload, which sends chunks in
 * order. Failures leave a message in lastError_ through Fail.
 */
#include "comm/channel/disk_mng.h"

#include "base/notify.h"
#include "comm/klink/md5.h"

#include <cstring>
#include <fstream>
#include <sys/stat.h>

namespace lumivo {

// Packs the percentage into the low 16 bits and 100 above them: 50 of 200 gives 25 | (100 << 16) =
// 0x640019. A total of 0 divides by 1 instead.
std::uint32_t PackedPercent(std::int64_t done, std::int64_t total) {
    const std::int64_t t = total == 0 ? 1 : total;
    const auto pct = static_cast<std::uint32_t>((done * 100 / t) & 0xFFFF);
    return pct | (100u << 16);
}

namespace {

// Adds to the running done count even without a sink, then reports the new count to the sink with
// the file name.
void post(ProgressTarget* p, std::int64_t add, const std::string& name) {
    if (p == nullptr) return;
    p->done += add;
    if (p->sink) p->sink->notify({ProgressTarget::kProgressCode, p->done, p->total, name});
}

// Reads `len` bytes at `offset`; false when the file cannot give them.
bool readAt(std::ifstream& in, std::uint64_t offset, std::uint8_t* out, std::size_t len) {
    // Clearing the stream state first lets the stream seek again after an earlier read hit end of
    // file.
    in.clear();
    in.seekg(static_cast<std::streamoff>(offset));
    in.read(reinterpret_cast<char*>(out), static_cast<std::streamsize>(len));
    return static_cast<std::size_t>(in.gcount()) == len;
}

bool md5OfFile(const std::filesystem::path& path, klink::Md5Digest& out) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    klink::Md5 m;
    char buf[65536];
    while (in) {
        in.read(buf, sizeof buf);
        if (in.gcount() > 0) m.update(buf, static_cast<std::size_t>(in.gcount()));
    }
    // The loop ends at end of file, which is normal; only a stream error counts as failure.
    if (in.bad()) return false;
    out = m.finish();
    return true;
}

} // namespace

// The channel's own last error, when there is one, is appended in parentheses.
bool CA32DiskMng::Fail(std::string why) {
    lastError_ = std::move(why);
    if (channel_ && !channel_->LastError().empty())
        lastError_ += " (" + channel_->LastError() + ")";
    return false;
}

// The old channel goes first and the version is forgotten, so Restart reads it again from the new
// device.
bool CA32DiskMng::Attach(tagLinkParam& param, std::uint8_t model) {
    model_ = model;
    channel_.reset();
    appVersion_ = 0;
    channel_ = CreateChannel(param);
    return channel_ != nullptr;
}

std::string CA32DiskMng::GetErrorText() const {
    return channel_ ? channel_->GetErrorText() : std::string("Failed");
}

bool CA32DiskMng::BeginBatch(int value) {
    listing_.clear();
    batchValue_ = value;
    batch_ = channel_ && channel_->Open();
    return batch_;
}

void CA32DiskMng::EndBatch() {
    // Closes only when the batch opened the channel and it is still open, matching the one Open in
    // BeginBatch.
    if (batch_ && channel_ && channel_->GetOpenCount() > 0) channel_->Close();
    batch_ = false;
}

int CA32DiskMng::ReadVersion() {
    if (!channel_ || !channel_->Open()) return 1;
    std::uint8_t v[100] = {};
    const bool ok = channel_->ReadVersion(v, sizeof v);
    // The version is the big-endian pair at offsets 6 and 7 of the reply. The function returns 0
    // on success and 1 on failure.
    if (ok) appVersion_ = static_cast<std::uint16_t>(v[6] << 8 | v[7]);
    channel_->Close();
    return ok ? 0 : 1;
}

bool CA32DiskMng::Restart() {
    if (!channel_) return false;
    // For model 6 the version is read first if it is unknown; if that read fails it stays 0 and
    // the general path below is taken.
    if (model_ == 6 && appVersion_ == 0) ReadVersion();
    if (!channel_->Open()) return false;
    bool ok;
    // A model 6 below version 0x0103 gets only a controller restart; every other case tries an
    // application restart and falls back on a controller restart.
    if (model_ == 6 && appVersion_ != 0 && appVersion_ < 0x0103) {
        ok = channel_->RestartController();
    } else {
        ok = channel_->RestartApp();
        if (!ok) ok = channel_->RestartController();
    }
    channel_->Close();
    return ok;
}

bool CA32DiskMng::FormatDisk() {
    if (!channel_ || !channel_->Open()) return false;
    const bool ok = channel_->FormatDisk();
    channel_->Close();
    return ok;
}

std::uint32_t CA32DiskMng::GetFreeSpace() {
    if (!channel_ || !channel_->Open()) return 0;
    const int v = channel_->GetFreeSpace();
    channel_->Close();
    return v > 0 ? static_cast<std::uint32_t>(v) : 0;
}

std::uint64_t CA32DiskMng::GetFreeSpace64() {
    if (!channel_ || !channel_->Open()) return 0;
    const std::uint64_t v = channel_->GetFreeSpace64();
    channel_->Close();
    return v;
}

bool CA32DiskMng::DeleteAll() {
    if (!channel_ || !channel_->Open()) return false;
    const bool ok = channel_->DeleteFiles("*.*");
    channel_->Close();
    return ok;
}

bool CA32DiskMng::NextFileEntry(FileEntryCursor& entry) {
    if (!channel_) return false;
    // Index 0 fetches a new listing. Later indexes walk the stored listing, and a negative index
    // or one past its end ends the walk.
    if (entry.index == 0) {
        if (!channel_->Open()) return false;
        channel_->ListFiles(listing_);
        channel_->Close();
    }
    if (entry.index < 0 || static_cast<std::size_t>(entry.index) >= listing_.size()) return false;
    entry.info = listing_[static_cast<std::size_t>(entry.index)];
    ++entry.index;
    return true;
}

bool CA32DiskMng::SendFile(const std::filesystem::path& path, const std::string& remoteName,
                           ProgressTarget* progress) {
    resentBlocks_ = 0;
    skipped_ = false;
    usedFast_ = false;
    lastError_.clear();
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
        return Fail(path.string() + ": the file cannot be read");
    const auto size = static_cast<std::uint64_t>(st.st_size);
    // The upload calls take the size as 32 bits, so files of 4 GB and more are refused.
    if (size >= (std::uint64_t{1} << 32))
        return Fail(path.string() + ": files of 4 GB and more cannot be sent");
    if (!channel_ || !channel_->Open()) {
        // A failed open reports the channel's error text.
        lastError_ = GetErrorText();
        return false;
    }
    klink::Md5Digest digest{};
    const bool withDigest = model_ == 7 && md5OfFile(path, digest);
    const auto info = MakeFileInfoBlock(st.st_mtime, withDigest ? digest.data() : nullptr);
    // Only upload modes 1 and 2 use the fast path, and only for files below kFastLimit.
    usedFast_ = (uploadMode_ == 1 || uploadMode_ == 2) && size < kFastLimit;
    const bool ok = usedFast_ ? SendFast(path, remoteName, static_cast<std::uint32_t>(size),
                                         info.data(), withDigest, progress)
                              : SendSequential(path, remoteName, static_cast<std::uint32_t>(size),
                                               info.data(), withDigest, progress);
    channel_->Close();
    return ok;
}

bool CA32DiskMng::SendFast(const std::filesystem::path& path, const std::string& remoteName,
                           std::uint32_t size, const std::uint8_t info[30], bool digest,
                           ProgressTarget* progress) {
    CUniComm& c = *channel_;
    const int begin = c.BeginFastUpload(remoteName, size, info);
    if (begin == 0) return Fail(remoteName + ": the controller did not accept the upload");
    // If a digest went with the request and the controller answers 2, the file counts as skipped:
    // progress moves by the whole size and nothing is read or sent.
    if (digest && begin == 2) {
        skipped_ = true;
        post(progress, size, remoteName);
        return true;
    }
    std::ifstream in(path, std::ios::binary);
    if (!in) return Fail(path.string() + ": the file cannot be read");
    const int blockSize = c.GetFastBlockSize();
    // Blocks round up: 1000 bytes in 512-byte blocks make 2 blocks, the second 488 bytes long.
    const std::uint32_t blocks =
        (size + static_cast<std::uint32_t>(blockSize) - 1) / static_cast<std::uint32_t>(blockSize);
    std::vector<std::uint8_t> block(static_cast<std::size_t>(blockSize));
    auto blockLength = [&](std::uint32_t index) -> int {
        const std::uint64_t start = std::uint64_t{index} * static_cast<std::uint64_t>(blockSize);
        if (start >= size) return 0;
        const std::uint64_t left = size - start;
        return left < static_cast<std::uint64_t>(blockSize) ? static_cast<int>(left) : blockSize;
    };
    bool wait = true;
    for (std::uint32_t i = 0; i < blocks; ++i) {
        const int len = blockLength(i);
        if (len > 0 && !readAt(in, std::uint64_t{i} * static_cast<std::uint64_t>(blockSize),
                               block.data(), static_cast<std::size_t>(len)))
            return Fail(path.string() + ": the file could not be read while sending");
        int tries = 0;
        // While waiting for acknowledgement, a refused block is sent up to four more times;
        // without waiting, a 0 fails at once. After the first block, whether to wait follows
        // NeedBlockAck.
        while (c.WriteFastBlock(block.data(), len, i, blockSize, wait) == 0) {
            if (!wait || ++tries > 4)
                return Fail(remoteName + ": block " + std::to_string(i) + " was not accepted");
            ++resentBlocks_;
        }
        post(progress, len, remoteName);
        wait = c.NeedBlockAck();
    }
    klink::Md5Digest previous{};
    bool havePrevious = false;
    int repeats = 0;
    for (;;) {
        std::uint16_t list[36] = {};
        // 0 means nothing is lost and the upload is complete; a negative count means the
        // controller did not confirm. Each round returns at most 36 block numbers.
        const int n = c.QueryLostBlocks(blocks, list, static_cast<int>(size / 49152 + 1));
        if (n == 0) return true;
        if (n < 0) return Fail(remoteName + ": the controller did not confirm the file");
        const klink::Md5Digest d =
            klink::md5Of(list, sizeof(std::uint16_t) * static_cast<std::size_t>(n));
        // Lost lists are compared by their MD5. The same list four rounds in a row, the first plus
        // three repeats, ends the upload.
        if (havePrevious && d == previous) {
            if (++repeats >= 3)
                return Fail(remoteName + ": the same blocks stay lost after repeated resends");
        } else {
            repeats = 0;
            previous = d;
            havePrevious = true;
        }
        for (int k = 0; k < n; ++k) {
            const std::uint32_t index = list[k];
            // A block number beyond the file ends the upload instead of reading past the file.
            if (index >= blocks)
                return Fail(remoteName + ": the controller asked for block " +
                            std::to_string(index) + " of " + std::to_string(blocks));
            const int len = blockLength(index);
            if (len > 0 && !readAt(in, std::uint64_t{index} * static_cast<std::uint64_t>(blockSize),
                                   block.data(), static_cast<std::size_t>(len)))
                return Fail(path.string() + ": the file could not be read while sending");
            c.WriteFastBlock(block.data(), len, index, blockSize, wait);
            ++resentBlocks_;
        }
    }
}

bool CA32DiskMng::SendSequential(const std::filesystem::path& path, const std::string& remoteName,
                                 std::uint32_t size, const std::uint8_t info[30], bool digest,
                                 ProgressTarget* progress) {
    CUniComm& c = *channel_;
    const int begin = c.BeginFileUpload(remoteName, size, info);
    if (begin == 0) return Fail(remoteName + ": the controller did not accept the upload");
    // As in the fast path, an answer of 2 to a request with a digest skips the file and counts its
    // whole size as done.
    if (digest && begin == 2) {
        skipped_ = true;
        post(progress, size, remoteName);
        return true;
    }
    std::ifstream in(path, std::ios::binary);
    if (!in) return Fail(path.string() + ": the file cannot be read");
    const int chunk = c.GetBlockSize();
    std::vector<std::uint8_t> buf(static_cast<std::size_t>(chunk));
    // state goes through each WriteFileBlock call and then to EndFileUpload.
    std::uint32_t state = 0;
    std::uint64_t sent = 0;
    // Chunks are the channel's block size, with a shorter last one: 2500 bytes at 1000 give 1000,
    // 1000 and 500.
    while (sent < size) {
        const std::size_t len = static_cast<std::size_t>(
            std::min<std::uint64_t>(static_cast<std::uint64_t>(chunk), size - sent));
        in.read(reinterpret_cast<char*>(buf.data()), static_cast<std::streamsize>(len));
        if (static_cast<std::size_t>(in.gcount()) != len)
            return Fail(path.string() + ": the file could not be read while sending");
        if (c.WriteFileBlock(buf.data(), static_cast<int>(len), state) == 0)
            return Fail(remoteName + ": the controller did not store the block at " +
                        std::to_string(sent));
        sent += len;
        post(progress, static_cast<std::int64_t>(len), remoteName);
    }
    if (c.EndFileUpload(state) == 0)
        return Fail(remoteName + ": the controller did not complete the file");
    return true;
}

} // namespace lumivo
