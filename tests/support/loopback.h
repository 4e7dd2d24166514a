#pragma once

namespace test_support {

/// A host name that cannot be resolved and whose lookup never leaves the machine: its first
/// label is one character longer than DNS allows (63), so the resolver refuses it as "Name or
/// service not known" without asking a name server. Tests that need a name that does not
/// resolve use it, so that no test depends on, or waits for, the network's DNS.
constexpr const char* kUnresolvableHost =
    "no-such-gateway-xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx.invalid";

/// A TCP port on 127.0.0.1 that was free a moment ago (bound, then closed): nothing listens
/// there until someone takes it.
int freePort();

/// True when something on 127.0.0.1 takes connections at `port`.
bool accepting(int port);

/// A port on 127.0.0.1 held for one server for as long as this lives, across the server's
/// restarts. It stays bound with SO_REUSEADDR but never listens, so a server that also sets
/// SO_REUSEADDR (mosquitto does) can listen there, while no other free-port lookup and no
/// outgoing connection's local port can take it, not even while the server is down.
class ReservedPort {
  public:
    ReservedPort();
    ~ReservedPort();
    ReservedPort(const ReservedPort&) = delete;
    ReservedPort& operator=(const ReservedPort&) = delete;

    /// 0 when no port could be bound.
    int port() const { return port_; }

  private:
    int socket_ = -1;
    int port_ = 0;
};

}  // namespace test_support
