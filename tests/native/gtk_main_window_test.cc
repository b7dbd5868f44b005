// Window "main" over a real X server: an Xvfb of this program's own,
// started before the first test and stopped after the last.
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "desktop/window/hit_regions.h"
#include "shell/bounding_shape.h"
#include "shell/frame_bin.h"
#include "shell/gtk_main_window.h"
#include "shell/shape_clock.h"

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

// The window's shape clock, held by the test: it stands until the test
// moves it on, and a wake-up that comes due runs then.
class TestClock : public ShapeClock {
 public:
  long long now_us() override { return now_; }
  void wake_at(long long at_us, std::function<void()> due) override {
    wake_at_ = at_us;
    due_ = std::move(due);
  }
  void cancel_wake() override { due_ = nullptr; }

  void advance(long long us) {
    now_ += us;
    if (due_ && now_ >= wake_at_) std::exchange(due_, nullptr)();
  }

 private:
  long long now_ = 1'000'000;
  long long wake_at_ = 0;
  std::function<void()> due_;
};

// A shown 800 x 600 window at the screen's origin, as the shell makes it:
// transparent, not resizable, with the configured default size, which its
// content, inside a frame bin, also asks for until the window is placed.
// Its content paints what `paint` paints, nothing by default, as a page
// that has not drawn yet. The main thread owns the main context
// throughout, as it does while the shell's loop runs, so other threads
// cannot run GTK calls in its place.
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
      auto& painter = *static_cast<std::function<void(cairo_t*)>*>(data);
      if (painter) painter(cr);
      return FALSE;
    }), &paint);
    GtkWidget* frame = frame_bin_new();
    gtk_container_add(GTK_CONTAINER(frame), content);
    gtk_container_add(GTK_CONTAINER(window), frame);
    auto own_clock = std::make_unique<TestClock>();
    clock = own_clock.get();
    main = std::make_unique<GtkMainWindow>("main", window, frame, content, std::move(own_clock));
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

  // The content paints `next` from its next frame on, which this waits for.
  void draw(std::function<void(cairo_t*)> next) {
    paint = std::move(next);
    gtk_widget_queue_draw(content);
    next_frame();
  }

  GtkWindow* window;
  GtkWidget* content;
  TestClock* clock;  // the window's
  std::unique_ptr<GtkMainWindow> main;
  Window xid;
  std::function<void(cairo_t*)> paint;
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

// A disc of `radius` around (x, y) in `alpha`, and a `width` x `height`
// box at (x, y) in `alpha`, as a page paints its surfaces and shadows.
std::function<void(cairo_t*)> disc(double x, double y, double radius, double alpha = 1) {
  return [=](cairo_t* cr) {
    cairo_set_source_rgba(cr, alpha, alpha, alpha, alpha);
    cairo_arc(cr, x, y, radius, 0, 2 * G_PI);
    cairo_fill(cr);
  };
}

std::function<void(cairo_t*)> box(double x, double y, double width, double height, double alpha) {
  return [=](cairo_t* cr) {
    cairo_set_source_rgba(cr, 0, 0, 0, alpha);
    cairo_rectangle(cr, x, y, width, height);
    cairo_fill(cr);
  };
}

std::function<void(cairo_t*)> both(std::function<void(cairo_t*)> a, std::function<void(cairo_t*)> b) {
  return [=](cairo_t* cr) {
    a(cr);
    b(cr);
  };
}

// No compositor runs on this server: the window shows the part of each
// frame painted at least half opaque, so never a transparent part (black
// without a compositor) nor a faint one, such as a shadow.
TEST(GtkMainWindow, WithoutACompositorTheWindowShowsWhatItsFramePaintsAtLeastHalfOpaque) {
  ShownWindow shown;
  EXPECT_TRUE(bounding_shape(shown.xid).empty());  // nothing painted yet
  shown.draw(both(disc(125, 125, 25), both(box(300, 100, 50, 50, 0.45), box(500, 100, 50, 50, 0.55))));
  std::vector<XRectangle> shape = bounding_shape(shown.xid);
  EXPECT_TRUE(shape_holds(shape, 125, 125));
  EXPECT_FALSE(shape_holds(shape, 102, 102));  // the disc's box corner
  EXPECT_FALSE(shape_holds(shape, 325, 125));  // faint
  EXPECT_TRUE(shape_holds(shape, 525, 125));
  EXPECT_FALSE(shape_holds(shape, 400, 300));
}

// Each frame brings its own shape and no other: a disc that moves shows at
// its new place only with the frame that paints it there, and a surface
// fading out beside it leaves with the frame that paints it under half opaque.
TEST(GtkMainWindow, TheShapeGoesWithTheFrameThatPaintsIt) {
  ShownWindow shown;
  shown.draw(disc(125, 125, 25));
  EXPECT_TRUE(shape_holds(bounding_shape(shown.xid), 125, 125));
  shown.draw(disc(325, 125, 25));
  EXPECT_FALSE(shape_holds(bounding_shape(shown.xid), 125, 125));
  EXPECT_TRUE(shape_holds(bounding_shape(shown.xid), 325, 125));

  for (double alpha : {0.9, 0.6, 0.51, 0.49, 0.2, 0.0}) {
    shown.draw(both(disc(325, 125, 25), disc(525, 125, 25, alpha)));
    EXPECT_EQ(shape_holds(bounding_shape(shown.xid), 525, 125), alpha > 0.5) << alpha;
    EXPECT_TRUE(shape_holds(bounding_shape(shown.xid), 325, 125)) << alpha;
  }
}

