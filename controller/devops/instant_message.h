#pragma once
// Instant messages: the message block a controller shows at once (big-endian numbers, a check
// sum over its header), sent in pieces of 128 bytes to every chosen screen whose version can
// show it.
#include "controller/devops/device_run.h"

#include <cstdint>
#include <string>
#include <vector>

namespace lumivo::devops {

inline constexpr int kMessageMaxBlock = 6144;
inline constexpr int kMessageHeader = 22;
inline constexpr int kMessageMaxText = kMessageMaxBlock - kMessageHeader; // 6122 bytes
inline constexpr int kMessageMaxChars = 2000; // what the Content field takes
inline constexpr int kMessagePiece = 128;

// The "Show" list: "Page" 0, "Scroll to left" 11, "Scroll up" 10.
struct ShowEntry {
    int textId;
    int effect;
};
inline constexpr ShowEntry kShowEntries[] = {{1669, 0}, {1670, 11}, {1671, 10}};
// The stay time means nothing while the text scrolls (effects 10, 11 and 12).
bool StayApplies(int effect);
// The "Size" list offers the single height 16.
inline constexpr int kMessageHeights[] = {16};

// Style bits of byte 12 (the three style buttons).
inline constexpr int kStyleBold = 0x10;
inline constexpr int kStyleItalic = 0x20;
inline constexpr int kStyleUnderline = 0x40;

struct InstantMessage {
    std::string text; // UTF-8; cut to kMessageMaxText bytes at a character boundary
    int loop = 3;     // 1-255
    int height = 16;  // font height in dots
    int style = 0;    // kStyle* bits
    int effect = 0;   // of the Show entry
    int speed = 100;  // 1-100
    int stay = 3;     // seconds, 0-255
};

// The size code of a font height (8, 12, 16 ... 56 dots -> 0 ... 7); any other height gives 2.
int SizeCodeOfHeight(int height);
// The block for a screen of the given size.
std::vector<std::uint8_t> BuildMessageBlock(const InstantMessage& m, int width, int height);

// Version bytes of a controller that shows instant messages: the current layout (byte 1 = 62
// hex), or the older layout with an application version of at least 2.2.
bool VersionShowsMessages(const std::uint8_t* version, int size);

struct MessagePiece {
    int offset = 0;
    int length = 0;
    int flags = 0; // 11 hex for the last piece, 01 for the others
};
std::vector<MessagePiece> PlanPieces(int blockLength);
// Sends every piece in order; false at the first one that fails.
bool SendMessageBlock(CUniComm& channel, const std::vector<std::uint8_t>& block);

// Each screen: TYPE 6 or 7, the version gate, then the block with the screen's own size.
RunReport SendMessageToScreens(const CScreenData& table, const std::vector<int>& indexes,
                               const RouteOptions& options, const InstantMessage& message);
// "Send instant message to %d screen(s), %d successful, %d failed."
std::string MessageSummary(const RunReport& report);

} // namespace lumivo::devops
