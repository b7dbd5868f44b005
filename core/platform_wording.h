// Texts that name the desktop system the program runs on. On Windows they
// name Windows; on Linux that word would be wrong, so they say what it means
// there (the login, the computer, the system). The build picks one table.
#ifndef VELTO_CORE_PLATFORM_WORDING_H_
#define VELTO_CORE_PLATFORM_WORDING_H_

namespace velto {

struct PlatformWording {
  const char* platform;             // DesktopStatus.platform; the page words its switch by it
  const char* startup_failure;      // the start-up failure message box
  const char* startup_change;       // STARTUP_CHANGE
  const char* capture_unavailable;  // no screen to read
  const char* capture_allocation;   // no memory for the snapshot
  const char* capture_incomplete;   // fewer lines read than asked for
  const char* plugin_path;          // PLUGIN_PATH: no folder for the Autodesk plugins
};

const PlatformWording& windows_wording();
const PlatformWording& linux_wording();

// The table of the platform this program is built for.
const PlatformWording& platform_wording();

}  // namespace velto

#endif  // VELTO_CORE_PLATFORM_WORDING_H_
