/*
 * Binds a loopback listener to a port the system picks, then connects to it once without ever
 * accepting; both sockets stay open until destruction, so the queue place stays taken.
 */
#include "tests/support/unanswered_gateway.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace test_support {

UnansweredGateway::UnansweredGateway() {
    listener_ = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    // A backlog of 0 holds one connection that has not been accepted.
    if (::bind(listener_, reinterpret_cast<sockaddr*>(&address), size) != 0 ||
        ::listen(listener_, 0) != 0 ||
        ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &size) != 0)
        return;
    queued_ = ::socket(AF_INET, SOCK_STREAM, 0);
    // The port is set only after this connect succeeds, so a failure at an earlier step leaves it
    // 0.
    if (::connect(queued_, reinterpret_cast<sockaddr*>(&address), size) == 0)
        port_ = ntohs(address.sin_port);
}

UnansweredGateway::~UnansweredGateway() {
    if (queued_ >= 0) ::close(queued_);
    if (listener_ >= 0) ::close(listener_);
}

}  // namespace test_support
