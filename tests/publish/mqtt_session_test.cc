#include "publish/mqtt_session.h"

#include <gtest/gtest.h>

#include "tests/support/mosquitto_broker.h"
#include "tests/support/scratch_folder.h"
#include "tests/support/test_certificates.h"

namespace {

using namespace std::chrono_literals;

// Opens a session and drives it until the broker's answer or a failure; the final state.
publish::SessionState settle(publish::MqttSession& session,
                             const publish::BrokerSettings& settings) {
    if (!session.open(settings, "test/availability")) return session.state();
    const auto deadline = std::chrono::steady_clock::now() + 30s;
    while (session.state() == publish::SessionState::Connecting &&
           std::chrono::steady_clock::now() < deadline)
        session.loop(50);
    return session.state();
}

// The handshake fails inside the connect call or in a later loop, as the broker's answer
// happens to come; about half the time each on a loaded machine. Every attempt has to name
// the trust problem, not the library's bare "A TLS error occurred".
TEST(MqttSessionTest, AnUntrustedBrokerCertificateIsNamedWhereverTheHandshakeFails) {
    const std::string folder = test_support::scratchFolder("tls-session");
    ASSERT_TRUE(test_support::makeTestCertificates(folder));
    test_support::MosquittoBroker broker(folder);
    broker.useTls(folder + "/server.crt", folder + "/server.key");
    ASSERT_TRUE(broker.start());
    publish::BrokerSettings settings;
    std::string error;
    ASSERT_TRUE(publish::parseBrokerUrl("mqtts://127.0.0.1:" + std::to_string(broker.port()),
                                        settings.url, error))
        << error;
    for (int attempt = 0; attempt < 20; ++attempt) {
        publish::MqttSession session;
        EXPECT_EQ(settle(session, settings), publish::SessionState::Lost);
        EXPECT_EQ(session.problem(),
                  "TLS failed: the broker's certificate is not trusted by the system's CA store "
                  "(--mqtt-ca FILE names another CA), or it does not name 127.0.0.1");
    }
    settings.caFile = folder + "/ca.crt";
    publish::MqttSession session;
    EXPECT_EQ(settle(session, settings), publish::SessionState::Connected) << session.problem();
}

// A plain listener closes the connection on the ClientHello; that is no matter of trust.
TEST(MqttSessionTest, ATlsUrlAtAPlainListenerSaysTheBrokerDidNotSpeakTls) {
    test_support::MosquittoBroker broker(test_support::scratchFolder("tls-at-plain"));
    ASSERT_TRUE(broker.start());
    publish::BrokerSettings settings;
    std::string error;
    const std::string address = "127.0.0.1:" + std::to_string(broker.port());
    ASSERT_TRUE(publish::parseBrokerUrl("mqtts://" + address, settings.url, error)) << error;
    for (int attempt = 0; attempt < 10; ++attempt) {
        publish::MqttSession session;
        EXPECT_EQ(settle(session, settings), publish::SessionState::Lost);
        EXPECT_EQ(session.problem(), "TLS failed: the broker at " + address +
                                         " did not speak TLS (is it a plain mqtt:// listener?)");
    }
}

// The library says only "Invalid function arguments provided" about a CA file it cannot open.
TEST(MqttSessionTest, ACaFileThatCannotBeReadIsNamed) {
    const std::string folder = test_support::scratchFolder("tls-missing-ca");
    publish::BrokerSettings settings;
    std::string error;
    ASSERT_TRUE(publish::parseBrokerUrl("mqtts://127.0.0.1:1", settings.url, error)) << error;
    settings.caFile = folder + "/none.pem";
    publish::MqttSession session;
    EXPECT_FALSE(session.open(settings, "test/availability"));
    EXPECT_EQ(session.problem(),
              "cannot use the CA file " + folder + "/none.pem: No such file or directory");
}

}  // namespace
