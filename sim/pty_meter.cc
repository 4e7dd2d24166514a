/*
 * Runs a meter on a pseudo-terminal. start opens both ends, sets the line raw and starts a thread;
 * serve reads the master there and lets the MeterResponder answer each piece through writeFully.
 * The descriptors belong to this class: stop joins the thread before it closes them, and after a
 * hang-up the serving thread closes them itself and ends.
 */
#include "sim/pty_meter.h"

#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>

#include "line/tty_settings.h"

namespace sim {
namespace {

using Clock = std::chrono::steady_clock;

constexpr int kServePollMs = 20;

}  // namespace

PtyMeter::~PtyMeter() { stop(); }

bool PtyMeter::start(const MeterConfig& config, std::string& error) {
    // After a hang-up master_ is -1 but the thread is still joinable, so stop has to come before
    // another start.
    if (master_ >= 0 || thread_.joinable()) {
        error = "the meter is already running";
        return false;
    }
    // Built before anything is opened, so a bad configuration leaves no descriptor to close.
    std::unique_ptr<MeterBus> bus = makeMeterBus(config, error);
    if (!bus) return false;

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
    // The members are set once nothing can fail any more, and before the thread starts, since
    // serve uses them from its first step.
    master_ = master;
    slave_ = slave;
    devicePath_ = name;
    responder_ = std::make_unique<MeterResponder>(config, std::move(bus));
    thread_ = std::jthread([this](std::stop_token stop) { serve(stop); });
    return true;
}

void PtyMeter::stop() {
    if (thread_.joinable()) {
        thread_.request_stop();
        thread_.join();
    }
    // Closed after the join, as the serving thread may be reading or writing these descriptors
    // until then.
    hangUp();
}

void PtyMeter::hangUp() {
    if (master_ >= 0) ::close(master_);
    if (slave_ >= 0) ::close(slave_);
    // With -1 in both, a second call closes nothing, so stop can follow a hang-up.
    master_ = slave_ = -1;
}

void PtyMeter::serve(std::stop_token stop) {
    while (!stop.stop_requested()) {
        pollfd entry{master_, POLLIN, 0};
        // A timeout leads back to the loop condition, so a stop is seen within about 20 ms on a
        // quiet line.
        if (::poll(&entry, 1, kServePollMs) <= 0) continue;
        unsigned char bytes[512];
        ssize_t n = ::read(master_, bytes, sizeof bytes);
        if (n <= 0) {
            // Nothing to read (the slave is held open, so this is transient).
            std::this_thread::sleep_for(std::chrono::milliseconds(kServePollMs));
            continue;
        }
        auto arrived = Clock::now();
        auto write = [this, &stop](const unsigned char* out, std::size_t count) {
            return writeFully(master_, out, count, stop);
        };
        // The rate the client set on its side of the pseudo-terminal is the line's.
        int rate = 0;
        if (!line::readBaudRate(slave_, rate)) rate = 0;
        auto outcome = responder_->answer(bytes, static_cast<std::size_t>(n), arrived, rate, false,
                                          write, stop);
        // A failed write also ends up here, and serving ends with it.
        if (outcome == MeterResponder::Outcome::Stopped) return;
        if (outcome == MeterResponder::Outcome::HangUp) {
            hangUp();
            // Set after the closing, so whoever sees true finds the line already closed.
            hungUp_ = true;
            return;
        }
    }
}

}  // namespace sim
