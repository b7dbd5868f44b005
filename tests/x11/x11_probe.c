/* Small X11 clients for the display tests.
 *   x11-probe logger X Y W H   a window that prints "PRESS x y button" for each click
 *   x11-probe grab-shortcut    holds Ctrl+Alt+R (all lock variants) until killed
 *   x11-probe shape WINDOW-ID [input]  prints the window's bounding (or input) shape rectangles
 *   x11-probe owner SELECTION  prints the selection's owner window (0x0: none)
 *   x11-probe watch WINDOW-ID X Y W H RRGGBB  samples the screen in a rectangle as fast as it can until
 *                              killed; prints "t shown black desktop painted dark sample" whenever a count changes,
 *                              and every 100 ms (see watch)
 *   x11-probe tray             a tray host that embeds nothing and prints "DOCK id" for each dock request
 *   x11-probe tooltips         prints "id x y w h" for each mapped top-level window of the tooltip type
 * Each prints one status line first ("READY id", "GRABBED", "REFUSED"). */
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>
#include <unistd.h>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/shape.h>
#include <X11/keysym.h>

static int g_failed = 0;

static int note_error(Display* display, XErrorEvent* event) {
  (void)display;
  (void)event;
  g_failed = 1;
  return 0;
}

static _Noreturn void logger(Display* display, int x, int y, int width, int height) {
  int screen = DefaultScreen(display);
  Window window = XCreateSimpleWindow(display, RootWindow(display, screen), x, y, (unsigned)width,
                                      (unsigned)height, 0, 0, 0x886644);
  XStoreName(display, window, "velto-click-logger");
  XSizeHints hints;
  memset(&hints, 0, sizeof hints);
  hints.flags = USPosition | PPosition;
  hints.x = x;
  hints.y = y;
  XSetWMNormalHints(display, window, &hints);
  XSelectInput(display, window, ButtonPressMask | ExposureMask | StructureNotifyMask);
  XMapWindow(display, window);
  for (;;) {
    XEvent event;
    XNextEvent(display, &event);
    if (event.type == MapNotify) {
      printf("READY 0x%lx\n", window);
      fflush(stdout);
    } else if (event.type == ButtonPress) {
      printf("PRESS %d %d %u\n", event.xbutton.x_root, event.xbutton.y_root, event.xbutton.button);
      fflush(stdout);
    }
  }
}

static unsigned numlock_mask(Display* display) {
  unsigned mask = 0;
  XModifierKeymap* map = XGetModifierMapping(display);
  KeyCode numlock = XKeysymToKeycode(display, XK_Num_Lock);
  for (int mod = 0; map && mod < 8; ++mod)
    for (int k = 0; k < map->max_keypermod; ++k)
      if (numlock && map->modifiermap[mod * map->max_keypermod + k] == numlock) mask = 1u << mod;
  if (map) XFreeModifiermap(map);
  return mask;
}

static _Noreturn void grab_shortcut(Display* display) {
  KeyCode key = XKeysymToKeycode(display, XK_r);
  unsigned numlock = numlock_mask(display);
  unsigned extras[] = {0, LockMask, numlock, numlock | LockMask};
  XSetErrorHandler(note_error);
  for (int i = 0; i < 4; ++i)
    XGrabKey(display, key, ControlMask | Mod1Mask | extras[i], DefaultRootWindow(display), False, GrabModeAsync,
             GrabModeAsync);
  XSync(display, False);
  printf(g_failed ? "REFUSED\n" : "GRABBED\n");
  fflush(stdout);
  for (;;) {  /* keep the grab; drain events so the server never waits on us */
    XEvent event;
    XNextEvent(display, &event);
  }
}

