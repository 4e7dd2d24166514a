#pragma once

namespace test_support {

/// A gateway address on 127.0.0.1 whose connect never completes: the listener's one queue
/// place is taken by a connection that is never accepted, so the system leaves further
/// attempts unanswered until they time out.
class UnansweredGateway {
  public:
    UnansweredGateway();
    ~UnansweredGateway();
    UnansweredGateway(const UnansweredGateway&) = delete;
    UnansweredGateway& operator=(const UnansweredGateway&) = delete;

    /// 0 when the listener could not be set up.
    int port() const { return port_; }

  private:
    int listener_ = -1;
    int queued_ = -1;
    int port_ = 0;
};

}  // namespace test_support
