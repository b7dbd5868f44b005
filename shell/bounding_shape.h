// Window "main"'s bounding shape on the X server, which without a
// compositor is all of the window that shows. It follows the frames: each
// frame the window draws sends, right ahead of itself, the part of it that
// shows (painted_shape), so the screen never shows a part of the window
// that the frame on it has not painted (black), has painted faintly (a
// shadow, a fading panel) or painted elsewhere (a moving orb).
#ifndef VELTO_SHELL_BOUNDING_SHAPE_H_
#define VELTO_SHELL_BOUNDING_SHAPE_H_

#include <memory>
#include <optional>
#include <vector>

#include "shell/frame_bin.h"
#include "shell/painted_shape.h"
#include "shell/shape_clock.h"

typedef struct _GdkWindow GdkWindow;
typedef struct _GdkFrameClock GdkFrameClock;

namespace velto {

// Main thread only.
class BoundingShape {
 public:
  BoundingShape(GdkWindow* window, std::unique_ptr<ShapeClock> clock) : window_(window), clock_(std::move(clock)) {}
  ~BoundingShape();
  BoundingShape(const BoundingShape&) = delete;
  BoundingShape& operator=(const BoundingShape&) = delete;

  // No shape: the whole window shows (a compositor blends its transparent pixels).
  void show_whole();
  // Nothing shows until the next frame.
  void show_nothing();
  // From the frame's drawing, before it goes to the window; answers whether
  // it goes there (frame_bin.h). WebKit now and then hands over a frame
  // with nothing in it between two that hold the page (seen as an orb drag
  // starts on a busy machine), and the page never goes blank while it runs:
  // such a frame is passed over for a moment (kBlankPassedOverUs of the
  // clock), and once the moment is over the window draws anew and shows
  // the page as it then is, whether or not the page draws again.
  bool follow(const DrawnFrame& frame);

  static constexpr long long kBlankPassedOverUs = 200'000;

 private:
  void set(std::optional<std::vector<Rect>> shape, bool flush);
  void hold_server_until_painted();
  void release_server();

  GdkWindow* const window_;
  const std::unique_ptr<ShapeClock> clock_;
  bool known_ = false;                           // false until a shape is sent
  std::optional<std::vector<Rect>> shown_;  // nullopt: no shape
  long long painted_at_ = 0;                     // the clock's µs at the last frame that painted anything
  bool holding_ = false;                         // the server serves us alone
  GdkFrameClock* frame_clock_ = nullptr;         // whose "after-paint" lets it go
  unsigned long after_paint_ = 0;
  unsigned idle_release_ = 0;
};

}  // namespace velto

#endif  // VELTO_SHELL_BOUNDING_SHAPE_H_
