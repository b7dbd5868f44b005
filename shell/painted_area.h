// Whether the frame a window is drawing holds the page's pixels in an area.
// Without a compositor the window shows every pixel it covers, so a part of
// it still transparent (a panel the page has not painted yet, or one at the
// start of its fade) shows black.
#ifndef VELTO_SHELL_PAINTED_AREA_H_
#define VELTO_SHELL_PAINTED_AREA_H_

typedef struct _cairo cairo_t;
typedef struct _cairo_region cairo_region_t;

namespace velto {

// From a window's "draw" handler run after its content has drawn, with `cr`
// in window coordinates: true when `area` is on average at least a quarter
// opaque. The page's surfaces at rest are three quarters opaque or more, so
// a panel fading in shows from a quarter of its way, dim rather than black.
bool area_painted(cairo_t* cr, const cairo_region_t* area);

}  // namespace velto

#endif  // VELTO_SHELL_PAINTED_AREA_H_
