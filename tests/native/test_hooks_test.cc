// Built twice: with the hooks of the display tests' builds, and with the
// default build's, which must ignore the variables.
#include <stdlib.h>

#include <gtest/gtest.h>

#include "shell/test_hooks.h"

namespace velto {
namespace {

class TestHooksTest : public ::testing::Test {
 protected:
  TestHooksTest() {
    setenv("VELTO_TEST_AUTOMATION", "1", 1);
    setenv("VELTO_TEST_TLS_CERT", "/tmp/standin.pem", 1);
  }
  ~TestHooksTest() override {
    unsetenv("VELTO_TEST_AUTOMATION");
    unsetenv("VELTO_TEST_TLS_CERT");
  }
};

#ifdef VELTO_EXPECT_NO_TEST_HOOKS

TEST_F(TestHooksTest, TheDefaultBuildIgnoresBothVariables) {
  TestHooks hooks = requested_test_hooks("https://localhost:47613");
  EXPECT_FALSE(hooks.automation);
  EXPECT_FALSE(hooks.certificate_file);
}

#else

TEST_F(TestHooksTest, TheTestBuildTakesThemForAnOriginOnThisMachineOnly) {
  TestHooks hooks = requested_test_hooks("https://localhost:47613");
  EXPECT_TRUE(hooks.automation);
  EXPECT_EQ(hooks.certificate_file, "/tmp/standin.pem");
  EXPECT_EQ(hooks.certificate_host, "localhost");

  hooks = requested_test_hooks("https://cloud.velto.example");
  EXPECT_TRUE(hooks.automation);
  EXPECT_FALSE(hooks.certificate_file);

  setenv("VELTO_TEST_AUTOMATION", "yes", 1);
  unsetenv("VELTO_TEST_TLS_CERT");
  hooks = requested_test_hooks("https://localhost:47613");
  EXPECT_FALSE(hooks.automation);
  EXPECT_FALSE(hooks.certificate_file);
}

#endif

}  // namespace
}  // namespace velto
