/*
 * Opens the byte line a port name stands for, network or serial, and turns SIGINT and SIGTERM into
 * a stop request while a StopOnSignal lives. Callers get a line that is already open, or null. The
 * signal part blocks both signals, lets one thread collect them, and undoes this in reverse.
 */
#include "cli/bus_line.h"

#include <pthread.h>

#include <ctime>

#include "app/core/port_names.h"
#include "line/line_address.h"
#include "line/serial_line.h"

namespace cli {
namespace {

constexpr long kSignalPollNs = 100'000'000;

}  // namespace

std::unique_ptr<line::ByteLine> openBusLine(const std::string& port, std::string& error) {
    std::string target = app::resolvePortName(port);
    if (target.empty()) {
        error = "no device for the port " + port;
        return nullptr;
    }
    std::unique_ptr<line::ByteLine> opened;
    if (line::isNetworkAddress(target)) {
        line::LineAddress address;
        if (!line::parseLineAddress(target, address, error)) return nullptr;
        opened = line::makeLine(address, line::NetworkOptions{});
    } else {
        opened = std::make_unique<line::SerialLine>(target);
    }
    if (!opened->open()) {
        error = opened->lastError().message;
        if (error.empty()) error = "cannot open " + target;
        return nullptr;
    }
    return opened;
}

StopOnSignal::StopOnSignal() {
    sigemptyset(&signals_);
    sigaddset(&signals_, SIGINT);
    sigaddset(&signals_, SIGTERM);
    // Must come before the thread starts: the waiter inherits this mask, and sigtimedwait needs
    // the signals blocked or their default action would end the process.
    pthread_sigmask(SIG_BLOCK, &signals_, &previous_);
    waiter_ = std::jthread([this](std::stop_token done) {
        timespec step{0, kSignalPollNs};
        while (!done.stop_requested()) {
            int signal = sigtimedwait(&signals_, nullptr, &step);
            if (signal == SIGINT || signal == SIGTERM) {
                stop_.request_stop();
                return;
            }
        }
    });
}

StopOnSignal::~StopOnSignal() {
    // The waiter notices this within one poll step of 100 ms.
    waiter_.request_stop();
    waiter_.join();
    pthread_sigmask(SIG_SETMASK, &previous_, nullptr);
}

}  // namespace cli
