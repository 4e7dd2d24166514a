/*
 * Finds, probes and holds TCP ports on 127.0.0.1. Both ways of getting a port bind to port 0 and
 * read back the system's choice; the one-off lookup then closes its socket, while a reservation
 * keeps it open until destruction. Probing makes a real connection and drops it at once.
 */
#include "tests/support/loopback.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>

namespace test_support {
namespace {

sockaddr_in loopbackAddress(int port) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return address;
}

// Binds `sock` to a port the system picks; 0 when that failed.
int bindAnyPort(int sock) {
    sockaddr_in address = loopbackAddress(0);
    if (bind(sock, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) return 0;
    socklen_t length = sizeof address;
    if (getsockname(sock, reinterpret_cast<sockaddr*>(&address), &length) != 0) return 0;
    return ntohs(address.sin_port);
}

}  // namespace

bool accepting(int port) {
    const int sock = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address = loopbackAddress(port);
    const bool connected =
        connect(sock, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    close(sock);
    return connected;
}

int freePort() {
    const int sock = socket(AF_INET, SOCK_STREAM, 0);
    const int port = bindAnyPort(sock);
    close(sock);
    return port;
}

// Close-on-exec keeps the reservation out of programs the test starts, which could otherwise hold
// the port beyond this object's life.
ReservedPort::ReservedPort() : socket_(socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0)) {
    if (socket_ < 0) return;
    const int on = 1;
    // The option has to be set before bind to count for it; when it cannot be set, `port_` stays
    // 0.
    if (setsockopt(socket_, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on) == 0)
        port_ = bindAnyPort(socket_);
}

ReservedPort::~ReservedPort() {
    if (socket_ >= 0) close(socket_);
}

}  // namespace test_support
