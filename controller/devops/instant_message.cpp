/*
 * Builds an instant-message block and sends it to the chosen screens. BuildMessageBlock lays out a
 * 22-byte header of big-endian numbers, ending in a 16-bit sum of header bytes 3 to 21 stored at
 * bytes 1 and 2, then appends the text cut at a UTF-8 boundary. PlanPieces splits the block into
 * 128-byte pieces that SendMessageBlock sends in order. SendMessageToScreens reads each screen's
 * version, sends only where VersionShowsMessages accepts it, and builds the block with that
 * screen's own width and height.
 */
#include "controller/devops/instant_message.h"

#include "base/texts.h"
#include "comm/channel/uni_comm.h"
#include "screens/screen_info.h"

#include <algorithm>

namespace lumivo::devops {

// These asserts tie the order of the Show list to its text ids, so list positions 0, 1 and 2 stay
// matched to Page, Scroll left and Scroll up.
static_assert(kShowEntries[0].textId == text::kShowPage);
static_assert(kShowEntries[1].textId == text::kShowScrollLeft);
static_assert(kShowEntries[2].textId == text::kShowScrollUp);

// Only effects 10, 11 and 12 give false; any other value, including one not in the list, gives
// true.
bool StayApplies(int effect) {
    return effect != 10 && effect != 11 && effect != 12;
}

// Linear search of the eight heights: 24 gives 3 and 56 gives 7, while 20 falls through to 2, the
// same code as 16.
int SizeCodeOfHeight(int height) {
    constexpr int heights[] = {8, 12, 16, 24, 32, 40, 48, 56};
    for (int i = 0; i < 8; ++i)
        if (heights[i] == height) return i;
    return 2;
}

namespace {
// Puts the high byte first, so 0x1234 becomes 0x12 at `at` and 0x34 at `at + 1`; the caller must
// have sized `b` to hold both bytes.
void putBe16(std::vector<std::uint8_t>& b, std::size_t at, int v) {
    b[at] = static_cast<std::uint8_t>((v >> 8) & 0xFF);
    b[at + 1] = static_cast<std::uint8_t>(v & 0xFF);
}
} // namespace

std::vector<std::uint8_t> BuildMessageBlock(const InstantMessage& m, int width, int height) {
    std::size_t cut = std::min<std::size_t>(m.text.size(), kMessageMaxText);
    // Text is UTF-8: a cut never leaves half a character at the end.
    if (cut < m.text.size())
        while (cut > 0 && (static_cast<unsigned char>(m.text[cut]) & 0xC0) == 0x80)
            --cut;
    // At most 6122, so the block stays within 6144 bytes and the length fits its 16-bit field. For
    // example, if a 3-byte character starts at byte 6121, byte 6122 is a continuation byte and the
    // cut backs up to 6121.
    const int n = static_cast<int>(cut);
    // Zero-filled, so the header bytes this function never writes (4 to 7 and 13 to 15) go out as
    // zero and add nothing to the sum.
    std::vector<std::uint8_t> b(static_cast<std::size_t>(kMessageHeader + n), 0);
    b[0] = 0x77;
    b[3] = static_cast<std::uint8_t>(std::clamp(m.loop, 1, 255));
    putBe16(b, 8, std::clamp(width, 0, 0xFFFF));
    putBe16(b, 10, std::clamp(height, 0, 0xFFFF));
    // The size code is 0 to 7, so it fills the low three bits; the 0x70 mask keeps only the bold,
    // italic and underline bits of `style`.
    b[12] = static_cast<std::uint8_t>(SizeCodeOfHeight(m.height) | (m.style & 0x70));
    putBe16(b, 16, std::clamp(m.effect, 0, 0xFFFF));
    // Speed is inverted after clamping: 100 gives 0 and 1 gives 99.
    b[18] = static_cast<std::uint8_t>(100 - std::clamp(m.speed, 1, 100));
    b[19] = static_cast<std::uint8_t>(std::clamp(m.stay, 0, 255));
    putBe16(b, 20, n);
    std::copy(m.text.begin(), m.text.begin() + n, b.begin() + kMessageHeader);
    // The sum covers bytes 3 through 21, the header after its own check field, and leaves out the
    // text. Only the low 16 bits are stored, big-endian, at bytes 1 and 2.
    int sum = 0;
    for (std::size_t i = 3; i <= 21; ++i)
        sum += b[i];
    putBe16(b, 1, sum & 0xFFFF);
    return b;
}

bool VersionShowsMessages(const std::uint8_t* v, int size) {
    if (v == nullptr || size < 8) return false;
    // Byte 1 at 0x62 is accepted without looking at the version numbers.
    if (v[1] == 0x62) return true;
    // Only the low nibbles count. Major 3 or above passes, and major 2 needs minor 2 or above, so
    // 2.1 and 1.9 fail while 2.2 passes.
    const int major = v[6] & 15, minor = v[7] & 15;
    return major > 1 && (major != 2 || minor > 1);
}

// A length of 300 gives (0, 128, 0x01), (128, 128, 0x01), (256, 44, 0x11). A length of exactly 256
// ends with (128, 128, 0x11), because 128 bytes left already counts as the last piece. A length of
// 0 or less gives no pieces.
std::vector<MessagePiece> PlanPieces(int blockLength) {
    std::vector<MessagePiece> pieces;
    for (int offset = 0; offset < blockLength; offset += kMessagePiece) {
        const int left = blockLength - offset;
        const bool last = left <= kMessagePiece;
        pieces.push_back({offset, last ? left : kMessagePiece, last ? 0x11 : 0x01});
    }
    return pieces;
}

bool SendMessageBlock(CUniComm& channel, const std::vector<std::uint8_t>& block) {
    if (block.empty()) return false;
    // Each piece carries its offset into the block. The loop stops at the first failed send, so
    // the later pieces are not sent.
    for (const MessagePiece& p : PlanPieces(static_cast<int>(block.size())))
        if (!channel.SendInstantMessage(block.data() + p.offset, p.length,
                                        static_cast<std::uint32_t>(p.offset), p.flags))
            return false;
    return true;
}

RunReport SendMessageToScreens(const CScreenData& table, const std::vector<int>& indexes,
                               const RouteOptions& options, const InstantMessage& message) {
    return RunOnScreens(
        table, indexes, options, ClockFamilyOnly(),
        [&](CUniComm& channel, const tagScreenInfo& screen, const tagCommInfo&, ScreenRow& row) {
            // Zeroed before the read, so any bytes the reply does not fill read as 0 in the
            // version check.
            std::uint8_t v[30] = {};
            if (!channel.ReadVersion(v, sizeof v)) return CommandFailed(channel, row);
            if (!VersionShowsMessages(v, sizeof v)) {
                // An unsupported version marks the row failed with its own text rather than going
                // through CommandFailed, and nothing is sent.
                row.ok = false;
                row.text = LocalText(text::kMessageNotSupported);
                return;
            }
            const auto block = BuildMessageBlock(message, screen.WIDTH, screen.HEIGHT);
            if (SendMessageBlock(channel, block))
                CommandSucceeded(row);
            else
                CommandFailed(channel, row);
        });
}

// Fills the summary text with the row count, then the successful count, then the failed count.
std::string MessageSummary(const RunReport& report) {
    return LocalText(text::kInstantSummary,
                     {std::to_string(report.rows.size()), std::to_string(report.Successful()),
                      std::to_string(report.Failed())});
}

} // namespace lumivo::devops