/* The system tray protocol's manager side, as far as the dock requests. */
static _Noreturn void tray(Display* display) {
  int screen = DefaultScreen(display);
  Window root = RootWindow(display, screen);
  Window manager = XCreateSimpleWindow(display, root, -1, -1, 1, 1, 0, 0, 0);
  char name[32];
  snprintf(name, sizeof name, "_NET_SYSTEM_TRAY_S%d", screen);
  Atom selection = XInternAtom(display, name, False);
  Atom opcode = XInternAtom(display, "_NET_SYSTEM_TRAY_OPCODE", False);
  XSetSelectionOwner(display, selection, manager, CurrentTime);
  XClientMessageEvent announce;
  memset(&announce, 0, sizeof announce);
  announce.type = ClientMessage;
  announce.window = root;
  announce.message_type = XInternAtom(display, "MANAGER", False);
  announce.format = 32;
  announce.data.l[0] = CurrentTime;
  announce.data.l[1] = (long)selection;
  announce.data.l[2] = (long)manager;
  XSendEvent(display, root, False, StructureNotifyMask, (XEvent*)&announce);
  XSync(display, False);
  printf("READY 0x%lx\n", manager);
  fflush(stdout);
  for (;;) {
    XEvent event;
    XNextEvent(display, &event);
    /* opcode 0: SYSTEM_TRAY_REQUEST_DOCK, the window in data.l[2] */
    if (event.type == ClientMessage && event.xclient.message_type == opcode && event.xclient.data.l[1] == 0) {
      printf("DOCK 0x%lx\n", (unsigned long)event.xclient.data.l[2]);
      fflush(stdout);
    }
  }
}

static int shape(Display* display, Window window, int kind) {
  int bounding = 0, clip = 0, xb, yb, xc, yc;
  unsigned wb, hb, wc, hc;
  XSetErrorHandler(note_error);
  if (!XShapeQueryExtents(display, window, &bounding, &xb, &yb, &wb, &hb, &clip, &xc, &yc, &wc, &hc) || g_failed) {
    fprintf(stderr, "x11-probe: no such window\n");
    return 1;
  }
  printf("SHAPED %d\n", bounding);
  int count = 0, ordering = 0;
  XRectangle* rects = XShapeGetRectangles(display, window, kind, &count, &ordering);
  for (int i = 0; i < count; ++i) printf("%d %d %u %u\n", rects[i].x, rects[i].y, rects[i].width, rects[i].height);
  if (rects) XFree(rects);
  return 0;
}

/* A GTK tooltip is an override-redirect child of the root with this type. */
static int tooltips(Display* display) {
  Window root = DefaultRootWindow(display), parent = 0, *children = NULL;
  unsigned count = 0;
  Atom type = XInternAtom(display, "_NET_WM_WINDOW_TYPE", False);
  Atom tooltip = XInternAtom(display, "_NET_WM_WINDOW_TYPE_TOOLTIP", False);
  XSetErrorHandler(note_error); /* a window may go meanwhile */
  if (!XQueryTree(display, root, &root, &parent, &children, &count)) return 1;
  for (unsigned i = 0; i < count; ++i) {
    XWindowAttributes attributes;
    if (!XGetWindowAttributes(display, children[i], &attributes) || attributes.map_state != IsViewable) continue;
    Atom actual = None;
    int format = 0;
    unsigned long items = 0, after = 0;
    unsigned char* data = NULL;
    if (XGetWindowProperty(display, children[i], type, 0, 1, False, XA_ATOM, &actual, &format, &items, &after,
                           &data) == Success && data) {
      if (items == 1 && ((Atom*)data)[0] == tooltip)
        printf("0x%lx %d %d %d %d\n", children[i], attributes.x, attributes.y, attributes.width, attributes.height);
      XFree(data);
    }
  }
  if (children) XFree(children);
  return 0;
}

static long long now_us(void) {
  struct timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return (long long)ts.tv_sec * 1000000 + ts.tv_nsec / 1000;
}

/* Whether root point (x, y) is inside the window's bounding shape, given
 * the shape's rectangles in window coordinates and the window's origin. */
static int in_shape(const XRectangle* rects, int count, int ox, int oy, int x, int y) {
  for (int i = 0; i < count; ++i) {
    int left = ox + rects[i].x, top = oy + rects[i].y;
    if (x >= left && y >= top && x < left + rects[i].width && y < top + rects[i].height) return 1;
  }
  return 0;
}

/* Each sample reads the screen in a rectangle and then the window's bounding
 * shape: "shown" counts the rectangle's pixels inside the shape (all of
 * them while the window has no shape), "black" those of them that are pure
 * black, "desktop" the rectangle's pixels of the desktop's colour, and
 * "painted" its pixels that are neither near black nor near the desktop's
 * colour (a channel 48 or more from it), "dark" the shown pixels near
 * black (no channel 48 or more); "sample" numbers the samples
 * from 0, so a line stands for every sample up to the next line's; a line
 * comes at least every 100 ms, so its time tells how long counts stood. Times
 * are CLOCK_MONOTONIC microseconds, the clock of node's process.hrtime. */
