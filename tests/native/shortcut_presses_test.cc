#include <gtest/gtest.h>

#include <string>

#include "desktop/window/shortcut_presses.h"

namespace velto {
namespace {

// Runs a sequence of 'p' (press) and 'r' (release or lost grab) and writes
// '1' for every press that acts, '0' for one that does not.
std::string run(const std::string& steps) {
  ShortcutPresses presses;
  std::string acted;
  for (char step : steps) {
    if (step == 'p') acted += presses.press() ? '1' : '0';
    else presses.release();
  }
  return acted;
}

TEST(ShortcutPresses, APressActsOnceUntilTheKeyGoesUp) {
  struct Case {
    const char* steps;
    const char* acted;
  };
  const Case cases[] = {
      {"p", "1"},
      {"pppp", "1000"},      // held: the server repeats it as presses
      {"prpr", "11"},        // pressed twice
      {"ppprp", "1001"},     // held, let go, pressed again
      {"rp", "1"},           // a release with no press before it
      {"prrp", "11"},        // the release and the end of the grab both seen
      {"rrpp", "10"},
  };
  for (const auto& c : cases) EXPECT_EQ(run(c.steps), c.acted) << c.steps;
}

}  // namespace
}  // namespace velto
