// The web view's hit test under a pointer that rests while the page changes.
//
// WebKit hit-tests again under a still pointer only when the element below
// it loses its box, and then only while the window is focused, which our
// overlay rarely is. So a hidden or covered element kept its title's
// tooltip over whatever took its place until the pointer moved. While WebKit
// shows a tooltip, each frame the page paints has the pointer's position
// sent again to the view as a motion event (at most every 100 ms, WebKit's
// own pace for its fake moves), so WebKit hit-tests and clears or changes
// the tooltip.
#ifndef VELTO_SHELL_STILL_POINTER_H_
#define VELTO_SHELL_STILL_POINTER_H_

typedef struct _GtkWidget GtkWidget;

namespace velto {

class StillPointer {
 public:
  // Main thread, with the view made; it must outlive this.
  explicit StillPointer(GtkWidget* view);
  ~StillPointer();
  StillPointer(const StillPointer&) = delete;
  StillPointer& operator=(const StillPointer&) = delete;

  // The GTK handlers' steps.
  void painted();
  void crossed(bool inside) { inside_ = inside; }
  void replay();

 private:
  bool wants_replay() const;

  GtkWidget* const view_;
  bool inside_ = false;  // the pointer is over the view, by its crossings
  unsigned timer_ = 0;   // the pending replay
};

}  // namespace velto

#endif  // VELTO_SHELL_STILL_POINTER_H_
