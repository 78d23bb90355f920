#pragma once

#include "core/network/api_client.h"
#include "fake_https_server.h"
#include "in_memory_secure_storage.h"
#include "test_certificates.h"
#include "virtual_clock.h"

#include <QTest>

#include <chrono>

namespace lumora::test {

// Hands the payload back as it came.
inline const JsonConverter<Json> asIs = [](const Json& payload) { return payload; };

// An ApiClient pinned to the test CA, talking to a scripted HTTPS server on loopback, with an
// in-memory secure store and a virtual clock for the retry waits and time limits.
struct ApiClientFixture {
    VirtualClock clock;
    InMemorySecureStorage storage;
    FakeHttpsServer server;
    ApiClient client{storage, clock, ApiClientConfig{server.baseUrl(), TestCertificates::testCaFile()}};

    // Lets a request that the server answers `attempts` times run to its end: waits for each
    // attempt and then moves the clock over the retry wait (1, 2, 4 s), checking that exactly that
    // wait is pending. False when an attempt or a wait does not show up within 10 s.
    bool runAttempts(int attempts)
    {
        using namespace std::chrono_literals;
        const std::chrono::milliseconds waits[] = {1s, 2s, 4s};
        const qsizetype before = server.requests().size();
        for (int i = 0; i < attempts; ++i) {
            if (!QTest::qWaitFor([&] { return server.requests().size() >= before + i + 1; }, 10000))
                return false;
            if (i + 1 == attempts)
                break;
            if (!QTest::qWaitFor([&] { return clock.nextDueIn() == waits[i]; }, 10000))
                return false;
            clock.advance(waits[i]);
        }
        return true;
    }
};

} // namespace lumora::test
