// The loopback server's rule for the Host header; the server itself is checked with curl
// in the services tests.
#include "libs/platform/http/LoopbackServer.h"

#include <gtest/gtest.h>

TEST(LoopbackHost, OnlyLoopbackNamesWithTheirPort)
{
    // The port must match digit for digit, so "08080" is refused for 8080, and it may be left out
    // for port 80 alone. Names match whole but in any case, and the IPv6 address needs its
    // brackets. An empty host or a trailing blank is refused.
    const struct {
        const char* host;
        int port;
        bool accepted;
    } cases[] = {
        {"localhost:8080", 8080, true},    {"LOCALHOST:8080", 8080, true},   {"127.0.0.1:8080", 8080, true},
        {"[::1]:8080", 8080, true},        {"localhost", 80, true},          {"[::1]", 80, true},
        {"localhost:80", 80, true},        {"localhost", 8080, false},       {"localhost:8081", 8080, false},
        {"localhost:08080", 8080, false},  {"evil.example:8080", 8080, false}, {"localhost.evil:8080", 8080, false},
        {"127.0.0.1.nip.io:8080", 8080, false}, {"::1:8080", 8080, false}, {"", 8080, false},
        {"localhost:8080 ", 8080, false},  {"xlocalhost:8080", 8080, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(mlr::http::IsLoopbackHost(c.host, c.port), c.accepted) << c.host << " port " << c.port;
}
