#include "core/run.h"
#include "shell/desktop_shell.h"

int main() {
  velto::run();
  // run returns only after a start-up failure report; the web view's threads
  // may be up already, so no static destructors run.
  velto::end_process(0);
}
