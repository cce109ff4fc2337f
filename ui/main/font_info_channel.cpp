/*
 * Supplies the font setting dialog with a FontInfoReader that opens the screen's own communication
 * channel, reads running-information item 2 into a 100-byte buffer and closes the channel again.
 * The factory copies the screen and communication records and keeps the optional route-setup
 * callback, which runs on each read before the channel is created.
 */
#include "ui/main/font_info_channel.h"

#include "comm/channel/link_param.h"
#include "comm/channel/uni_comm.h"
#include "screens/screen_info.h"

namespace lumivo::ui {
namespace {

// Each readFontInfo call builds its own channel, so the reader holds no connection between reads.
class ChannelFontInfoReader final : public FontInfoReader {
public:
    ChannelFontInfoReader(const tagScreenInfo& screen, const tagCommInfo& comm,
                          std::function<void(const tagLinkParam&)> prepareRoute)
        : screen_(screen), comm_(comm), prepareRoute_(std::move(prepareRoute)) {}

    // Returns nothing when no channel can be made for the route, when it does not open, or when
    // the read fails; otherwise it returns the whole 100-byte buffer.
    std::optional<std::vector<std::uint8_t>> readFontInfo() override {
        tagLinkParam param = MakeLinkParam(screen_, comm_);
        // The callback sees the finished link parameters before CreateChannel uses them.
        if (prepareRoute_) prepareRoute_(param);
        const std::unique_ptr<CUniComm> channel = CreateChannel(param);
        if (!channel || !channel->Open()) return std::nullopt;
        std::vector<std::uint8_t> reply(100, 0);
        // The channel is closed whether or not the read succeeded, and only then is the result
        // checked.
        const bool ok = channel->ReadRunningInfo(reply.data(), static_cast<int>(reply.size()), 2);
        channel->Close();
        if (!ok) return std::nullopt;
        return reply;
    }

private:
    // Copies: the screen record may change while the dialog is open.
    tagScreenInfo screen_;
    tagCommInfo comm_;
    std::function<void(const tagLinkParam&)> prepareRoute_;
};

} // namespace

std::unique_ptr<FontInfoReader>
MakeChannelFontInfoReader(const tagScreenInfo& screen, const tagCommInfo& comm,
                          std::function<void(const tagLinkParam&)> prepareRoute) {
    return std::make_unique<ChannelFontInfoReader>(screen, comm, std::move(prepareRoute));
}

} // namespace lumivo::ui
