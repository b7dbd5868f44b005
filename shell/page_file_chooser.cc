#include "shell/page_file_chooser.h"

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

namespace velto {
namespace {

// One open dialog: the page's request it answers and the view that asked.
struct Pick {
  WebKitFileChooserRequest* request;
  GtkWidget* view;
};

// GTK's file chooser gives its location entry the focus as it shows it
// (Ctrl+L, a typed path) but realizes it only with the next frame; a key
// event in between reaches the unrealized entry, which GTK drops with a
// critical. Realized first, the entry takes the key as typed.
gboolean realize_focus(GtkWidget* dialog, GdkEvent*, gpointer) {
  GtkWidget* focus = gtk_window_get_focus(GTK_WINDOW(dialog));
  if (focus && gtk_widget_get_visible(focus) && !gtk_widget_get_realized(focus)) gtk_widget_realize(focus);
  return GDK_EVENT_PROPAGATE;
}

void select_files(WebKitFileChooserRequest* request, GtkFileChooser* chooser) {
  GSList* names = gtk_file_chooser_get_filenames(chooser);
  if (!names) {  // only places without a local path
    webkit_file_chooser_request_cancel(request);
    return;
  }
  GPtrArray* files = g_ptr_array_new_with_free_func(g_free);
  for (GSList* name = names; name; name = name->next) g_ptr_array_add(files, name->data);
  g_slist_free(names);
  g_ptr_array_add(files, nullptr);
  webkit_file_chooser_request_select_files(request, reinterpret_cast<const gchar* const*>(files->pdata));
  g_ptr_array_unref(files);
}

void on_response(GtkDialog* dialog, gint response, gpointer data) {
  Pick* pick = static_cast<Pick*>(data);
  if (response == GTK_RESPONSE_ACCEPT) {
    select_files(pick->request, GTK_FILE_CHOOSER(dialog));
  } else {
    webkit_file_chooser_request_cancel(pick->request);
  }
  gtk_widget_destroy(GTK_WIDGET(dialog));
  // The keyboard goes back to the page that asked, also where a window
  // manager would give it elsewhere; a window the user hid meanwhile stays hidden.
  GtkWidget* window = gtk_widget_get_toplevel(pick->view);
  if (GTK_IS_WINDOW(window) && gtk_widget_get_visible(window)) {
    gtk_window_present(GTK_WINDOW(window));
    gtk_widget_grab_focus(pick->view);
  }
  g_object_unref(pick->request);
  g_object_unref(pick->view);
  delete pick;
}

gboolean on_run_file_chooser(WebKitWebView* view, WebKitFileChooserRequest* request, gpointer) {
  GtkWidget* toplevel = gtk_widget_get_toplevel(GTK_WIDGET(view));
  GtkWindow* parent = GTK_IS_WINDOW(toplevel) ? GTK_WINDOW(toplevel) : nullptr;
  gboolean several = webkit_file_chooser_request_get_select_multiple(request);
  GtkWidget* dialog = gtk_file_chooser_dialog_new(several ? "Select Files" : "Select File", parent,
                                                  GTK_FILE_CHOOSER_ACTION_OPEN, "_Cancel", GTK_RESPONSE_CANCEL,
                                                  "_Open", GTK_RESPONSE_ACCEPT, nullptr);
  GtkFileChooser* chooser = GTK_FILE_CHOOSER(dialog);
  gtk_file_chooser_set_select_multiple(chooser, several);
  if (GtkFileFilter* filter = webkit_file_chooser_request_get_mime_types_filter(request)) {
    gtk_file_chooser_set_filter(chooser, filter);
  }
  gtk_window_set_modal(GTK_WINDOW(dialog), TRUE);
  gtk_window_set_keep_above(GTK_WINDOW(dialog), TRUE);  // window "main" is above all others
  g_signal_connect(dialog, "key-press-event", G_CALLBACK(realize_focus), nullptr);
  g_signal_connect(dialog, "key-release-event", G_CALLBACK(realize_focus), nullptr);
  auto* pick = new Pick{WEBKIT_FILE_CHOOSER_REQUEST(g_object_ref(request)), GTK_WIDGET(g_object_ref(view))};
  g_signal_connect(dialog, "response", G_CALLBACK(on_response), pick);
  gtk_window_present(GTK_WINDOW(dialog));
  return TRUE;
}

}  // namespace

void answer_file_choosers(WebKitWebView* view) {
  g_signal_connect(view, "run-file-chooser", G_CALLBACK(on_run_file_chooser), nullptr);
}

}  // namespace velto
