// Window "main" over GTK and X11: placement over monitors in physical
// pixels, and click-through by the X input shape. The cursor-watch thread,
// the display-layout thread and capture tasks reach it through a private
// X connection of its own, never through GTK.
#ifndef VELTO_SHELL_GTK_MAIN_WINDOW_H_
#define VELTO_SHELL_GTK_MAIN_WINDOW_H_

#include <atomic>
#include <memory>
#include <mutex>

#include "core/shell_port.h"
#include "shell/shape_clock.h"

typedef struct _GtkWindow GtkWindow;
typedef struct _GtkWidget GtkWidget;
typedef struct _XDisplay Display;

namespace velto {

class BoundingShape;

class GtkMainWindow : public ShellWindow, public ClickThroughWindow {
 public:
  // On the main thread, after the window was created. `frame` is the
  // window's child, a frame bin (shell/frame_bin.h), which holds `content`;
  // `clock` times the window's shape without a compositor.
  GtkMainWindow(std::string label, GtkWindow* window, GtkWidget* frame, GtkWidget* content,
                std::unique_ptr<ShapeClock> clock = main_loop_shape_clock());
  ~GtkMainWindow() override;

  // ShellWindow: main thread.
  const std::string& label() const override { return label_; }
  bool is_visible() const override;
  void show() override;
  void hide() override;
  void focus() override;
  std::optional<std::optional<Monitor>> current_monitor() override;
  std::optional<std::optional<Monitor>> primary_monitor() override;
  std::optional<std::vector<Monitor>> available_monitors() override;
  bool set_position(int32_t x, int32_t y) override;
  bool set_size(uint32_t width, uint32_t height) override;

  // ClickThroughWindow: any thread.
  std::optional<bool> is_shown() override;
  std::optional<double> scale_factor() override;
  std::optional<std::pair<int32_t, int32_t>> outer_position() override;
  std::optional<std::pair<int32_t, int32_t>> cursor_position() override;
  bool set_click_through(bool on) override;

  // The monitor list for the display-layout thread; any thread.
  std::optional<std::vector<Monitor>> monitors_any_thread();

  // Main thread: the scale factor or the compositor changed.
  void refresh_scale();
  void apply_bounding_shape();

 private:
  Display* private_display();  // with x_mutex_ held
  bool composited() const;

  const std::string label_;
  GtkWindow* const window_;
  GtkWidget* const frame_;
  GtkWidget* const content_;
  std::atomic<double> scale_{1.0};
  std::atomic<unsigned long> xid_{0};
  std::unique_ptr<BoundingShape> shape_;  // main thread; null before the window is realized
  std::mutex x_mutex_;
  Display* x_ = nullptr;
};

}  // namespace velto

#endif  // VELTO_SHELL_GTK_MAIN_WINDOW_H_
