#include "shell/page_bridge.h"

#include <sys/random.h>

#include <cstdio>

#include "config/app_config.h"
#include "config/permissions.h"
#include "core/strict_json.h"

namespace velto {
namespace {

std::string dump(const nlohmann::ordered_json& value, bool ascii) {
  return value.dump(-1, ' ', ascii, nlohmann::ordered_json::error_handler_t::replace);
}

std::string text_member(const nlohmann::ordered_json& object, const char* key) {
  auto it = object.find(key);
  return it != object.end() && it->is_string() ? it->get<std::string>() : std::string();
}

// A name as a refusal shows it: the page may send one of any length.
std::string shown_name(const std::string& name) {
  if (name.size() <= kShownNameBytes) return name;
  std::size_t cut = kShownNameBytes;
  while (cut > 0 && (static_cast<unsigned char>(name[cut]) & 0xC0) == 0x80) --cut;  // not inside a character
  return name.substr(0, cut) + "\u2026";
}

}  // namespace

bool is_own_page(const Caller& caller) {
  return caller.window_label == config::kGrantWindow && caller.page_origin == config::kPageOrigin;
}

std::optional<std::string> new_frame_key() {
  unsigned char bytes[16];
  if (getrandom(bytes, sizeof bytes, 0) != static_cast<ssize_t>(sizeof bytes)) return std::nullopt;
  std::string key;
  for (unsigned char byte : bytes) {
    char hex[3];
    std::snprintf(hex, sizeof hex, "%02x", byte);
    key += hex;
  }
  return key;
}

std::string interface_script_with_key(std::string_view script, std::string_view key) {
  std::string text(script);
  auto at = text.find(kFrameKeyPlaceholder);
  if (at != std::string::npos) text.replace(at, kFrameKeyPlaceholder.size(), key);
  return text;
}

bool take_frame_key(std::string& message, std::string_view key) {
  if (key.empty() || message.size() < key.size()) return false;
  // Every byte is compared, so the time taken tells nothing of the key.
  unsigned char difference = 0;
  for (std::size_t i = 0; i < key.size(); ++i) difference |= static_cast<unsigned char>(message[i] ^ key[i]);
  if (difference != 0) return false;
  message.erase(0, key.size());
  return true;
}

bool valid_event_name(std::string_view name) {
  if (name.empty()) return false;
  for (char c : name) {
    bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
              c == '/' || c == ':' || c == '_';
    if (!ok) return false;
  }
  return true;
}

std::string resolve_text(const nlohmann::ordered_json& value) {
  nlohmann::ordered_json reply;
  reply["ok"] = true;
  reply["value"] = value;
  return dump(reply, false);
}

std::string reject_text(const nlohmann::ordered_json& error) {
  nlohmann::ordered_json reply;
  reply["ok"] = false;
  reply["error"] = error;
  return dump(reply, false);
}

std::string event_dispatch_script(std::string_view event, const nlohmann::ordered_json& payload) {
  nlohmann::ordered_json record;
  record["event"] = std::string(event);
  record["payload"] = payload;
  return "(function(i){if(i&&i.dispatch)i.dispatch(" + dump(record, true) +
         ");})(window.__VELTO_SHELL_INTERNALS__);";
}

PageBridge::PageBridge(Dispatcher& dispatcher, ShellPort& shell) : dispatcher_(dispatcher), shell_(shell) {}

void PageBridge::handle(std::string_view message, const Caller& caller, std::shared_ptr<Responder> responder) {
  if (!caller.top_frame) {
    responder->reject("The shell answers only the page's top frame.");
    return;
  }
  // Read as strictly as the state files: a repeated key, a byte-order mark
  // or a NUL byte leaves it unclear what the page meant.
  StrictJsonOptions rules;
  rules.max_depth = kMessageDepthLimit;
  std::optional<nlohmann::ordered_json> parsed = parse_strict_json(message, rules);
  if (!parsed || !parsed->is_object()) {
    responder->reject("The shell could not read this call.");
    return;
  }
  std::string kind = text_member(*parsed, "kind");
  if (kind == "command") {
    handle_command(std::move(*parsed), caller, std::move(responder));
  } else if (kind == "op") {
    handle_op(*parsed, caller, *responder);
  } else {
    responder->reject("The shell could not read this call.");
  }
}

void PageBridge::handle_command(nlohmann::ordered_json message, const Caller& caller,
                                std::shared_ptr<Responder> responder) {
  std::string name = text_member(message, "name");
  if (!is_own_page(caller)) {
    responder->reject("Command " + shown_name(name) + " is not served to this page.");
    return;
  }
  Invocation invocation;
  invocation.name = name;
  auto args = message.find("args");
  if (args == message.end()) {
    invocation.args = std::make_shared<const nlohmann::ordered_json>(nlohmann::ordered_json::object());
  } else if (args->is_object()) {
    invocation.args = std::make_shared<const nlohmann::ordered_json>(std::move(*args));
  }  // anything else stays null: the arguments are not a JSON object
  invocation.responder = responder;
  invocation.window_label = caller.window_label;
  if (!dispatcher_.dispatch(std::move(invocation))) responder->reject("Command " + shown_name(name) + " not found");
}

void PageBridge::handle_op(const nlohmann::ordered_json& message, const Caller& caller, Responder& responder) {
  std::string op = text_member(message, "op");
  if (!config::admits(op, caller.window_label, caller.page_origin)) {
    responder.reject(shown_name(op) + " not allowed. The permission set of window \"" + caller.window_label +
                     "\" does not admit it.");
    return;
  }
  static const nlohmann::ordered_json kEmpty = nlohmann::ordered_json::object();
  auto found = message.find("args");
  const nlohmann::ordered_json& args = found != message.end() && found->is_object() ? *found : kEmpty;
  std::string event = text_member(args, "event");
  if (op == "event|listen" || op == "event|emit" || op == "event|emit_to") {
    if (!valid_event_name(event)) {
      responder.reject("Event names may hold only letters, digits, '-', '/', ':' and '_'.");
      return;
    }
  }
  if (op == "event|listen") {
    responder.resolve(next_listener_++);
  } else if (op == "event|unlisten") {
    responder.resolve(nullptr);
  } else if (op == "event|emit" || op == "event|emit_to") {
    bool to_main = op == "event|emit" || text_member(args, "target") == config::kGrantWindow;
    auto payload = args.find("payload");
    if (to_main) {
      shell_.emit(event, payload == args.end() ? nlohmann::ordered_json() : *payload);
    }
    responder.resolve(nullptr);
  } else {
    responder.reject(shown_name(op) + " is not available in this shell.");
  }
}

}  // namespace velto
