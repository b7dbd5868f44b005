#include "config/loopback_origin.h"

#include <gtest/gtest.h>

namespace velto::config {
namespace {

TEST(LoopbackOrigin, OnlyBareHttpsOriginsOfThisMachine) {
  EXPECT_EQ(loopback_host("https://localhost:47613"), "localhost");
  EXPECT_EQ(loopback_host("https://127.0.0.1:8443"), "127.0.0.1");
  EXPECT_EQ(loopback_host("https://localhost"), "localhost");
  for (const char* other : {"https://cloud.velto.example", "http://localhost:47613", "https://localhost.example",
                            "https://localhost:47613/api", "https://user@localhost", "https://localhost:",
                            "https://localhost:4x", "https://127.0.0.1.nip.io", "https://[::1]:443", ""}) {
    EXPECT_EQ(loopback_host(other), std::nullopt) << other;
  }
}

}  // namespace
}  // namespace velto::config
