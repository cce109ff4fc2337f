// Every parse function of the packet library on any reply: never a read or write outside the
// reply or the output, and a result within what the command allows. Half the inputs are made to
// pass the envelope checks (length, sequence, checksum) so the payload readers are reached.
#include "comm/channel/records.h"
#include "comm/klink/klink.h"
#include "comm/klink/wire.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

using namespace lumivo::klink;

namespace {

// An output of exactly n bytes on the heap, so that a write past it is caught.
struct Out {
    explicit Out(int n) : p(new std::uint8_t[static_cast<std::size_t>(n > 0 ? n : 1)]), size(n) {}
    std::unique_ptr<std::uint8_t[]> p;
    int size;
};

void parseAll(KLinkHandle h, const std::uint8_t* b, int len, int outSize) {
    Out o(outSize), rec(200), list(200);
    std::uint32_t state = 0;
    auto in = [&](int r, int lo, int hi) {
        if (r >= 0 && (r < lo || r > hi)) std::abort();
    };
    in(KLink_ParseReadVersionRet2(h, b, len, o.p.get(), o.size), 0, o.size);
    in(KLink_ParseSetTimeRet(h, b, len), 0, 0);
    in(KLink_ParseGetTimeRet(h, b, len, o.p.get(), o.size), 0, 7);
    in(KLink_ParseGetTempHumiRet(h, b, len, o.p.get(), o.size), 0, 6);
    in(KLink_ParseWriteConfigRet(h, b, len), 0, 0);
    in(KLink_ParseReadPowerScheduleRet(h, b, len, o.p.get(), o.size), 0, 4);
    in(KLink_ParseWritePowerScheduleRet(h, b, len), 0, 0);
    in(KLink_ParseReadBrightnessRet(h, b, len, o.p.get(), o.size), 0, 24);
    in(KLink_ParseWriteBrightnessRet(h, b, len), 0, 0);
    in(KLink_ParseSendInstantMessageRet(h, b, len, o.p.get(), o.size), 0, o.size);
    in(KLink_ParseReadRunningInfoRet(h, b, len, o.p.get(), o.size), 0, o.size);
    in(KLink_ParseRestartAppRet(h, b, len), 1, 1);
    in(KLink_ParseRestartControllerRet(h, b, len), 1, 1);
    in(KLink_ParseFormatDiskRet(h, b, len), 0, 0);
    in(KLink_ParseDeleteFilesRet(h, b, len), 0, 0);
    in(KLink_ParseGetFreeSpaceRet2(h, b, len), 0, 0x7FFFFFFF);
    in(KLink_ParseGetFreeSpace64Ret(h, b, len, o.p.get(), o.size), 0, 8);
    in(KLink_ParseBeginFileUploadRet(h, b, len), 1, 2);
    in(KLink_ParseWriteFileBlockRet(h, b, len, &state), 1, 1);
    in(KLink_ParseEndFileUploadRet(h, b, len, &state), 1, 1);
    in(KLink_ParseBeginFastUploadRet(h, b, len), 1, 2);
    in(KLink_ParseWriteFastBlockRet(h, b, len), 1, 1);
    in(KLink_ParseQueryLostBlocksRet(h, b, len, list.p.get(), 200), 0, 255);
    in(KLink_ParseQueryLostBlocksRet(h, b, len, o.p.get(), o.size), 0, 255);
    for (int i = -1; i < 6; ++i) {
        const int r = KLink_ParseListFilesRet(h, b, len, i, rec.p.get(), 200);
        in(r, 0, 1);
        if (r == 1) (void)lumivo::FileInfoFromRecord(rec.p.get(), 200);
    }
    in(KLink_ParseListFilesRet(h, b, len, 0, o.p.get(), o.size), 0, 1);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1 || size > 8192) return 0;
    const int outSize = data[0] % 40;
    KLinkHandle h = LinkCreate(kKindNetwork, 1, 0);
    std::vector<std::uint8_t> raw(data + 1, data + size);
    {
        std::unique_ptr<std::uint8_t[]> exact(new std::uint8_t[raw.size() + 1]);
        if (!raw.empty()) std::memcpy(exact.get(), raw.data(), raw.size());
        parseAll(h, exact.get(), static_cast<int>(raw.size()), outSize);
    }
    // The same bytes with a good envelope for this handle.
    if (raw.size() >= static_cast<std::size_t>(kOverhead) &&
        raw.size() <= static_cast<std::size_t>(kMaxPacket)) {
        std::uint8_t req[64];
        KLink_MakeReadVersionData(h, req, sizeof req);
        raw[off::kHead] = kHeadReply;
        raw[off::kVersion] = kProtocolVersion;
        putU16(raw.data() + off::kLength, static_cast<std::uint16_t>(raw.size()));
        std::memcpy(raw.data() + off::kSequence, req + off::kSequence, 2);
        raw[off::kStatus] = data[0] & 0x80 ? raw[off::kStatus] : 0;
        putU16(raw.data() + raw.size() - 2, crc16(raw.data(), raw.size() - 2));
        std::unique_ptr<std::uint8_t[]> exact(new std::uint8_t[raw.size()]);
        std::memcpy(exact.get(), raw.data(), raw.size());
        parseAll(h, exact.get(), static_cast<int>(raw.size()), outSize);
    }
    LinkFree(h);
    return 0;
}
