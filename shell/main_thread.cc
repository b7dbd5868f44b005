#include "shell/main_thread.h"

#include <glib.h>

namespace velto {
namespace {

gboolean run_step(gpointer data) {
  try {
    (*static_cast<std::function<void()>*>(data))();
  } catch (...) {
    // Nothing escapes into the loop.
  }
  return G_SOURCE_REMOVE;
}

void free_step(gpointer data) { delete static_cast<std::function<void()>*>(data); }

}  // namespace

void invoke_on_main(std::function<void()> step) {
  // The loop's own thread owns the default context; anyone else queues, so
  // a step never runs on a worker that merely found the context free.
  if (g_main_context_is_owner(nullptr)) {
    std::function<void()> now = std::move(step);
    run_step(&now);
    return;
  }
  g_idle_add_full(G_PRIORITY_DEFAULT, run_step, new std::function<void()>(std::move(step)), free_step);
}

}  // namespace velto