// The screen's colour at (x, y) as 0xRRGGBB, read on a connection of the test's own.
unsigned long screen_pixel(int x, int y) {
  XSync(GDK_DISPLAY_XDISPLAY(gdk_display_get_default()), False);
  Display* display = XOpenDisplay(nullptr);
  XImage* image = XGetImage(display, DefaultRootWindow(display), x, y, 1, 1, AllPlanes, ZPixmap);
  unsigned long pixel = XGetPixel(image, 0, 0) & 0xffffff;
  XDestroyImage(image);
  XCloseDisplay(display);
  return pixel;
}

// WebKit now and then hands over a blank frame between two that hold the
// page: the window keeps showing the frame before it, whole, for a moment
// of its clock, also when the blank frame is the first at a new size (the
// window moved to another monitor); once the moment is over it shows the
// page as it then is, with no frame of the page's to tell it so.
TEST(GtkMainWindow, ABlankFrameAfterAPaintedOneIsPassedOverForAMoment) {
  ShownWindow shown;
  shown.draw(disc(125, 125, 25));
  shown.draw({});
  EXPECT_TRUE(shape_holds(bounding_shape(shown.xid), 125, 125));
  EXPECT_EQ(screen_pixel(125, 125), 0xffffffu);
  shown.clock->advance(BoundingShape::kBlankPassedOverUs - 1);
  shown.draw({});
  EXPECT_TRUE(shape_holds(bounding_shape(shown.xid), 125, 125));
  shown.clock->advance(1);
  EXPECT_TRUE(run_main_loop_until([&] { return bounding_shape(shown.xid).empty(); }));

  shown.draw(disc(125, 125, 25));
  const std::vector<XRectangle> painted = bounding_shape(shown.xid);
  shown.paint = {};
  ASSERT_TRUE(shown.main->set_size(640, 480));
  ASSERT_EQ(server_size(shown.xid, {640, 480}), std::make_pair(640u, 480u));
  ASSERT_TRUE(run_main_loop_until([&] {
    return gtk_widget_get_allocated_width(shown.content) == 640 && gtk_widget_get_allocated_height(shown.content) == 480;
  }));
  shown.draw({});
  std::vector<XRectangle> kept = bounding_shape(shown.xid);
  ASSERT_EQ(kept.size(), painted.size());
  for (std::size_t i = 0; i < kept.size(); ++i) {
    EXPECT_EQ(std::vector<int>({kept[i].x, kept[i].y, kept[i].width, kept[i].height}),
              std::vector<int>({painted[i].x, painted[i].y, painted[i].width, painted[i].height}));
  }
  EXPECT_EQ(screen_pixel(125, 125), 0xffffffu);
  shown.clock->advance(BoundingShape::kBlankPassedOverUs);
  EXPECT_TRUE(run_main_loop_until([&] { return bounding_shape(shown.xid).empty(); }));
}

// Hidden and shown again, the window shows nothing of its last frame
// until it has drawn anew.
TEST(GtkMainWindow, ShownAgainTheWindowShowsItsNextFrame) {
  ShownWindow shown;
  shown.draw(disc(125, 125, 25));
  shown.main->hide();
  EXPECT_TRUE(bounding_shape(shown.xid).empty());
  shown.paint = disc(325, 125, 25);
  shown.main->show();
  EXPECT_TRUE(run_main_loop_until([&] { return shape_holds(bounding_shape(shown.xid), 325, 125); }));
  EXPECT_FALSE(shape_holds(bounding_shape(shown.xid), 125, 125));
}

// A reparenting window manager's frame clips the window to the frame's
// own shape, which the manager sets only once it hears of the window's:
// the frame takes the window's shape with the window's frame.
TEST(GtkMainWindow, AWindowManagersFrameTakesTheShapeWithTheWindow) {
  ShownWindow shown;
  Display* manager = XOpenDisplay(nullptr);
  Window frame = XCreateSimpleWindow(manager, DefaultRootWindow(manager), 0, 0, 820, 640, 0, 0, 0);
  XMapWindow(manager, frame);
  XReparentWindow(manager, shown.xid, frame, 10, 20);
  XSync(manager, False);
  shown.draw(disc(125, 125, 25));
  std::vector<XRectangle> window_shape = bounding_shape(shown.xid);
  std::vector<XRectangle> frame_shape = bounding_shape(frame);
  ASSERT_EQ(frame_shape.size(), window_shape.size());
  for (std::size_t i = 0; i < window_shape.size(); ++i) {
    EXPECT_EQ(frame_shape[i].x, window_shape[i].x + 10);
    EXPECT_EQ(frame_shape[i].y, window_shape[i].y + 20);
    EXPECT_EQ(frame_shape[i].width, window_shape[i].width);
  }
  // Back to the root before the frame goes with this connection.
  XReparentWindow(manager, shown.xid, DefaultRootWindow(manager), 0, 0);
  XCloseDisplay(manager);
  drain_main_loop();
}

// Without a compositor a part that a frame paints anew shows a part of the
// window that the server asks to redraw alone; the window redraws all of
// itself, so a web view in it draws its whole frame rather than only that part.
TEST(GtkMainWindow, APartShownAnewRedrawsTheWholeWindow) {
  ShownWindow shown;
  drain_main_loop();
  std::vector<cairo_rectangle_int_t> clips;
  gulong handler = g_signal_connect(shown.window, "draw", G_CALLBACK(+[](GtkWidget*, cairo_t* cr, gpointer data) {
    cairo_rectangle_int_t clip;
    gdk_cairo_get_clip_rectangle(cr, &clip);
    static_cast<std::vector<cairo_rectangle_int_t>*>(data)->push_back(clip);
    return FALSE;
  }), &clips);
  shown.paint = disc(125, 425, 25);
  gtk_widget_queue_draw(shown.content);
  // The frame that paints it shows it, and the server asks for the part it shows.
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
