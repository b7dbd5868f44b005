// Window "main"'s bounding shape on the X server, which without a
// compositor is all of the window that shows. A part the shape adds shows
// at once whatever the window holds there, black while the page has not
// painted it yet (a panel opening, the orb at its next place), so what a
// new shape adds waits for a frame of the window that has painted it.
#ifndef VELTO_SHELL_BOUNDING_SHAPE_H_
#define VELTO_SHELL_BOUNDING_SHAPE_H_

typedef struct _GdkWindow GdkWindow;
typedef struct _cairo cairo_t;
typedef struct _cairo_region cairo_region_t;

namespace velto {

// Main thread only.
class BoundingShape {
 public:
  explicit BoundingShape(GdkWindow* window);
  ~BoundingShape();
  BoundingShape(const BoundingShape&) = delete;
  BoundingShape& operator=(const BoundingShape&) = delete;

  // No shape: the whole window shows (a compositor blends its transparent pixels).
  void show_whole();
  // `shape` at once; takes the region.
  void show(cairo_region_t* shape);
  // What `shape` drops goes at once, what it adds once frame_drawn has seen
  // it painted; takes the region. Answers whether a part waits.
  bool reveal(cairo_region_t* shape);
  // From the window's "draw" handler, after its content has drawn.
  void frame_drawn(cairo_t* cr);

 private:
  void set(cairo_region_t* shape, bool flush);

  GdkWindow* const window_;
  cairo_region_t* shown_ = nullptr;    // null: no shape
  cairo_region_t* waiting_ = nullptr;  // null: nothing waits
};

}  // namespace velto

#endif  // VELTO_SHELL_BOUNDING_SHAPE_H_
