// The page's file inputs (the image chooser): answered with a GTK file
// chooser dialog of the shell's own instead of WebKit's, so that the shell
// shows it over window "main", keeps GTK's location entry from dropping
// keys, and gives the keyboard back to the page when the dialog closes.
#ifndef VELTO_SHELL_PAGE_FILE_CHOOSER_H_
#define VELTO_SHELL_PAGE_FILE_CHOOSER_H_

typedef struct _WebKitWebView WebKitWebView;

namespace velto {

// Answers every file chooser request of the page in `view`.
void answer_file_choosers(WebKitWebView* view);

}  // namespace velto

#endif  // VELTO_SHELL_PAGE_FILE_CHOOSER_H_
