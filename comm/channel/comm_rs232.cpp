/*
 * Drives serial ports through termios. It maps COM numbers to device paths, sets a port to raw
 * mode at a chosen speed and framing, and does time-limited writes and reads on a non-blocking
 * file with poll. CRs232 holds one open file and a 2048-byte read buffer. CCommRs232 builds a
 * CRs232 at 8,N,1 with baud-based time-outs, nests Open and Close through openCount_, and
 * assembles a reply from successive Read calls through klink::SerialDeframer. Time-outs are
 * deadlines on processClock, so one deadline bounds a whole write or read however many steps it
 * takes.
 */
#include "comm/channel/comm_rs232.h"

#include "base/texts.h"
#include "base/tick_clock.h"
#include "comm/klink/wire.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <mutex>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>
#include <vector>

namespace lumivo {

namespace {

// Guards the COM mapping, which SetSerialPortProfile replaces and ResolveComPort reads.
std::mutex profileMutex;
std::map<int, std::string> profile;

std::vector<std::string> devicesIn(const std::string& dir, const std::string& prefix) {
    std::vector<std::string> out;
    std::error_code ec;
    // The error_code form makes a missing or unreadable directory yield an empty list instead of
    // throwing.
    for (const auto& e : std::filesystem::directory_iterator(dir, ec)) {
        const std::string name = e.path().filename().string();
        if (name.rfind(prefix, 0) == 0) out.push_back(e.path().string());
    }
    // ttyUSB10 after ttyUSB9
    std::sort(out.begin(), out.end(), [](const std::string& a, const std::string& b) {
        return a.size() != b.size() ? a.size() < b.size() : a < b;
    });
    return out;
}

// Only these rates are mapped; any other baud, even one Configure accepted, gives B0 and makes
// Open fail.
speed_t speedOf(std::uint32_t baud) {
    switch (baud) {
    case 1200:
        return B1200;
    case 2400:
        return B2400;
    case 4800:
        return B4800;
    case 9600:
        return B9600;
    case 19200:
        return B19200;
    case 38400:
        return B38400;
    case 57600:
        return B57600;
    case 115200:
        return B115200;
    case 230400:
        return B230400;
    default:
        return B0;
    }
}

int remainingMs(std::uint32_t deadline) {
    // Reading the unsigned difference as signed keeps it correct across the wrap of the 32-bit
    // millisecond count; a passed deadline gives 0, which poll takes as no wait.
    const auto left = static_cast<std::int32_t>(deadline - processClock().now());
    return left > 0 ? left : 0;
}

} // namespace

void SetSerialPortProfile(std::map<int, std::string> comToDevice) {
    std::lock_guard lock(profileMutex);
    profile = std::move(comToDevice);
}

std::string ResolveComPort(int n) {
    if (n < 1) return {};
    // An empty variable counts as unset and falls through to the profile.
    if (const char* env = std::getenv(("LUMIVO_COM" + std::to_string(n)).c_str()); env && *env)
        return env;
    {
        std::lock_guard lock(profileMutex);
        if (auto it = profile.find(n); it != profile.end() && !it->second.empty())
            return it->second;
    }
    // by-id entries come first in plain name order, then each /dev group in the length-first order
    // of devicesIn. COM n is the n-th entry of the combined list, so with no by-id entries and
    // ttyUSB0, ttyUSB1 and ttyS0 present, COM3 is /dev/ttyS0.
    std::vector<std::string> all = devicesIn("/dev/serial/by-id", "");
    std::sort(all.begin(), all.end());
    for (const char* prefix : {"ttyUSB", "ttyACM", "ttyS"}) {
        auto more = devicesIn("/dev", prefix);
        all.insert(all.end(), more.begin(), more.end());
    }
    return static_cast<std::size_t>(n) <= all.size() ? all[static_cast<std::size_t>(n - 1)]
                                                     : std::string();
}

// The time-out shrinks as the speed rises; 115200, 1200 and every other unlisted rate get 2000 ms.
int SerialTimeoutMs(std::uint32_t baud) {
    switch (baud) {
    case 2400:
        return 2600;
    case 4800:
        return 2500;
    case 9600:
        return 2400;
    case 19200:
        return 2300;
    case 38400:
        return 2200;
    case 57600:
        return 2100;
    default:
        return 2000;
    }
}

int SerialBlockDelayMs(std::uint32_t baud) {
    if (baud >= 115200) return 12;
    if (baud >= 57600) return 13;
    if (baud >= 38400) return 15;
    if (baud >= 19200) return 20;
    if (baud >= 9600) return 25;
    if (baud >= 4800) return 30;
    if (baud >= 2400) return 40;
    return 50;
}

int SerialFastBlockSize(std::uint32_t baud) {
    return baud < 57600 ? 112 : 512;
}

CRs232::~CRs232() {
    Close();
}

bool CRs232::Configure(const std::string& device, const std::string& settings) {
    std::vector<std::string> parts;
    std::string cur;
    for (char c : settings) {
        if (c == ' ' || c == ',' || c == '\t' || c == '\n') {
            if (!cur.empty()) parts.push_back(cur);
            cur.clear();
        } else {
            cur += c;
        }
    }
    if (!cur.empty()) parts.push_back(cur);
    // Exactly four fields are needed: "9600,8,N,1" gives baud 9600, byte size 8, parity index 0
    // and stop code 0. Parity is stored as its position in NOEMS and stop bits as 0, 1 or 2 for 1,
    // 1.5 and 2.
    if (parts.size() != 4) return false;
    char* end = nullptr;
    const unsigned long baud = std::strtoul(parts[0].c_str(), &end, 10);
    if (*end != '\0' || baud == 0 || baud > 4000000) return false;
    const unsigned long bits = std::strtoul(parts[1].c_str(), &end, 10);
    if (*end != '\0' || bits < 5 || bits > 8) return false;
    static const std::string parities = "NOEMS";
    if (parts[2].size() != 1 || parities.find(parts[2][0]) == std::string::npos) return false;
    int stop;
    if (parts[3] == "1")
        stop = 0;
    else if (parts[3] == "1.5")
        stop = 1;
    else if (parts[3] == "2")
        stop = 2;
    else
        return false;
    // Members change only after every field has passed, so a rejected setting keeps the previous
    // configuration.
    device_ = device;
    baud_ = static_cast<std::uint32_t>(baud);
    byteSize_ = static_cast<int>(bits);
    parity_ = static_cast<int>(parities.find(parts[2][0]));
    stopBits_ = stop;
    return true;
}

bool CRs232::Open() {
    // Opening an open port only counts up; the port is not reconfigured.
    if (fd_ >= 0) {
        ++openCount_;
        return true;
    }
    if (device_.empty()) return false;
    // The file is non-blocking, so read and write return at once and every wait goes through poll
    // with the time left.
    const int fd = ::open(device_.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return false;
    auto fail = [&] {
        ::close(fd);
        return false;
    };
    if (::ioctl(fd, TIOCEXCL) != 0) return fail(); // exclusive use
    termios t{};
    if (::tcgetattr(fd, &t) != 0) return fail();
    ::cfmakeraw(&t);
    const speed_t sp = speedOf(baud_);
    if (sp == B0 || ::cfsetispeed(&t, sp) != 0 || ::cfsetospeed(&t, sp) != 0) return fail();
    t.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB | PARODD | CSTOPB | CRTSCTS);
    t.c_cflag |= CLOCAL | CREAD;
    switch (byteSize_) {
    case 5:
        t.c_cflag |= CS5;
        break;
    case 6:
        t.c_cflag |= CS6;
        break;
    case 7:
        t.c_cflag |= CS7;
        break;
    default:
        t.c_cflag |= CS8;
        break;
    }
    if (parity_ == 1)
        t.c_cflag |= PARENB | PARODD;
    else if (parity_ == 2)
        t.c_cflag |= PARENB;
    // Mark and space parity have no portable termios form; they run as no parity.
    if (stopBits_ != 0) t.c_cflag |= CSTOPB;
    t.c_iflag &= ~static_cast<tcflag_t>(IXON | IXOFF | IXANY | INPCK);
    // With VMIN and VTIME both 0, a read returns whatever is buffered, possibly nothing, without
    // waiting.
    t.c_cc[VMIN] = 0;
    t.c_cc[VTIME] = 0;
    if (::tcsetattr(fd, TCSANOW, &t) != 0) return fail();
    int lines = TIOCM_DTR | TIOCM_RTS;
    ::ioctl(fd, TIOCMBIS, &lines); // a pty has no modem lines; that is no failure
    ::tcflush(fd, TCIOFLUSH);
    // The flush has already discarded anything left in the driver from before this open, so the
    // first bytes read belong to this session.
    fd_ = fd;
    openCount_ = 1;
    return true;
}

void CRs232::Close() {
    // This level has no nesting: Close always releases the file and resets the count, and
    // CCommRs232 keeps the nesting.
    if (fd_ >= 0) {
        ::ioctl(fd_, TIOCNXCL); // the exclusive mark outlives this file on a shared line
        ::close(fd_);
    }
    fd_ = -1;
    openCount_ = 0;
}

int CRs232::Write(const std::uint8_t* bytes, int length) {
    if (fd_ < 0) return 0;
    // One deadline covers the whole write, however many partial writes it takes.
    const std::uint32_t deadline =
        makeDeadline(processClock().now(), static_cast<std::uint32_t>(writeTimeoutMs_));
    int done = 0;
    while (done < length) {
        const ssize_t r = ::write(fd_, bytes + done, static_cast<std::size_t>(length - done));
        if (r > 0) {
            done += static_cast<int>(r);
            continue;
        }
        // A zero or would-block write waits for the line to drain. Any other error, a poll
        // time-out or a poll failure stops with the count written so far.
        if (r < 0 && errno != EAGAIN && errno != EINTR) break;
        pollfd p{fd_, POLLOUT, 0};
        if (::poll(&p, 1, remainingMs(deadline)) <= 0) break;
    }
    if (done < length) ::tcflush(fd_, TCOFLUSH); // clear what is stuck for the next request
    return done;
}

int CRs232::Read() {
    if (fd_ < 0) return 0;
    const std::uint32_t deadline =
        makeDeadline(processClock().now(), static_cast<std::uint32_t>(readTimeoutMs_));
    for (;;) {
        // A call returns after the first read that yields bytes, up to 2048, without waiting for
        // more; an interrupted or empty read loops until the deadline.
        const ssize_t r = ::read(fd_, buf_, sizeof buf_);
        if (r > 0) return static_cast<int>(r);
        if (r < 0 && errno != EAGAIN && errno != EINTR) return 0;
        const int left = remainingMs(deadline);
        if (left <= 0) return 0;
        pollfd p{fd_, POLLIN, 0};
        const int pr = ::poll(&p, 1, left);
        if (pr == 0) return 0;
        // A line whose other side hung up polls ready at once; wait like a silent line would.
        if (pr > 0 && (p.revents & (POLLHUP | POLLERR)) && !(p.revents & POLLIN))
            processClock().sleep(static_cast<std::uint32_t>(std::min(left, 20)));
    }
}

CCommRs232::CCommRs232(std::uint8_t screenId, std::uint8_t portIndex, std::uint32_t baud)
    : CUniComm(screenId, kRouteSerial, 0), portIndex_(portIndex), baud_(baud) {}

CCommRs232::~CCommRs232() = default;

std::string CCommRs232::GetErrorText() const {
    return LocalText(text::kFailedToOpenCom, {std::to_string(portIndex_ + 1)});
}

bool CCommRs232::Open() {
    // Reuse needs both a positive count and a port that is still open.
    if (openCount_ > 0 && port_ && port_->IsOpen()) {
        ++openCount_;
        return true;
    }
    // Port index 0 is COM1.
    const std::string com = "COM" + std::to_string(portIndex_ + 1);
    const std::string device = ResolveComPort(portIndex_ + 1);
    if (!port_) port_ = std::make_unique<CRs232>();
    // The route always runs 8 data bits, no parity and one stop bit; only the speed comes from the
    // caller.
    if (device.empty() || !port_->Configure(device, std::to_string(baud_) + ",8,N,1")) {
        SetLastError(com + ": no serial device");
        // A failed open drops the port object, so the next Open starts with a fresh one.
        port_.reset();
        return false;
    }
    // At 9600 baud both time-outs are 2400 ms.
    const int t = SerialTimeoutMs(baud_);
    port_->SetTimeouts(t, t);
    if (!port_->Open()) {
        SetLastError(com + " (" + device + ") cannot be opened");
        port_.reset();
        return false;
    }
    openCount_ = 1;
    return true;
}

void CCommRs232::Close() {
    // Only the last Close releases the port.
    if (openCount_ >= 2) {
        --openCount_;
        return;
    }
    if (port_) port_->Close();
    port_.reset();
    openCount_ = 0;
}

bool CCommRs232::Send(const std::uint8_t* bytes, int length) {
    if (!port_ || !port_->IsOpen() || length <= 0) return false;
    // Any bytes written count as success, even when the write stopped short.
    return port_->Write(bytes, length) > 0;
}

int CCommRs232::Receive(std::uint8_t* buffer, int size) {
    if (!port_ || !port_->IsOpen() || buffer == nullptr || size <= 0) return 0;
    // A positive reply time-out replaces the baud-based time-outs and stays set for later calls.
    if (ReplyTimeoutMs(0) > 0) port_->SetTimeouts(ReplyTimeoutMs(0), ReplyTimeoutMs(0));
    klink::SerialDeframer deframer(buffer, size);
    // A line that keeps sending noise must not hold the receive forever: besides the per-read
    // time-out, the whole receive ends after the time a frame of twice the buffer takes.
    const std::uint32_t lineMs = static_cast<std::uint32_t>(
        (2u * static_cast<std::uint32_t>(size) + 2u) * 10000u / (baud_ ? baud_ : 115200u));
    // lineMs counts 10 bits per byte. With a 2048-byte buffer at 9600 baud it is 4098 * 10000 /
    // 9600 = 4268 ms, so with a 2400 ms read time-out the receive ends within 4800 + 4268 ms. A
    // baud of 0 is computed as 115200.
    const std::uint32_t deadline = makeDeadline(
        processClock().now(), static_cast<std::uint32_t>(port_->ReadTimeoutMs()) * 2u + lineMs);
    while (!deframer.done()) {
        const int n = port_->Read();
        // A read that times out ends the receive with 0 and discards any partial frame.
        if (n <= 0) return 0;
        deframer.feed(port_->Buffer(), n);
        if (!deframer.done() && deadlinePassed(deadline, processClock().now())) return 0;
    }
    // An overflowing frame is reported through NoteReceive and gives 0 rather than a cut reply.
    if (deframer.overflowed()) {
        NoteReceive("the reply is longer than its buffer");
        return 0;
    }
    return deframer.length();
}

} // namespace lumivo
