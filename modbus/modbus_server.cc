/*
 * Runs an accept loop and one request loop per connection over libmodbus and plain sockets.
 * `start` opens the listener and the wake pipe before it launches the accept thread. That thread
 * lists a `Client` for each connection it keeps, and `serve` then receives a frame, has
 * `answerRequest` judge it against the current snapshot and sends the reply. `serve` closes its
 * own socket, but the `Client` stays listed until `reapFinished` or `stop` destroys it, which
 * joins its thread. `clientsMutex_` guards the list; each client's own mutex guards the closing of
 * its socket.
 */
#include "modbus/modbus_server.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <modbus/modbus.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>

#include "modbus/request_answer.h"

namespace modbus {
namespace {

constexpr int kBacklog = 16;
constexpr std::uint32_t kByteTimeoutMicroseconds = 500'000;
constexpr std::uint32_t kIdleSeconds = 60;
constexpr int kSendTimeoutSeconds = 5;

std::string peerText(const sockaddr_storage& peer) {
    char host[INET6_ADDRSTRLEN] = "?";
    int port = 0;
    if (peer.ss_family == AF_INET) {
        const auto& v4 = reinterpret_cast<const sockaddr_in&>(peer);
        inet_ntop(AF_INET, &v4.sin_addr, host, sizeof host);
        port = ntohs(v4.sin_port);
    } else if (peer.ss_family == AF_INET6) {
        const auto& v6 = reinterpret_cast<const sockaddr_in6&>(peer);
        inet_ntop(AF_INET6, &v6.sin6_addr, host, sizeof host);
        port = ntohs(v6.sin6_port);
    }
    return listenAddressText({host, port});
}

// Asks the socket itself, since with port 0 the system picks the port at bind time; -1 when it
// cannot be asked.
int boundPort(int socket) {
    sockaddr_storage bound{};
    socklen_t size = sizeof bound;
    if (getsockname(socket, reinterpret_cast<sockaddr*>(&bound), &size) != 0) return -1;
    if (bound.ss_family == AF_INET6) return ntohs(reinterpret_cast<sockaddr_in6&>(bound).sin6_port);
    return ntohs(reinterpret_cast<sockaddr_in&>(bound).sin_port);
}

// Reads exactly `count` bytes within the byte time-out; false when they do not all come.
bool readRest(int socket, std::uint8_t* into, std::size_t count) {
    // One deadline covers all the rounds of the loop, so a client that sends a byte at a time
    // cannot stretch the wait; the steady clock keeps it unmoved by changes of the system time.
    const auto deadline =
        std::chrono::steady_clock::now() + std::chrono::microseconds(kByteTimeoutMicroseconds);
    while (count > 0) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        // `left` is cut to whole milliseconds, so a remainder below 1 ms already counts as expired
        // and poll is not called with 0.
        if (left.count() <= 0) return false;
        pollfd ready{socket, POLLIN, 0};
        const int polled = ::poll(&ready, 1, static_cast<int>(left.count()));
        if (polled < 0 && errno == EINTR) continue;
        if (polled <= 0) return false;
        const ssize_t got = ::recv(socket, into, count, 0);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) return false;
        into += got;
        count -= static_cast<std::size_t>(got);
    }
    return true;
}

// A send may take only part of the bytes, so it repeats from where the last one ended. False on an
// error or when the socket's send time-out runs out; MSG_NOSIGNAL turns a client's hang-up into
// such an error instead of a SIGPIPE that would end the process.
bool sendAll(int socket, const std::uint8_t* bytes, std::size_t count) {
    while (count > 0) {
        const ssize_t sent = ::send(socket, bytes, count, MSG_NOSIGNAL);
        if (sent < 0 && errno == EINTR) continue;
        if (sent <= 0) return false;
        bytes += sent;
        count -= static_cast<std::size_t>(sent);
    }
    return true;
}

std::int64_t unixSeconds() {
    return std::chrono::floor<std::chrono::seconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

}  // namespace

