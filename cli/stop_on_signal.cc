#include "cli/stop_on_signal.h"

#include <pthread.h>

#include <ctime>

namespace cli {
namespace {

// The waiter checks for its own end every 0.1 s, which bounds the destructor's wait.
constexpr long kSignalPollNs = 100'000'000;

}  // namespace

StopOnSignal::StopOnSignal() {
    sigemptyset(&signals_);
    sigaddset(&signals_, SIGINT);
    sigaddset(&signals_, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &signals_, &previous_);
    waiter_ = std::jthread([this](std::stop_token done) {
        timespec step{0, kSignalPollNs};
        while (!done.stop_requested()) {
            int signal = sigtimedwait(&signals_, nullptr, &step);
            if (signal == SIGINT || signal == SIGTERM) {
                signal_ = signal;
                stop_.request_stop();
                return;
            }
        }
    });
}

StopOnSignal::~StopOnSignal() {
    waiter_.request_stop();
    waiter_.join();
    pthread_sigmask(SIG_SETMASK, &previous_, nullptr);
}

}  // namespace cli
