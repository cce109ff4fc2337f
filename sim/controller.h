#pragma once
// A virtual Kestrel controller: answers every request of the controller protocol, keeps the
// uploaded files in a store folder, and can be told to misbehave (lose blocks, drop, corrupt and
// delay replies) so that the host's recovery paths run for real. Thread-safe: several
// connections may share one controller.
#include <cstdint>
#include <filesystem>
#include <map>
#include <mutex>
#include <optional>
#include <random>
#include <string>
#include <vector>

namespace lumivo::sim {

struct Faults {
    double loseBlocks = 0;     // chance that a fast block is thrown away on arrival
    double dropReply = 0;      // chance that a reply is not sent
    double corrupt = 0;        // chance that one byte of a reply is flipped
    int delayMs = 0;           // pause before every reply
    int jitterMs = 0;          // plus a random pause of 0 to this many milliseconds
    long dieAfterRequests = 0; // > 0: the process ends abruptly after this many requests
};

struct ControllerOptions {
    std::filesystem::path store;
    std::uint16_t model = 0x5200;
    bool currentVersionLayout = true;  // byte 1 = 'b'
    std::uint16_t appVersion = 0x0103; // BCD-like digits, high nibble first
    std::uint64_t capacity = 64ull << 20;
    double temperatureC = 25.0;
    bool sensorPresent = true;
    Faults faults;
    std::uint32_t seed = 1;
    std::uint8_t screenId = 0; // 0: answer every address; else only this one and FF
    std::uint32_t idCode = 0;  // 0: no ID code; else answer only 0, FFFFFFFF and this one
    // When set, every request that changes the controller's settings (clock, configuration,
    // power times, brightness, instant-message pieces) is appended here as one line
    // "Command HEX-PAYLOAD", so tests can check the bytes a host sent.
    std::filesystem::path journal;
};

// One request that changed the controller's settings, as it arrived.
struct Received {
    std::string command; // "SetTime", "WriteConfig", "WritePowerSchedule", "WriteBrightness",
                         // "SendInstantMessage"
    std::vector<std::uint8_t> payload;
};

// What a request gets back: nothing, or these bytes (an unframed packet).
struct Answer {
    bool reply = false;
    std::vector<std::uint8_t> packet;
};

class SimController {
public:
    explicit SimController(ControllerOptions options);

    // Handles one unframed request packet. A packet that is not a well-formed request is ignored.
    Answer handle(const std::uint8_t* packet, int length);

    // Fault decisions, drawn from the seeded generator.
    bool roll(double chance);
    int draw(int upTo); // 0 to upTo, evenly
    const Faults& faults() const { return options_.faults; }

    void setTemperature(double celsius);
    int restartCount() const; // both kinds
    int restartControllerCount() const;
    long requestCount() const;
    std::vector<std::uint8_t> instantMessage() const;
    // The setting requests received so far, in order.
    std::vector<Received> received() const;

private:
    struct Upload {
        bool active = false;
        bool fast = false;
        bool committed = false;
        std::string name;
        std::uint32_t size = 0;
        std::uint8_t info[30] = {};
        std::vector<std::uint8_t> data;
        std::vector<bool> have; // fast: per block
        int blockSize = 0;
        std::uint32_t held = 0; // sequential: bytes held
    };

    std::vector<std::uint8_t> dispatch(std::uint8_t cmd, const std::uint8_t* p, int n,
                                       std::uint8_t flags, std::uint8_t& status, bool& reply);
    std::uint64_t usedBytes() const;
    bool commit(Upload& u, std::uint8_t& status);
    bool alreadyHeld(const std::string& name, std::uint32_t size, const std::uint8_t* info) const;
    std::time_t now() const;
    void keep(const char* command, const std::uint8_t* p, int n);

    ControllerOptions options_;
    mutable std::mutex mutex_;
    std::mt19937 rng_;
    long requests_ = 0;
    std::int64_t clockOffset_ = 0; // seconds added to the system clock
    std::uint8_t power_[4] = {0xFF, 0xFF, 0xFF, 0xFF};
    std::uint8_t brightness_[24];
    std::uint8_t tempAdjust_ = 0;
    int restarts_ = 0;
    int controllerRestarts_ = 0;
    std::vector<std::uint8_t> messageBuild_, message_;
    std::vector<Received> received_;
    std::string journal_; // the journal file's whole text
    bool journalLoaded_ = false;
    Upload upload_;
    std::vector<std::string> listing_;
    std::size_t listingPos_ = 0;
};

// A remote name the store accepts: a plain file name, no folders, not beginning with a dot.
bool isSafeStoreName(const std::string& name);

} // namespace lumivo::sim
