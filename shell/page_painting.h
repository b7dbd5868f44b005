// How WebKit paints the page's layers, chosen before its web process starts.
// WebKitGTK 2.50 paints them with Skia on the GPU, which on a machine
// without a GPU driver is Mesa's software GL: every kind of drawing the page
// shows for the first time (each panel's first opening) first compiles GL
// programs on the CPU, 1.5 to 2.5 s for the orb's first menu. Mesa keeps
// them on disk for later starts, so a new user's first start pays it all.
// Skia on the CPU paints the page's small surfaces in a few milliseconds,
// the first time too. The view still composites its layers with GL (only
// then does it clear what the page makes transparent) and still runs WebGL.
#ifndef VELTO_SHELL_PAGE_PAINTING_H_
#define VELTO_SHELL_PAGE_PAINTING_H_

namespace velto {

// Before any thread starts and before the web context exists. A choice
// already made in the environment stays.
void paint_page_on_cpu();

}  // namespace velto

#endif  // VELTO_SHELL_PAGE_PAINTING_H_