// One connection, shared by its serving thread, the accept thread and `stop`. It is held by
// pointer in the list, so the reference given to the thread stays valid while the list changes.
struct ModbusServer::Client {
    int socket = -1;
    std::string peer;
    /// Guards `closed`, so a stop never shuts down a descriptor that was closed and reused.
    std::mutex mutex;
    bool closed = false;
    // Set as the last act of `serve`, so joining a client marked finished takes hardly any time.
    std::atomic<bool> finished = false;
    // Declared last, hence destroyed first: the jthread joins before the members its thread still
    // uses go away.
    std::jthread thread;
};

ModbusServer::ModbusServer(const SnapshotStore& store, Log log)
    : store_(store), log_(std::move(log)) {}

ModbusServer::~ModbusServer() { stop(); }

bool ModbusServer::start(const ListenAddress& address, std::string& error) {
    const std::string port = std::to_string(address.port);
    modbus_t* context = modbus_new_tcp_pi(address.host.c_str(), port.c_str());
    if (context == nullptr) {
        error =
            "cannot serve Modbus at " + listenAddressText(address) + ": " + modbus_strerror(errno);
        return false;
    }
    listener_ = modbus_tcp_pi_listen(context, kBacklog);
    // Kept before `modbus_free`, which may change errno. Freeing the context leaves the listening
    // socket open.
    const int listenError = errno;
    modbus_free(context);
    if (listener_ < 0) {
        error = "cannot listen for Modbus at " + listenAddressText(address) + ": " +
                modbus_strerror(listenError);
        return false;
    }
    fcntl(listener_, F_SETFD, FD_CLOEXEC);
    if (pipe2(wake_, O_CLOEXEC) != 0) {
        error = std::string("cannot serve Modbus: ") + std::strerror(errno);
        ::close(listener_);
        listener_ = -1;
        return false;
    }
    // Set before the accept thread starts, so the address no longer changes while serving.
    address_ = {address.host, boundPort(listener_)};
    acceptThread_ = std::jthread([this](std::stop_token stop) { acceptClients(stop); });
    return true;
}

// The order matters: the accept thread ends first, so no client can be added after the list is
// taken, and the descriptors are closed last, when nothing polls them. A second call finds no
// joinable thread, an empty list and descriptors of -1, and does nothing.
void ModbusServer::stop() {
    if (acceptThread_.joinable()) {
        acceptThread_.request_stop();
        const char byte = 0;
        // The byte is never read, so the pipe stays readable and the wake-up is not lost even when
        // the loop is not waiting in poll at this moment.
        [[maybe_unused]] const ssize_t written = ::write(wake_[1], &byte, 1);
        acceptThread_.join();
    }
    // The list is swapped out so that the joins below run without `clientsMutex_` held.
    std::list<std::unique_ptr<Client>> clients;
    {
        std::lock_guard<std::mutex> lock(clientsMutex_);
        clients.swap(clients_);
    }
    // Shutting a socket down ends the wait of its thread's receive at once.
    for (const auto& client : clients) {
        std::lock_guard<std::mutex> lock(client->mutex);
        if (!client->closed) ::shutdown(client->socket, SHUT_RDWR);
    }
    clients.clear();  // joins their threads
    for (int* fd : {&listener_, &wake_[0], &wake_[1]}) {
        if (*fd >= 0) ::close(*fd);
        *fd = -1;
    }
}

// Removing a client joins its thread under `clientsMutex_`; this cannot deadlock because `serve`
// does not take that mutex.
void ModbusServer::reapFinished() {
    std::lock_guard<std::mutex> lock(clientsMutex_);
    clients_.remove_if([](const auto& client) { return client->finished.load(); });
}

