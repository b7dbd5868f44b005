// Moving work onto the main thread, where every GTK and WebKit call and
// every reply or event to the page happens.
#ifndef VELTO_SHELL_MAIN_THREAD_H_
#define VELTO_SHELL_MAIN_THREAD_H_

#include <functional>

namespace velto {

// Runs `step` on the main thread: at once when called from inside the
// running loop, else as soon as the loop gets to it. A step that throws is
// dropped.
void invoke_on_main(std::function<void()> step);

}  // namespace velto

#endif  // VELTO_SHELL_MAIN_THREAD_H_
