#include "core/platform_wording.h"

namespace velto {

const PlatformWording& windows_wording() {
  static constexpr PlatformWording kWording{
      "windows",
      "Velto could not start. Restart Windows and try again. If the problem continues, reinstall Velto. "
      "Your saved drawings are not removed.",
      "Windows startup preference could not be changed. Your other settings are unchanged.",
      "Windows screen capture is unavailable.",
      "Windows could not allocate a desktop snapshot.",
      "Windows could not read the complete desktop snapshot.",
      "Windows AppData path could not be resolved for Autodesk ApplicationPlugins.",
  };
  return kWording;
}

const PlatformWording& linux_wording() {
  static constexpr PlatformWording kWording{
      "linux",
      "Velto could not start. Restart your computer and try again. If the problem continues, reinstall Velto. "
      "Your saved drawings are not removed.",
      "Startup preference could not be changed. Your other settings are unchanged.",
      "The system screen capture is unavailable.",
      "The system could not allocate a desktop snapshot.",
      "The system could not read the complete desktop snapshot.",
      "The application data folder could not be resolved for Autodesk ApplicationPlugins.",
  };
  return kWording;
}

const PlatformWording& platform_wording() {
#ifdef _WIN32
  return windows_wording();
#else
  return linux_wording();
#endif
}

}  // namespace velto
