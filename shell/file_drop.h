// Files dragged onto window "main" from another program.
//
// WebKitGTK gives the page no File objects for a drag from another program
// (only the text/uri-list and text/html strings), so the shell takes those
// drags itself: the window, not the web view, is the drag destination for
// text/uri-list, and WebKit's own destination is taken off the view so it
// never acts on the same drag. The page hears of the drag through the event
// "velto-file-drag", payload {phase, x, y, files} in window coordinates:
//   "over":  the drag moved; `files` are the dragged files' {name, type}, so
//            the page shows its drop look while the drag is over the orb;
//   "leave": the drag left the window (also just before a drop);
//   "drop":  the drop; each file also has its `size` in bytes and `url`, an
//            address of the page's own origin under which the page reads
//            it, streamed from disk, whenever a run needs its bytes, until
//            the page gives the address back (a DELETE of it).
// Only regular files named by file: URIs of this machine are listed; a file
// is read only when the page asks for it, and only while its path still
// names the file that was dropped, unchanged since the drop.
#ifndef VELTO_SHELL_FILE_DROP_H_
#define VELTO_SHELL_FILE_DROP_H_

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "shell/dropped_files.h"

typedef struct _GtkWidget GtkWidget;
typedef struct _GdkDragContext GdkDragContext;

namespace velto {

inline constexpr const char* kFileDragEvent = "velto-file-drag";

class FileDrop {
 public:
  using Emit = std::function<void(nlohmann::ordered_json payload)>;

  // Main thread, once the window holds the view. `page_origin` makes the
  // files' addresses; `emit` sends the event to the page.
  FileDrop(GtkWidget* window, GtkWidget* view, std::string page_origin, Emit emit);
  ~FileDrop();
  FileDrop(const FileDrop&) = delete;
  FileDrop& operator=(const FileDrop&) = delete;

  // The dropped files the page holds; main thread.
  DropHandout& handout() { return handout_; }

  struct Listed {
    DroppedFile file;
    std::string name;
    std::string type;
  };

  // The GTK handlers' steps.
  bool motion(GtkWidget* window, GdkDragContext* context, int x, int y, unsigned time);
  void leave(GdkDragContext* context);
  bool drop(GtkWidget* window, GdkDragContext* context, int x, int y, unsigned time);
  void received(GdkDragContext* context, std::string_view uri_list, unsigned time);

 private:
  void follow(GdkDragContext* context);
  void ask_for_files(GtkWidget* window, GdkDragContext* context, unsigned time);
  void answer_position(GdkDragContext* context, unsigned time);
  void finish_drop(GdkDragContext* context, unsigned time);
  void report(const char* phase, const std::vector<std::string>& urls = {});
  void forget();

  const std::string page_origin_;
  const Emit emit_;
  DropHandout handout_;
  // The drag being followed, its files once known, and where it is.
  GdkDragContext* context_ = nullptr;
  std::optional<std::vector<Listed>> files_;
  bool inside_ = false;
  bool asked_ = false;
  bool dropping_ = false;
  int x_ = 0;
  int y_ = 0;
};

}  // namespace velto

#endif  // VELTO_SHELL_FILE_DROP_H_
