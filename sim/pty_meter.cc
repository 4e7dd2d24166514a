#include "sim/pty_meter.h"

#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>

#include "sim/samples.h"

namespace sim {
namespace {

using Clock = std::chrono::steady_clock;

constexpr int kServePollMs = 20;

/// Sleeps until `deadline` in short steps; false when stopped first.
bool sleepUntil(Clock::time_point deadline, std::stop_token& stop) {
    while (Clock::now() < deadline) {
        if (stop.stop_requested()) return false;
        auto step = std::min<Clock::duration>(deadline - Clock::now(),
                                              std::chrono::milliseconds(kServePollMs));
        std::this_thread::sleep_for(step);
    }
    return !stop.stop_requested();
}

bool writeFully(int fd, const unsigned char* bytes, std::size_t count, std::stop_token& stop) {
    std::size_t written = 0;
    while (written < count) {
        ssize_t n = ::write(fd, bytes + written, count - written);
        if (n > 0) {
            written += static_cast<std::size_t>(n);
        } else if (n < 0 && errno != EAGAIN && errno != EINTR) {
            return false;
        } else {
            if (stop.stop_requested()) return false;
            pollfd entry{fd, POLLOUT, 0};
            ::poll(&entry, 1, kServePollMs);
        }
    }
    return true;
}

}  // namespace

PtyMeter::~PtyMeter() { stop(); }

bool PtyMeter::start(const MeterConfig& config, std::string& error) {
    if (master_ >= 0 || thread_.joinable()) {
        error = "the meter is already running";
        return false;
    }
    config_ = config;
    std::vector<unsigned char> reply = config.reply;
    std::string sampleId;
    if (reply.empty()) {
        std::string name = config.sample.empty() ? std::string(defaultSampleName()) : config.sample;
        const Sample* sample = findSample(name);
        if (sample == nullptr) {
            error = "unknown sample \"" + name + "\"";
            return false;
        }
        reply = sample->reply;
        sampleId = sample->id;
    }
    Identity identity = identityFromReply(reply);
    std::string id = config.id.empty() ? sampleId : config.id;
    if (!id.empty()) {
        if (!parseMeterNumber(id, identity.id)) {
            error = "the identification number must be one to eight decimal digits: " + id;
            return false;
        }
        identity.idKnown = true;
    }
    if (config.paced && config.baudRate <= 0) {
        error = "pacing needs a baud rate above 0";
        return false;
    }

    int master = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (master < 0 || ::grantpt(master) != 0 || ::unlockpt(master) != 0) {
        error = std::string("cannot open a pseudo-terminal: ") + std::strerror(errno);
        if (master >= 0) ::close(master);
        return false;
    }
    char name[128] = {};
    termios line{};
    if (::ptsname_r(master, name, sizeof name) != 0 || ::tcgetattr(master, &line) != 0) {
        error = std::string("cannot set up the pseudo-terminal: ") + std::strerror(errno);
        ::close(master);
        return false;
    }
    // The master reaches the slave's settings: no byte may be translated on the line.
    ::cfmakeraw(&line);
    ::cfsetspeed(&line, B2400);
    ::tcsetattr(master, TCSANOW, &line);
    int slave = ::open(name, O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (slave < 0) {
        error = std::string("cannot open ") + name + ": " + std::strerror(errno);
        ::close(master);
        return false;
    }
    ::fcntl(master, F_SETFL, ::fcntl(master, F_GETFL) | O_NONBLOCK);
    master_ = master;
    slave_ = slave;
    devicePath_ = name;
    protocol_ = std::make_unique<MeterProtocol>(identity, std::move(reply), config.fault);
    thread_ = std::jthread([this](std::stop_token stop) { serve(stop); });
    return true;
}

void PtyMeter::stop() {
    if (thread_.joinable()) {
        thread_.request_stop();
        thread_.join();
    }
    hangUp();
}

void PtyMeter::hangUp() {
    if (master_ >= 0) ::close(master_);
    if (slave_ >= 0) ::close(slave_);
    master_ = slave_ = -1;
}

void PtyMeter::serve(std::stop_token stop) {
    while (!stop.stop_requested()) {
        pollfd entry{master_, POLLIN, 0};
        if (::poll(&entry, 1, kServePollMs) <= 0) continue;
        unsigned char bytes[512];
        ssize_t n = ::read(master_, bytes, sizeof bytes);
        if (n <= 0) {
            // Nothing to read (the slave is held open, so this is transient).
            std::this_thread::sleep_for(std::chrono::milliseconds(kServePollMs));
            continue;
        }
        auto arrived = Clock::now();
        std::vector<Transmission> answers = protocol_->receive(bytes, static_cast<std::size_t>(n));
        dataRequests_ = protocol_->dataRequests();
        framesReceived_ = protocol_->framesReceived();
        if (answers.empty()) continue;
        if (config_.paced) {
            // The request came in at once; a real meter has it only after its wire time.
            if (!sleepUntil(arrived + byteTime() * n, stop)) return;
        }
        for (const Transmission& answer : answers) {
            if (!send(answer, stop)) return;
            if (answer.hangUpAfter) {
                hangUp();
                hungUp_ = true;
                return;
            }
        }
    }
}

std::chrono::nanoseconds PtyMeter::byteTime() const {
    int bits = config_.parity == 0 ? 10 : 11;  // start, 8 data, parity, stop
    return std::chrono::nanoseconds(1'000'000'000LL * bits / config_.baudRate);
}

bool PtyMeter::send(const Transmission& transmission, std::stop_token& stop) {
    if (transmission.pauseBeforeMs > 0 &&
        !sleepUntil(Clock::now() + std::chrono::milliseconds(transmission.pauseBeforeMs), stop))
        return false;
    if (!config_.paced)
        return writeFully(master_, transmission.bytes.data(), transmission.bytes.size(), stop);
    auto perByte = byteTime();
    auto due = Clock::now();
    for (unsigned char b : transmission.bytes) {
        due += perByte;
        if (!sleepUntil(due, stop) || !writeFully(master_, &b, 1, stop)) return false;
    }
    return true;
}

}  // namespace sim
