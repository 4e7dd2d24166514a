/*
 * Plays the meter's side of a pseudo-terminal against the real serial line code, so echoes, gaps,
 * overflow, hang-up and stop requests pass through the system's terminal driver without hardware.
 * A test queues reply bytes on the master, runs exchange() on the slave, and compares the status
 * with what its collector received. Replies can be queued before the exchange starts, because the
 * terminal holds them; where gaps matter, a second thread sends them. The sleeps are chosen
 * against the 200 ms silence time-out set in quick(). The deadline arithmetic is checked without a
 * line.
 */
#include "line/exchange.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <stdlib.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "line/serial_line.h"

namespace line {
namespace {

using namespace std::chrono_literals;
using Bytes = std::vector<unsigned char>;

/// Whole at `wholeAt` bytes; refuses chunks past `capacity`.
class ByteCollector final : public ReplyCollector {
  public:
    explicit ByteCollector(std::size_t wholeAt, std::size_t capacity = 1024)
        : wholeAt_(wholeAt), capacity_(capacity) {}
    // The capacity is checked before anything is copied, so a refused chunk leaves `bytes` as it
    // was.
    bool append(const unsigned char* data, std::size_t count) override {
        if (bytes.size() + count > capacity_) return false;
        bytes.insert(bytes.end(), data, data + count);
        ++chunks;
        return true;
    }
    // "At least", since one chunk may run past the mark. A mark out of reach, such as 99, keeps
    // the collector incomplete so that something else must end the exchange.
    bool isComplete() override { return bytes.size() >= wholeAt_; }
    Bytes bytes;
    int chunks = 0;

