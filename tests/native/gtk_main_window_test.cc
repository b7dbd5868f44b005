// Window "main" over a real X server: an Xvfb of this program's own,
// started before the first test and stopped after the last.
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "desktop/window/hit_regions.h"
#include "shell/gtk_main_window.h"

// After the others: Xlib's macros (None, Status) clash with their names.
#include <X11/Xlib.h>
#include <X11/extensions/shape.h>
#include <gdk/gdkx.h>
#include <gtk/gtk.h>

namespace velto {
namespace {

// Xvfb -displayfd, for the whole test program.
class XServer : public ::testing::Environment {
 public:
  void SetUp() override {
    int pipe_fds[2];
    ASSERT_EQ(pipe(pipe_fds), 0);
    pid_ = fork();
    if (pid_ == 0) {
      close(pipe_fds[0]);
      std::string fd = std::to_string(pipe_fds[1]);
      execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "800x600x24", "-nolisten", "tcp",
             static_cast<char*>(nullptr));
      _exit(127);
    }
    close(pipe_fds[1]);
    std::string number;
    char c;
    while (read(pipe_fds[0], &c, 1) == 1 && c != '\n') number += c;
    close(pipe_fds[0]);
    ASSERT_FALSE(number.empty()) << "Xvfb did not start";
    setenv("DISPLAY", (":" + number).c_str(), 1);
    gdk_set_allowed_backends("x11");
    ASSERT_TRUE(gtk_init_check(nullptr, nullptr));
  }
  void TearDown() override {
    if (pid_ > 0) {
      kill(pid_, SIGTERM);
      waitpid(pid_, nullptr, 0);
    }
  }

 private:
  pid_t pid_ = -1;
};

void drain_main_loop() {
  while (g_main_context_iteration(nullptr, FALSE)) {
  }
}

// Runs the main loop until `done` answers true, for at most 10 s; answers `done`'s last word.
template <typename Done>
bool run_main_loop_until(Done done) {
  gint64 end = g_get_monotonic_time() + 10 * G_USEC_PER_SEC;
  while (!done()) {
    if (g_get_monotonic_time() > end) return false;
    if (!g_main_context_iteration(nullptr, FALSE)) g_usleep(2000);
  }
  return true;
}

// A shown 800 x 600 window at the screen's origin, as the shell makes it:
// transparent, not resizable, with the configured default size, which its
// content also asks for until the window is placed. Its content paints
// itself opaque white while `painted` holds, else nothing, as a page that
// has not drawn yet. The main thread owns the main context throughout, as
// it does while the shell's loop runs, so other threads cannot run GTK
// calls in its place.
struct ShownWindow {
  ShownWindow() {
    g_main_context_acquire(nullptr);
    window = GTK_WINDOW(gtk_window_new(GTK_WINDOW_TOPLEVEL));
    gtk_window_set_decorated(window, FALSE);
    gtk_window_set_resizable(window, FALSE);
    gtk_window_set_default_size(window, 560, 640);
    gtk_widget_set_visual(GTK_WIDGET(window), gdk_screen_get_rgba_visual(gtk_widget_get_screen(GTK_WIDGET(window))));
    gtk_widget_set_app_paintable(GTK_WIDGET(window), TRUE);
    g_signal_connect(window, "draw", G_CALLBACK(+[](GtkWidget*, cairo_t* cr, gpointer) {
      cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
      cairo_set_source_rgba(cr, 0, 0, 0, 0);
      cairo_paint(cr);
      return FALSE;
    }), nullptr);
    content = gtk_drawing_area_new();
    gtk_widget_set_size_request(content, 560, 640);
    g_signal_connect(content, "draw", G_CALLBACK(+[](GtkWidget*, cairo_t* cr, gpointer data) {
      if (!*static_cast<bool*>(data)) return FALSE;
      cairo_set_source_rgba(cr, 1, 1, 1, 1);
      cairo_paint(cr);
      return FALSE;
    }), &painted);
    gtk_container_add(GTK_CONTAINER(window), content);
    main = std::make_unique<GtkMainWindow>("main", window, content);
    g_signal_connect_after(window, "draw", G_CALLBACK(+[](GtkWidget*, cairo_t*, gpointer data) {
      ++*static_cast<int*>(data);
      return FALSE;
    }), &frames);
    main->set_position(0, 0);
    main->set_size(800, 600);
    main->show();
    while (main->is_shown() != std::optional<bool>(true)) g_main_context_iteration(nullptr, TRUE);
    // GTK takes the size only when the server's answer has arrived; a
    // window that never gets it fails the tests' own checks.
    run_main_loop_until([this] {
      int width = 0, height = 0;
      gtk_window_get_size(window, &width, &height);
      return width == 800 && height == 600;
    });
    xid = GDK_WINDOW_XID(gtk_widget_get_window(GTK_WIDGET(window)));
  }
  ~ShownWindow() {
    main.reset();
    gtk_widget_destroy(GTK_WIDGET(window));
    drain_main_loop();
    g_main_context_release(nullptr);
  }

