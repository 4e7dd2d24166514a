/*
 * Runs one shell command that makes a CA, a server key with its request, and the signed
 * certificate. The steps are joined by &&, so the first failure skips the rest and decides the
 * exit status.
 */
#include "tests/support/test_certificates.h"

#include <cstdlib>

namespace test_support {

bool makeTestCertificates(const std::string& folder) {
    // san.ext carries the address as an IP entry in subjectAltName, which TLS clients check when
    // they connect by address.
    const std::string command =
        "cd '" + folder +
        "' && ("
        "openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -keyout ca.key "
        "-out ca.crt -days 2 "
        "-subj /CN=DuvaroTestCA && "
        "openssl req -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -keyout server.key "
        "-out server.csr "
        "-subj /CN=127.0.0.1 && "
        "printf 'subjectAltName=IP:127.0.0.1\\n' > san.ext && "
        "openssl x509 -req -in server.csr -CA ca.crt -CAkey ca.key -CAcreateserial "
        "-out server.crt -days 2 -extfile san.ext && chmod 644 server.key) >openssl.log 2>&1";
    return std::system(command.c_str()) == 0;
}

}  // namespace test_support