  private:
    std::size_t wholeAt_, capacity_;
};

/// A pseudo-terminal whose master side the test plays; the line under test is its slave.
class PtyLine : public ::testing::Test {
  protected:
    // grantpt and unlockpt have to come before the slave is opened. O_NOCTTY keeps the terminal
    // from becoming the controlling terminal of the test process.
    void SetUp() override {
        master_ = posix_openpt(O_RDWR | O_NOCTTY);
        ASSERT_GE(master_, 0);
        ASSERT_EQ(grantpt(master_), 0);
        ASSERT_EQ(unlockpt(master_), 0);
        line_ = std::make_unique<SerialLine>(ptsname(master_));
        ASSERT_TRUE(line_->open());
        LineSettings raw;
        raw.parity = Parity::None;
        ASSERT_TRUE(line_->configure(raw));
    }
    void TearDown() override {
        line_.reset();
        // The check is for the hang-up test, which closes the master itself and leaves -1 here.
        if (master_ >= 0) close(master_);
    }
    // The bytes wait in the terminal until the line reads them. A failed ASSERT leaves only this
    // helper, and the test goes on.
    void queue(const Bytes& bytes) {
        ASSERT_EQ(write(master_, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    }
    // Waits up to a second for the request, then takes one read of at most 256 bytes. Nothing sent
    // and a failed read both give an empty result.
    Bytes written() {
        Bytes wire(256);
        pollfd entry{master_, POLLIN, 0};
        ssize_t n = poll(&entry, 1, 1000) == 1 ? read(master_, wire.data(), wire.size()) : 0;
        wire.resize(n > 0 ? static_cast<std::size_t>(n) : 0);
        return wire;
    }
    ExchangeOptions quick(bool echoCheck = true) {
        ExchangeOptions options;
        options.timing.silenceTimeoutMs = 200;
        options.echoCheck = echoCheck;
        return options;
    }

    int master_ = -1;
    std::unique_ptr<SerialLine> line_;
};

// A long frame of 17 bytes: the length 0x0B counts the 11 bytes from 53 to the last FF, their sum
// modulo 256 is 07, and 16 ends it. The id 06479587 stands low byte first.
const Bytes kSelect = {0x68, 0x0B, 0x0B, 0x68, 0x53, 0xFD, 0x52, 0x87, 0x95,
                       0x47, 0x06, 0xFF, 0xFF, 0xFF, 0xFF, 0x07, 0x16};

Bytes join(Bytes a, const Bytes& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// Received bytes that match the request so far are only a suspected echo. The lookalike parts from
// it at the fifth byte, 08 against 53, and is then delivered whole. The cut copy never parts from
// it, so its bytes go to the collector when silence ends the wait.
TEST_F(PtyLine, EchoOfTheRequestIsDroppedOnlyWhenItIsAWholeCopy) {
    // A reply that starts like the request (68 0B 0B 68) but is a frame of its own.
    const Bytes lookalike = {0x68, 0x0B, 0x0B, 0x68, 0x08, 0xFD, 0x72, 0x01, 0x02,
                             0x03, 0x04, 0x05, 0x06, 0x07, 0x08, 0x09, 0x9A, 0x16};
    Bytes cutEcho(kSelect.begin(), kSelect.end() - 1);  // one byte short of a copy
    struct Case {
        const char* what;
        bool echoCheck;
        Bytes queued;
        std::size_t wholeAt;
        Bytes collected;
        ExchangeStatus status;
    } cases[] = {
        {"echo then acknowledgement",
         true,
         join(kSelect, {0xE5}),
         1,
         {0xE5},
         ExchangeStatus::Complete},
        {"echo check off keeps the echo", false, join(kSelect, {0xE5}), 1, join(kSelect, {0xE5}),
         ExchangeStatus::Complete},
        {"reply that only begins like the request", true, lookalike, lookalike.size(), lookalike,
         ExchangeStatus::Complete},
        {"a copy cut short is the reply's own when the line falls silent", true, cutEcho, 99,
         cutEcho, ExchangeStatus::Timeout},
        {"nothing but the echo", true, kSelect, 1, {}, ExchangeStatus::Timeout},
    };
    for (const Case& c : cases) {
        // The reply is there before the request goes out, so the exchange must not discard waiting
        // input when it starts.
        queue(c.queued);
        ByteCollector collector(c.wholeAt);
        EXPECT_EQ(exchange(*line_, kSelect, collector, quick(c.echoCheck)), c.status) << c.what;
        EXPECT_EQ(collector.bytes, c.collected) << c.what;
        // Also takes the request off the master, so the next case reads only its own.
        EXPECT_EQ(written(), kSelect) << c.what;
        line_->purge(PurgeQueue::Both);
    }
}

// The first 5 bytes match the request but are no whole copy, so they must be held back over the
// gap until the other 12 arrive.
TEST_F(PtyLine, EchoCutAcrossReadsIsStillRecognised) {
    std::jthread meter([this] {
        Bytes first(kSelect.begin(), kSelect.begin() + 5), rest(kSelect.begin() + 5, kSelect.end());
        std::this_thread::sleep_for(30ms);
        queue(first);
        std::this_thread::sleep_for(60ms);  // longer than a poll, so the copy comes in two reads
        queue(join(rest, {0xE5}));
    });
    ByteCollector collector(1);
    EXPECT_EQ(exchange(*line_, kSelect, collector, quick()), ExchangeStatus::Complete);
    EXPECT_EQ(collector.bytes, Bytes{0xE5});
}

TEST_F(PtyLine, ChunksThatDoNotFitEndWithOverflow) {
    // 40 bytes against a capacity of 32. They begin with 0x55 and the request with 0x10, so they
    // cannot be taken for an echo.
    queue(Bytes(40, 0x55));
    ByteCollector collector(1000, 32);
    EXPECT_EQ(exchange(*line_, {{0x10, 0x5B, 0xFD, 0x58, 0x16}}, collector, quick()),
              ExchangeStatus::Overflow);
    EXPECT_TRUE(collector.bytes.empty()) << "the chunk goes in whole or not at all";
}

// The sending takes about 3 x 120 + 50 = 410 ms, twice the silence time-out, so the wait for
// silence has to start afresh with each burst. The three bursts give the 12 bytes.
TEST_F(PtyLine, BurstsWithinTheSilenceAreCollectedAndHangUpEndsTheWait) {
    std::jthread meter([this] {
        for (int burst = 0; burst < 3; ++burst) {
            std::this_thread::sleep_for(120ms);  // each gap below the 200 ms silence
            queue(Bytes(4, static_cast<unsigned char>(burst)));
        }
        std::this_thread::sleep_for(50ms);
        close(master_);
        // Keeps TearDown from closing a descriptor number that is no longer the test's own.
        master_ = -1;
    });
    ByteCollector collector(100);
    const auto begin = std::chrono::steady_clock::now();
    EXPECT_EQ(exchange(*line_, {{0x10}}, collector, quick()), ExchangeStatus::HungUp);
    EXPECT_EQ(collector.bytes.size(), 12u);
    EXPECT_LT(std::chrono::steady_clock::now() - begin, 2s) << "no silence time-out waited out";
    EXPECT_EQ(line_->lastError().fault, LineFault::HungUp);
}

TEST_F(PtyLine, StopEndsTheExchangeAtTheNextPoll) {
    std::stop_source stop;
    ExchangeOptions options;
    // quick() is not used, so the default window of 1500 ms applies and an end within 1 s can only
    // come from the stop request.
    options.stop = stop.get_token();
    std::jthread stopper([&stop] {
        std::this_thread::sleep_for(50ms);
        stop.request_stop();
    });
    ByteCollector collector(1);
    const auto begin = std::chrono::steady_clock::now();
    EXPECT_EQ(exchange(*line_, {{0x10}}, collector, options), ExchangeStatus::Stopped);
    EXPECT_LT(std::chrono::steady_clock::now() - begin, 1s);
}

TEST_F(PtyLine, WaitUntilQuietDropsATrickleAndReturnsOnceItEnds) {
    // The gaps of the trickle stay far below the quiet time even on a loaded machine, and the
    // quiet time is counted from just before the last byte was queued, not from a start guessed
    // ahead.
    std::atomic<std::chrono::steady_clock::rep> lastQueued{
        std::chrono::steady_clock::now().time_since_epoch().count()};
    queue({0x11});
    std::jthread meter([this, &lastQueued] {
        for (int i = 0; i < 9; ++i) {
            std::this_thread::sleep_for(10ms);
            // Stamped before the write, so the stamp is never later than the byte it stands for.
            lastQueued = std::chrono::steady_clock::now().time_since_epoch().count();
            queue({0x11});
        }
    });
    EXPECT_TRUE(waitUntilQuiet(*line_, 150, 5000));
    const auto returned = std::chrono::steady_clock::now();
    // Only after the join is lastQueued sure to belong to the last byte.
    meter.join();
    const std::chrono::steady_clock::time_point last{
        std::chrono::steady_clock::duration{lastQueued.load()}};
    EXPECT_GE(returned - last, 150ms);
    // Starts at 99, so a call that sets nothing cannot pass for an empty queue.
    std::size_t waiting = 99;
    ASSERT_TRUE(line_->bytesWaiting(waiting));
    EXPECT_EQ(waiting, 0u);
    // A line that never goes quiet is left after the limit.
    std::jthread flood([this](std::stop_token stop) {
        // The jthread asks for the stop and joins at the end of the test body, before TearDown
        // closes the master this loop writes to.
        while (!stop.stop_requested()) {
            queue({0x22});
            std::this_thread::sleep_for(5ms);
        }
    });
    // Gaps of 5 ms never make 40 ms of quiet, yet the result is true after the limit of 200 ms.
    // True therefore does not promise a quiet line.
    EXPECT_TRUE(waitUntilQuiet(*line_, 40, 200));
}

// The request counts towards the wire time: (5 + 261) x 11 bits at 2400 baud are 1219.17 ms,
// rounded up to 1220. Where no first-byte time or margin is given, the silence time-out stands in
// for both, as in the last case with 100 + 334 + 100.
TEST(ExchangeDeadline, IsTheReplyWindowTheWireTimeOfTheLongestReplyAndAMargin) {
    struct Case {
        const char* what;
        ExchangeTiming timing;
        std::size_t requestBytes;
        int deadlineMs;
    } cases[] = {
        // 1500 + 1029 bytes of 11 bits at 2400 baud (4716.25, rounded up) + 1500.
        {"the dialog's reading", {}, 5, 1500 + 4717 + 1500},
        {"a bus request at 2400 baud",
         {.silenceTimeoutMs = 188,
          .firstByteTimeoutMs = 211,
          .baudRate = 2400,
          .bitsPerCharacter = 11,
          .longestReplyBytes = 261,
          .deadlineMarginMs = 188},
         5,
         211 + 1220 + 188},
        {"no rate counts as 300 baud",
         {.silenceTimeoutMs = 100, .baudRate = 0, .bitsPerCharacter = 10, .longestReplyBytes = 10},
         0,
         100 + 334 + 100},
    };
    for (const Case& c : cases)
        EXPECT_EQ(exchangeDeadlineMs(c.timing, c.requestBytes), c.deadlineMs) << c.what;
}

TEST_F(PtyLine, BytesTheCollectorDropsStillEndTheExchange) {
    // A collector that keeps nothing (noise before a frame) and a line that never pauses
    // long: the bytes count, and so does the time.
    class Dropping final : public ReplyCollector {
      public:
        // Accepts everything and is never complete, so neither overflow nor completion can end the
        // exchange.
        bool append(const unsigned char*, std::size_t) override { return true; }
        bool isComplete() override { return false; }
    };
    ExchangeOptions options = quick();
    // Shortens the wait: (5 + 1024) x 11 bits take 295 ms instead of 4717, which makes the
    // deadline 200 + 295 + 200 = 695 ms.
    options.timing.baudRate = 38400;
    struct Case {
        const char* what;
        std::chrono::milliseconds every;
        std::size_t bytes;
        ExchangeStatus status;
    } cases[] = {
        {"a flood past the longest reply", 0ms, 256, ExchangeStatus::Noise},
        {"a trickle until the deadline", 40ms, 1, ExchangeStatus::Noise},
    };
    // The flood passes the 1024 bytes of the longest reply after a few writes. The trickle's gaps
    // of 40 ms never reach the 200 ms of silence, so only the deadline can end it.
    for (const Case& c : cases) {
        std::jthread meter([this, &c](std::stop_token stop) {
            const Bytes bytes(c.bytes, 0x00);
            while (!stop.stop_requested()) {
                // Only when there is room, so a full line never holds this thread.
                pollfd entry{master_, POLLOUT, 0};
                // The result is dropped on purpose: a short write does no harm to a stream of
                // equal bytes.
                if (poll(&entry, 1, 10) == 1) (void)!write(master_, bytes.data(), bytes.size());
                std::this_thread::sleep_for(c.every == 0ms ? 1ms : c.every);
            }
        });
        Dropping collector;
        const auto begin = std::chrono::steady_clock::now();
        EXPECT_EQ(exchange(*line_, {{0x10, 0x5B, 0xFD, 0x58, 0x16}}, collector, options), c.status)
            << c.what;
        EXPECT_LT(std::chrono::steady_clock::now() - begin,
                  std::chrono::milliseconds(exchangeDeadlineMs(options.timing, 5)) + 1s)
            << c.what;
        meter.request_stop();
        // The sender has to be finished before the purge, or its late bytes would run into the
        // next case.
        meter.join();
        line_->purge(PurgeQueue::Both);
    }
}

}  // namespace
}  // namespace line
