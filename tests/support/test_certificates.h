#pragma once

#include <string>

namespace test_support {

/// Makes, with openssl, a CA (`ca.crt`) and a certificate for 127.0.0.1 signed by it
/// (`server.crt`, `server.key`) in `folder`. False when openssl failed; its output is in
/// `openssl.log` there.
bool makeTestCertificates(const std::string& folder);

}  // namespace test_support