static int far_from(unsigned long a, unsigned long b) {
  for (int shift = 0; shift < 24; shift += 8) {
    int d = (int)((a >> shift) & 0xff) - (int)((b >> shift) & 0xff);
    if (d >= 48 || d <= -48) return 1;
  }
  return 0;
}

static _Noreturn void watch(Display* display, Window window, int x, int y, int width, int height,
                            unsigned long desktop) {
  Window root = DefaultRootWindow(display), child;
  int ox = 0, oy = 0;
  XSetErrorHandler(note_error);
  XTranslateCoordinates(display, window, root, 0, 0, &ox, &oy, &child);
  printf("READY %lld\n", now_us());
  fflush(stdout);
  long last[5] = {-1, -1, -1, -1, -1};
  long long printed = 0;
  for (long sample = 0;; ++sample) {
    long long t = now_us();
    XImage* image = XGetImage(display, root, x, y, (unsigned)width, (unsigned)height, AllPlanes, ZPixmap);
    if (!image || g_failed) exit(1);
    /* The shape after the pixels: a part it shows anew that was black in them counts as shown. */
    int bounding = 0, clip = 0, xb, yb, xc, yc, count = 0, ordering = 0;
    unsigned wb, hb, wc, hc;
    XRectangle* rects = NULL;
    if (XShapeQueryExtents(display, window, &bounding, &xb, &yb, &wb, &hb, &clip, &xc, &yc, &wc, &hc) && bounding)
      rects = XShapeGetRectangles(display, window, ShapeBounding, &count, &ordering);
    long counts[5] = {0, 0, 0, 0, 0};
    for (int row = 0; row < height; ++row) {
      for (int column = 0; column < width; ++column) {
        unsigned long colour = XGetPixel(image, column, row) & 0xffffff;
        int shown = !bounding || in_shape(rects, count, ox, oy, x + column, y + row);
        counts[0] += shown;
        counts[1] += shown && colour == 0;
        counts[2] += colour == desktop;
        counts[3] += far_from(colour, 0) && far_from(colour, desktop);
        counts[4] += shown && !far_from(colour, 0);
      }
    }
    XDestroyImage(image);
    if (rects) XFree(rects);
    if (memcmp(counts, last, sizeof counts) != 0 || t - printed >= 100000) {
      memcpy(last, counts, sizeof counts);
      printed = t;
      printf("%lld %ld %ld %ld %ld %ld %ld\n", t, counts[0], counts[1], counts[2], counts[3], counts[4], sample);
      fflush(stdout);
    }
  }
}

int main(int argc, char** argv) {
  Display* display = XOpenDisplay(NULL);
  if (!display) {
    fprintf(stderr, "x11-probe: no display\n");
    return 1;
  }
  if (argc == 6 && strcmp(argv[1], "logger") == 0)
    logger(display, atoi(argv[2]), atoi(argv[3]), atoi(argv[4]), atoi(argv[5]));
  if (argc == 2 && strcmp(argv[1], "grab-shortcut") == 0) grab_shortcut(display);
  if (argc == 2 && strcmp(argv[1], "tray") == 0) tray(display);
  if (argc == 3 && strcmp(argv[1], "owner") == 0) {
    printf("0x%lx\n", XGetSelectionOwner(display, XInternAtom(display, argv[2], False)));
    return 0;
  }
  if (argc == 2 && strcmp(argv[1], "tooltips") == 0) return tooltips(display);
  if ((argc == 3 || (argc == 4 && strcmp(argv[3], "input") == 0)) && strcmp(argv[1], "shape") == 0)
    return shape(display, (Window)strtoul(argv[2], NULL, 0), argc == 4 ? ShapeInput : ShapeBounding);
  if (argc == 8 && strcmp(argv[1], "watch") == 0)
    watch(display, (Window)strtoul(argv[2], NULL, 0), atoi(argv[3]), atoi(argv[4]), atoi(argv[5]), atoi(argv[6]),
          strtoul(argv[7], NULL, 16));
  fprintf(stderr,
          "usage: x11-probe logger X Y W H | grab-shortcut | tray | tooltips | shape WINDOW-ID [input]"
          " | owner SELECTION | watch WINDOW-ID X Y W H RRGGBB\n");
  return 2;
}
