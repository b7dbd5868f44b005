// The texts that name the desktop system: Linux words where Windows says
// "Windows", every other word kept; this build uses the Linux table.
#include <string>

#include <gtest/gtest.h>

#include "core/platform_wording.h"

namespace velto {
namespace {

struct Change {
  const char* PlatformWording::*text;
  const char* windows_words;
  const char* linux_words;
  const char* linux_text;
};

const Change kChanges[] = {
    {&PlatformWording::startup_failure, "Restart Windows", "Restart your computer",
     "Velto could not start. Restart your computer and try again. If the problem continues, reinstall Velto. "
     "Your saved drawings are not removed."},
    {&PlatformWording::startup_change, "Windows startup preference", "Startup preference",
     "Startup preference could not be changed. Your other settings are unchanged."},
    {&PlatformWording::capture_unavailable, "Windows", "The system", "The system screen capture is unavailable."},
    {&PlatformWording::capture_allocation, "Windows", "The system", "The system could not allocate a desktop snapshot."},
    {&PlatformWording::capture_incomplete, "Windows", "The system",
     "The system could not read the complete desktop snapshot."},
    {&PlatformWording::plugin_path, "Windows AppData path", "The application data folder",
     "The application data folder could not be resolved for Autodesk ApplicationPlugins."},
};

TEST(PlatformWordingTest, LinuxReplacesOnlyTheWordsThatNameWindows) {
  for (const Change& change : kChanges) {
    std::string windows = windows_wording().*change.text;
    size_t at = windows.find(change.windows_words);
    ASSERT_NE(at, std::string::npos) << windows;
    EXPECT_EQ(windows.find(change.windows_words, at + 1), std::string::npos) << windows;
    std::string expected = windows.replace(at, std::string(change.windows_words).size(), change.linux_words);
    EXPECT_EQ(std::string(linux_wording().*change.text), expected);
    EXPECT_EQ(std::string(linux_wording().*change.text), change.linux_text);
    EXPECT_EQ(std::string(linux_wording().*change.text).find("Windows"), std::string::npos);
  }
}

TEST(PlatformWordingTest, WindowsKeepsItsOwnTexts) {
  EXPECT_STREQ(windows_wording().platform, "windows");
  EXPECT_STREQ(windows_wording().startup_failure,
               "Velto could not start. Restart Windows and try again. If the problem continues, reinstall Velto. "
               "Your saved drawings are not removed.");
  EXPECT_STREQ(windows_wording().startup_change,
               "Windows startup preference could not be changed. Your other settings are unchanged.");
  EXPECT_STREQ(windows_wording().capture_unavailable, "Windows screen capture is unavailable.");
  EXPECT_STREQ(windows_wording().plugin_path,
               "Windows AppData path could not be resolved for Autodesk ApplicationPlugins.");
}

TEST(PlatformWordingTest, ThisBuildSpeaksLinux) {
  EXPECT_EQ(&platform_wording(), &linux_wording());
  EXPECT_STREQ(platform_wording().platform, "linux");
}

}  // namespace
}  // namespace velto
