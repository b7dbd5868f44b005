// The start of run: the application context is built on a thread of its
// own, and a failure there ends the process with 101 and one line on the
// error stream, before any window or message box exists.
#include "core/run.h"

#include <pthread.h>

#include <cstdlib>
#include <stdexcept>

#include <gtest/gtest.h>

namespace velto {
namespace {

TEST(RunContext, IsBuiltOnAThreadWithAnEightMebibyteStack) {
  size_t stack = 0;
  bool other_thread = false;
  pthread_t caller = pthread_self();
  config::AppContext context = build_context_on_thread([&] {
    pthread_attr_t attributes;
    pthread_getattr_np(pthread_self(), &attributes);
    pthread_attr_getstacksize(&attributes, &stack);
    pthread_attr_destroy(&attributes);
    other_thread = !pthread_equal(pthread_self(), caller);
    config::AppContext built;
    built.config.identifier = "built";
    return built;
  });
  EXPECT_EQ(context.config.identifier, "built");
  EXPECT_TRUE(other_thread);
  EXPECT_EQ(stack, kContextStackBytes);
}

TEST(RunContextDeathTest, AFailureEndsWith101AndOneLineWithoutAMessageBox) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // With no display a message box could not even be tried; the line must
  // come all the same.
  ::unsetenv("DISPLAY");
  EXPECT_EXIT(build_context_on_thread([]() -> config::AppContext { throw std::runtime_error("broken table"); }),
              testing::ExitedWithCode(101),
              "^Velto: the generated application context failed while it was being created.\n$");
}

}  // namespace
}  // namespace velto