void ModbusServer::acceptClients(std::stop_token stop) {
    while (!stop.stop_requested()) {
        pollfd ready[2] = {{listener_, POLLIN, 0}, {wake_[0], POLLIN, 0}};
        // Out of descriptors, accept fails while the client waits: look again a moment later.
        if (::poll(ready, 2, 1000) <= 0 || (ready[0].revents & POLLIN) == 0) continue;
        sockaddr_storage peer{};
        socklen_t peerSize = sizeof peer;
        const int socket =
            ::accept4(listener_, reinterpret_cast<sockaddr*>(&peer), &peerSize, SOCK_CLOEXEC);
        if (socket < 0) {
            // The waiting client keeps the listener readable, so without this pause of 100 ms the
            // loop would spin.
            if (errno == EMFILE || errno == ENFILE) ::poll(nullptr, 0, 100);
            continue;
        }
        // Runs before the count below, so connections that have ended do not use up places, and
        // before the lock, because `reapFinished` takes the same non-recursive mutex itself.
        reapFinished();
        std::lock_guard<std::mutex> lock(clientsMutex_);
        if (static_cast<int>(clients_.size()) >= kMaxClients) {
            log_("modbus: refused " + peerText(peer) + ": all " + std::to_string(kMaxClients) +
                 " connections are in use");
            ::close(socket);
            continue;
        }
        const int on = 1;
        // Sends the small replies at once instead of letting TCP hold them back to fill a segment.
        setsockopt(socket, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
        const timeval sendTimeout{kSendTimeoutSeconds, 0};
        // Bounds each blocking send in `sendAll`; without it a client that stops reading would
        // hold its thread until a stop.
        setsockopt(socket, SOL_SOCKET, SO_SNDTIMEO, &sendTimeout, sizeof sendTimeout);
        auto client = std::make_unique<Client>();
        client->socket = socket;
        client->peer = peerText(peer);
        Client& served = *client;
        clients_.push_back(std::move(client));
        served.thread = std::jthread([this, &served] { serve(served); });
    }
}

void ModbusServer::serve(Client& client) {
    // This context never connects: it only lends libmodbus's framing to the accepted socket, so
    // address and port do not matter.
    modbus_t* context = modbus_new_tcp(nullptr, 0);
    if (context != nullptr) {
        modbus_set_socket(context, client.socket);
        modbus_set_indication_timeout(context, kIdleSeconds, 0);
        modbus_set_byte_timeout(context, 0, kByteTimeoutMicroseconds);
        std::uint8_t frame[MODBUS_TCP_MAX_ADU_LENGTH];
        // `bytesStillOwed` accepts no frame longer than `kMaxFrameSize`, so reading the owed bytes
        // at `frame + size` stays within the buffer.
        static_assert(sizeof frame == kMaxFrameSize);
        for (;;) {
            // Ends with the client's hang-up, a time-out, a frame libmodbus cannot take, or
            // the shutdown of a stop.
            const int received = modbus_receive(context, frame);
            if (received <= 0) break;
            std::size_t size = static_cast<std::size_t>(received);
            // libmodbus frames by the function code; a function it does not know leaves the
            // rest of the PDU, which the header's length gives, to be read here.
            const std::optional<std::size_t> owed = bytesStillOwed(frame, size);
            // When the rest does not come, `size` stays short and `answerRequest` closes the
            // connection for an incomplete frame.
            if (owed && *owed > 0 && readRest(client.socket, frame + size, *owed)) size += *owed;
            // The temporary shared pointer lives to the end of this statement, so the snapshot
            // outlasts the call even if a new one is published meanwhile.
            const Answer answer = answerRequest(frame, size, *store_.current(), unixSeconds());
            if (answer.close) {
                log_("modbus: closed the connection of " + client.peer +
                     ": a malformed or incomplete frame");
                break;
            }
            if (!sendAll(client.socket, answer.bytes.data(), answer.size)) break;
        }
    }
    {
        std::lock_guard<std::mutex> lock(client.mutex);
        client.closed = true;
        ::close(client.socket);
    }
    if (context != nullptr) modbus_free(context);
    client.finished = true;
}

}  // namespace modbus
