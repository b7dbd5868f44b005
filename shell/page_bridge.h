// The page end of the transport: reads one message of the injected script,
// serves program commands through the dispatcher and the admitted built-in
// operations itself, and writes the replies and event calls.
//
// Page → native: {"kind":"command","name":…,"args":{…}} or
//                {"kind":"op","op":"<area>|<operation>","args":{…}}
// Native → page: {"ok":true,"value":…} or {"ok":false,"error":…}
#ifndef VELTO_SHELL_PAGE_BRIDGE_H_
#define VELTO_SHELL_PAGE_BRIDGE_H_

#include <atomic>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "core/command_call.h"
#include "core/dispatcher.h"
#include "core/shell_port.h"

namespace velto {

// Who sent a message: the window's label, the origin of its page, and
// whether it came from the page's top frame (it carried the frame key).
struct Caller {
  std::string window_label;
  std::string page_origin;
  bool top_frame = false;
};

// Real calls nest a few levels; a message nested deeper is refused while
// it is read, so nothing copies or writes out a value deep enough to
// overflow the stack.
inline constexpr std::size_t kMessageDepthLimit = 256;
// A name echoed in a refusal is cut to this many bytes.
inline constexpr std::size_t kShownNameBytes = 64;

class PageBridge {
 public:
  PageBridge(Dispatcher& dispatcher, ShellPort& shell);

  // Main thread. Exactly one answer reaches `responder`, now or later.
  void handle(std::string_view message, const Caller& caller, std::shared_ptr<Responder> responder);

 private:
  void handle_command(nlohmann::ordered_json message, const Caller& caller, std::shared_ptr<Responder> responder);
  void handle_op(const nlohmann::ordered_json& message, const Caller& caller, Responder& responder);

  Dispatcher& dispatcher_;
  ShellPort& shell_;
  std::atomic<long long> next_listener_ = 1;
};

// Commands are served only to our own page in window "main".
bool is_own_page(const Caller& caller);

// Every frame of a page can post to the message handler, but only the top
// frame runs the injected interface, which puts a key made for this run in
// front of each message. The interface script carries the key in place of
// kFrameKeyPlaceholder.
inline constexpr std::string_view kFrameKeyPlaceholder = "@VELTO_FRAME_KEY@";
std::optional<std::string> new_frame_key();  // nothing without random bytes
std::string interface_script_with_key(std::string_view script, std::string_view key);
// Takes the key off the front of `message`; false (message unchanged) when
// it does not start with the key.
bool take_frame_key(std::string& message, std::string_view key);

// Event names: letters, digits, '-', '/', ':' and '_'.
bool valid_event_name(std::string_view name);

// The reply texts the injected script reads.
std::string resolve_text(const nlohmann::ordered_json& value);
std::string reject_text(const nlohmann::ordered_json& error);

// The script that hands one event to the page's listeners.
std::string event_dispatch_script(std::string_view event, const nlohmann::ordered_json& payload);

}  // namespace velto

#endif  // VELTO_SHELL_PAGE_BRIDGE_H_
