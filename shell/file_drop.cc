#include "shell/file_drop.h"

#include <gtk/gtk.h>

#include "shell/page_bridge.h"

namespace velto {
namespace {

constexpr char kUriList[] = "text/uri-list";

FileDrop* self_of(gpointer data) { return static_cast<FileDrop*>(data); }

gboolean on_motion(GtkWidget* window, GdkDragContext* context, gint x, gint y, guint time, gpointer data) {
  return self_of(data)->motion(window, context, x, y, time);
}

void on_leave(GtkWidget*, GdkDragContext* context, guint, gpointer data) { self_of(data)->leave(context); }

gboolean on_drop(GtkWidget* window, GdkDragContext* context, gint x, gint y, guint time, gpointer data) {
  return self_of(data)->drop(window, context, x, y, time);
}

void on_received(GtkWidget*, GdkDragContext* context, gint, gint, GtkSelectionData* selection, guint, guint time,
                 gpointer data) {
  const guchar* bytes = gtk_selection_data_get_data(selection);
  gint length = gtk_selection_data_get_length(selection);
  std::string_view text = bytes && length > 0 ? std::string_view(reinterpret_cast<const char*>(bytes), length)
                                              : std::string_view();
  self_of(data)->received(context, text, time);
}

bool offers_uri_list(GtkWidget* window, GdkDragContext* context) {
  return gtk_drag_dest_find_target(window, context, nullptr) != GDK_NONE;
}

// What the page would know of the file had it been picked: its shown name
// and the type its name gives ("" when the name gives none).
FileDrop::Listed listed(DroppedFile file) {
  char* name = g_filename_display_basename(file.path.c_str());
  FileDrop::Listed entry{std::move(file), name, ""};
  g_free(name);
  gboolean uncertain = FALSE;
  char* content_type = g_content_type_guess(entry.file.path.c_str(), nullptr, 0, &uncertain);
  if (content_type && !uncertain) {
    char* mime = g_content_type_get_mime_type(content_type);
    if (mime) entry.type = mime;
    g_free(mime);
  }
  g_free(content_type);
  return entry;
}

std::vector<FileDrop::Listed> regular_files(const std::vector<std::string>& paths) {
  std::vector<FileDrop::Listed> files;
  for (const std::string& path : paths) {
    if (std::optional<DroppedFile> file = regular_dropped_file(path)) files.push_back(listed(std::move(*file)));
  }
  return files;
}

std::vector<std::string> paths_of(const std::vector<FileDrop::Listed>& files) {
  std::vector<std::string> paths;
  for (const FileDrop::Listed& entry : files) paths.push_back(entry.file.path);
  return paths;
}

std::vector<DroppedFile> files_of(const std::vector<FileDrop::Listed>& files) {
  std::vector<DroppedFile> dropped;
  for (const FileDrop::Listed& entry : files) dropped.push_back(entry.file);
  return dropped;
}

}  // namespace

FileDrop::FileDrop(GtkWidget* window, GtkWidget* view, std::string page_origin, Emit emit)
    : page_origin_(std::move(page_origin)), emit_(std::move(emit)) {
  // A widget with no destination of its own passes the drag to its parent.
  gtk_drag_dest_unset(view);
  GtkTargetEntry target = {const_cast<char*>(kUriList), 0, 0};
  gtk_drag_dest_set(window, static_cast<GtkDestDefaults>(0), &target, 1, GDK_ACTION_COPY);
  g_signal_connect(window, "drag-motion", G_CALLBACK(on_motion), this);
  g_signal_connect(window, "drag-leave", G_CALLBACK(on_leave), this);
  g_signal_connect(window, "drag-drop", G_CALLBACK(on_drop), this);
  g_signal_connect(window, "drag-data-received", G_CALLBACK(on_received), this);
}

FileDrop::~FileDrop() { forget(); }

bool FileDrop::motion(GtkWidget* window, GdkDragContext* context, int x, int y, unsigned time) {
  if (!offers_uri_list(window, context)) return false;
  follow(context);
  inside_ = true;
  x_ = x;
  y_ = y;
  if (files_) {
    answer_position(context, time);
  } else {
    ask_for_files(window, context, time);  // answered when the list comes
  }
  return true;
}

void FileDrop::leave(GdkDragContext* context) {
  if (context != context_) return;
  inside_ = false;  // the drag is kept: a drop may follow at once
  if (files_ && !files_->empty()) report("leave");
}

bool FileDrop::drop(GtkWidget* window, GdkDragContext* context, int x, int y, unsigned time) {
  if (!offers_uri_list(window, context)) {
    gtk_drag_finish(context, FALSE, FALSE, time);
    return true;
  }
  follow(context);
  x_ = x;
  y_ = y;
  if (files_) {
    finish_drop(context, time);
  } else {
    dropping_ = true;
    ask_for_files(window, context, time);
  }
  return true;
}

void FileDrop::received(GdkDragContext* context, std::string_view uri_list, unsigned time) {
  if (context != context_ || files_) return;
  files_ = regular_files(local_paths_from_uri_list(uri_list));
  if (dropping_) {
    finish_drop(context, time);
  } else if (inside_) {  // not when the drag left while the list was on its way
    answer_position(context, time);
  }
}

void FileDrop::follow(GdkDragContext* context) {
  if (context == context_) return;
  forget();
  context_ = GDK_DRAG_CONTEXT(g_object_ref(context));
}

void FileDrop::ask_for_files(GtkWidget* window, GdkDragContext* context, unsigned time) {
  if (asked_) return;
  asked_ = true;
  gtk_drag_get_data(window, context, gdk_atom_intern_static_string(kUriList), time);
}

void FileDrop::answer_position(GdkDragContext* context, unsigned time) {
  bool files = !files_->empty() && (gdk_drag_context_get_actions(context) & GDK_ACTION_COPY);
  if (files) report("over");
  gdk_drag_status(context, files ? GDK_ACTION_COPY : static_cast<GdkDragAction>(0), time);
}

void FileDrop::finish_drop(GdkDragContext* context, unsigned time) {
  // The files as they are at the drop: the page judges their size by it.
  files_ = regular_files(paths_of(*files_));
  bool taken = false;
  std::optional<std::string> key = files_->empty() ? std::nullopt : new_frame_key();
  if (key) {
    std::vector<std::string> urls;
    for (const std::string& address : handout_.hand_out(*key, files_of(*files_))) urls.push_back(page_origin_ + address);
    report("drop", urls);
    taken = true;
  }
  gtk_drag_finish(context, taken, FALSE, time);
  forget();
}

void FileDrop::report(const char* phase, const std::vector<std::string>& urls) {
  nlohmann::ordered_json files = nlohmann::ordered_json::array();
  for (std::size_t i = 0; i < files_->size(); ++i) {
    nlohmann::ordered_json file{{"name", (*files_)[i].name}, {"type", (*files_)[i].type}};
    if (i < urls.size()) {
      file["size"] = (*files_)[i].file.version.size;
      file["url"] = urls[i];
    }
    files.push_back(std::move(file));
  }
  emit_({{"phase", phase}, {"x", x_}, {"y", y_}, {"files", std::move(files)}});
}

void FileDrop::forget() {
  if (context_) g_object_unref(context_);
  context_ = nullptr;
  files_.reset();
  inside_ = false;
  asked_ = false;
  dropping_ = false;
}

}  // namespace velto
