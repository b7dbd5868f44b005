// Makes the web view's prefers-color-scheme follow the desktop's light or
// dark preference: the freedesktop settings portal when one answers, else
// GNOME's interface setting, also when either changes while we run.
#ifndef VELTO_SHELL_COLOR_SCHEME_FOLLOWER_H_
#define VELTO_SHELL_COLOR_SCHEME_FOLLOWER_H_

#include <memory>

namespace velto {

class ColorSchemeFollower {
 public:
  // Main thread, after GTK is initialised. Asks without waiting: start-up
  // never stalls on a slow or absent session bus.
  ColorSchemeFollower();
  ~ColorSchemeFollower();
  ColorSchemeFollower(const ColorSchemeFollower&) = delete;
  ColorSchemeFollower& operator=(const ColorSchemeFollower&) = delete;

  struct State;

 private:
  std::unique_ptr<State> state_;
};

}  // namespace velto

#endif  // VELTO_SHELL_COLOR_SCHEME_FOLLOWER_H_