  // Runs the main loop until the window has drawn one more frame.
  void next_frame() {
    const int seen = frames;
    run_main_loop_until([&] { return frames > seen; });
  }

  GtkWindow* window;
  GtkWidget* content;
  std::unique_ptr<GtkMainWindow> main;
  Window xid;
  bool painted = true;
  int frames = 0;
};

// The window's input shape as the server holds it, read on a connection
// of the test's own: the number of rectangles (0: click-through).
int input_rectangles(Window xid) {
  Display* display = XOpenDisplay(nullptr);
  int count = -1, ordering = 0;
  XRectangle* rects = XShapeGetRectangles(display, xid, ShapeInput, &count, &ordering);
  if (rects) XFree(rects);
  XCloseDisplay(display);
  return count;
}

// The window's size as the server holds it, once the main loop has sent
// it there; {0, 0} when it never arrives.
std::pair<unsigned, unsigned> server_size(Window xid, std::pair<unsigned, unsigned> wanted) {
  Display* display = XOpenDisplay(nullptr);
  std::pair<unsigned, unsigned> size{0, 0};
  run_main_loop_until([&] {
    Window root;
    int x = 0, y = 0;
    unsigned width = 0, height = 0, border = 0, depth = 0;
    if (XGetGeometry(display, xid, &root, &x, &y, &width, &height, &border, &depth)) size = {width, height};
    return size == wanted;
  });
  XCloseDisplay(display);
  return size;
}

// Monitors smaller than the configured default size, in either direction,
// and back to a larger one: the window takes exactly each size.
TEST(GtkMainWindow, TakesExactlyTheSizeOfMonitorsSmallerThanItsDefaultSize) {
  ShownWindow shown;
  using Size = std::pair<unsigned, unsigned>;
  for (Size size : {Size{800, 600}, Size{400, 300}, Size{640, 480}, Size{520, 600}, Size{800, 600}}) {
    ASSERT_TRUE(shown.main->set_size(size.first, size.second));
    EXPECT_EQ(server_size(shown.xid, size), size) << size.first << " x " << size.second;
  }
}

// The window's bounding shape as the server holds it once GTK's requests
// have arrived: its rectangles as {x, y, width, height}.
std::vector<XRectangle> bounding_shape(Window xid) {
  XSync(GDK_DISPLAY_XDISPLAY(gdk_display_get_default()), False);
  Display* display = XOpenDisplay(nullptr);
  int count = 0, ordering = 0;
  XRectangle* rects = XShapeGetRectangles(display, xid, ShapeBounding, &count, &ordering);
  std::vector<XRectangle> shape(rects, rects + count);
  if (rects) XFree(rects);
  XCloseDisplay(display);
  return shape;
}

bool shape_holds(const std::vector<XRectangle>& shape, int x, int y) {
  for (const XRectangle& r : shape)
    if (x >= r.x && x < r.x + r.width && y >= r.y && y < r.y + r.height) return true;
  return false;
}

// No compositor runs on this server: the window shows only its regions.
// An orb drag's list starts with a sharp-cornered region over the whole
// window, which is not shown; a surface as large as the window is.
TEST(GtkMainWindow, WithoutACompositorADragShowsItsSurfacesButNotItsWholeWindowRegion) {
  ShownWindow shown;
  const HitRegion whole{"roundRect", 0, 0, 800, 600, 0};
  shown.main->set_interactive_regions({whole, {"circle", 100, 100, 50, 50, 25}});
  shown.next_frame();
  std::vector<XRectangle> shape = bounding_shape(shown.xid);
  EXPECT_TRUE(shape_holds(shape, 125, 125));
  EXPECT_FALSE(shape_holds(shape, 400, 300));
  EXPECT_FALSE(shape_holds(shape, 102, 102));  // the circle's box corner

  shown.main->set_interactive_regions({whole, {"roundRect", 0, 0, 800, 600, 17}});
  shown.next_frame();
  shape = bounding_shape(shown.xid);
  EXPECT_TRUE(shape_holds(shape, 400, 300));
  EXPECT_FALSE(shape_holds(shape, 0, 0));  // the panel's round corner
}

// Without a compositor a part of the window that a region adds shows
// whatever the window holds there, so it shows only once a frame of the
// window has painted it; a part that a region drops goes at once.
TEST(GtkMainWindow, WithoutACompositorARegionShowsOnlyWhatAFrameHasPainted) {
  ShownWindow shown;
  shown.painted = false;
  shown.main->set_interactive_regions({{"circle", 100, 100, 50, 50, 25}});
  shown.next_frame();
  EXPECT_FALSE(shape_holds(bounding_shape(shown.xid), 125, 125));

  shown.painted = true;
  gtk_widget_queue_draw(shown.content);
  shown.next_frame();
  EXPECT_TRUE(shape_holds(bounding_shape(shown.xid), 125, 125));

  // The circle moves on before the page has drawn it there.
  shown.painted = false;
  shown.main->set_interactive_regions({{"circle", 300, 100, 50, 50, 25}});
  std::vector<XRectangle> shape = bounding_shape(shown.xid);
  EXPECT_FALSE(shape_holds(shape, 125, 125));
  shown.next_frame();
  EXPECT_FALSE(shape_holds(bounding_shape(shown.xid), 325, 125));
  shown.painted = true;
  gtk_widget_queue_draw(shown.content);
  shown.next_frame();
  EXPECT_TRUE(shape_holds(bounding_shape(shown.xid), 325, 125));
}

// Without a compositor a region sent anew shows a part of the window that
// the server asks to redraw alone; the window redraws all of itself, so a
// web view in it draws its whole frame rather than only that part.
TEST(GtkMainWindow, APartShownAnewRedrawsTheWholeWindow) {
  ShownWindow shown;
  shown.main->set_interactive_regions({});
  drain_main_loop();
  std::vector<cairo_rectangle_int_t> clips;
  gulong handler = g_signal_connect(shown.window, "draw", G_CALLBACK(+[](GtkWidget*, cairo_t* cr, gpointer data) {
    cairo_rectangle_int_t clip;
    gdk_cairo_get_clip_rectangle(cr, &clip);
    static_cast<std::vector<cairo_rectangle_int_t>*>(data)->push_back(clip);
    return FALSE;
  }), &clips);
  shown.main->set_interactive_regions({{"circle", 100, 400, 50, 50, 25}});
  // The window draws once to see the region painted, then the shape shows
  // it and the server asks for the part it shows.
  EXPECT_TRUE(run_main_loop_until([&] { return shape_holds(bounding_shape(shown.xid), 125, 425); }));
  clips.clear();
  EXPECT_TRUE(run_main_loop_until([&] { return !clips.empty(); }));
  for (const cairo_rectangle_int_t& clip : clips) {
    EXPECT_EQ(std::vector<int>({clip.x, clip.y, clip.width, clip.height}), std::vector<int>({0, 0, 800, 600}));
  }
  g_signal_handler_disconnect(shown.window, handler);
}

TEST(GtkMainWindow, ClickThroughIsOnTheServerWhenTheRequestAnswersFromAnyThread) {
  ShownWindow shown;
  bool answered = false;
  std::thread([&] { answered = shown.main->set_click_through(true); }).join();
  ASSERT_TRUE(answered);
  EXPECT_EQ(input_rectangles(shown.xid), 0);  // without the main loop having run
  EXPECT_TRUE(shown.main->set_click_through(false));
  EXPECT_EQ(input_rectangles(shown.xid), 1);
}

// The cursor-watch thread and a main-thread region update ask for opposite
// states one after the other: the window and the record agree afterwards.
TEST(GtkMainWindow, TheRecordedClickThroughStateIsTheWindowsWhicheverThreadAsked) {
  ShownWindow shown;
  HitRegionState state;
  std::thread([&] { hit_test_cursor(*shown.main, state); }).join();  // no regions: click-through
  ASSERT_EQ(*state.applied_click_through.lock(), std::optional<bool>(true));
  set_hit_regions(shown.main.get(), state, {{"roundRect", 0, 0, 800, 600, 0}});  // under the cursor
  drain_main_loop();
  EXPECT_EQ(*state.applied_click_through.lock(), std::optional<bool>(false));
  EXPECT_EQ(input_rectangles(shown.xid), 1);
}

}  // namespace
}  // namespace velto

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  ::testing::AddGlobalTestEnvironment(new velto::XServer);
  return RUN_ALL_TESTS();
}
