#pragma once

#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "modbus/listen_address.h"
#include "modbus/snapshot_store.h"

namespace modbus {

/// Serves the registers of a `SnapshotStore` over Modbus TCP (libmodbus frames the requests):
/// a thread accepts clients and each client has a thread of its own, so a slow or hostile
/// client holds up no other. Every request is answered from the snapshot current when it came
/// in. A client is closed after a malformed frame, a frame not complete within half a second
/// of its first byte, a reply it does not take within five seconds, or a minute of silence.
class ModbusServer {
  public:
    /// Clients served at once; one more is accepted and closed at once.
    static constexpr int kMaxClients = 32;
    /// Takes each line for the poll's log ("modbus: ...").
    using Log = std::function<void(const std::string& line)>;

    ModbusServer(const SnapshotStore& store, Log log);
    /// Stops serving.
    ~ModbusServer();
    ModbusServer(const ModbusServer&) = delete;
    ModbusServer& operator=(const ModbusServer&) = delete;

    /// Listens at `address` and serves on threads of its own. False with a readable `error`
    /// when it cannot listen there (an address in use, port 502 without the right to it).
    bool start(const ListenAddress& address, std::string& error);
    /// Where it listens, with the port chosen for port 0: "127.0.0.1:40123".
    const ListenAddress& address() const { return address_; }
    /// Closes the listening socket and every client, and waits for their threads. Safe to
    /// call twice.
    void stop();

  private:
    struct Client;

    void acceptClients(std::stop_token stop);
    void serve(Client& client);
    void reapFinished();

    const SnapshotStore& store_;
    Log log_;
    ListenAddress address_;
    int listener_ = -1;
    int wake_[2] = {-1, -1};  ///< a pipe whose write end ends the accept loop's wait
    std::mutex clientsMutex_;
    std::list<std::unique_ptr<Client>> clients_;
    std::jthread acceptThread_;
};

}  // namespace modbus
