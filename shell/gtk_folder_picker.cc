#include "shell/gtk_folder_picker.h"

#include <gtk/gtk.h>

#include <future>
#include <memory>
#include <stdexcept>

namespace velto {
namespace {

struct PickRequest {
  std::string title;
  std::optional<std::string> start;
  std::promise<FolderChoice> answer;
};

FolderChoice read_choice(GtkFileChooser* chooser) {
  FolderChoice choice;
  if (gchar* path = gtk_file_chooser_get_filename(chooser)) {
    choice = {FolderChoice::Kind::kPath, path};
    g_free(path);
  } else if (gchar* uri = gtk_file_chooser_get_uri(chooser)) {
    choice = {FolderChoice::Kind::kUri, uri};
    g_free(uri);
  }
  return choice;
}

void on_response(GtkDialog* dialog, gint response, gpointer data) {
  std::unique_ptr<PickRequest> request(static_cast<PickRequest*>(data));
  FolderChoice choice;
  if (response == GTK_RESPONSE_ACCEPT) choice = read_choice(GTK_FILE_CHOOSER(dialog));
  gtk_widget_destroy(GTK_WIDGET(dialog));
  request->answer.set_value(std::move(choice));
}

gboolean open_dialog(gpointer data) {
  auto* request = static_cast<PickRequest*>(data);
  GtkWidget* dialog = gtk_file_chooser_dialog_new(request->title.c_str(), nullptr,
                                                  GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER, "_Cancel",
                                                  GTK_RESPONSE_CANCEL, "_Select", GTK_RESPONSE_ACCEPT, nullptr);
  if (!dialog) {
    request->answer.set_exception(std::make_exception_ptr(std::runtime_error("no folder dialog")));
    delete request;
    return G_SOURCE_REMOVE;
  }
  gtk_window_set_keep_above(GTK_WINDOW(dialog), TRUE);
  if (request->start) gtk_file_chooser_set_current_folder(GTK_FILE_CHOOSER(dialog), request->start->c_str());
  g_signal_connect(dialog, "response", G_CALLBACK(on_response), request);
  gtk_widget_show(dialog);
  gtk_window_present(GTK_WINDOW(dialog));
  return G_SOURCE_REMOVE;
}

}  // namespace

FolderChoice GtkFolderPicker::pick_folder(const std::string& title, const std::optional<std::string>& start) {
  auto request = std::make_unique<PickRequest>();
  request->title = title;
  request->start = start;
  std::future<FolderChoice> answer = request->answer.get_future();
  g_main_context_invoke(nullptr, open_dialog, request.release());
  return answer.get();  // throws when the dialog could not be made
}

}  // namespace velto
