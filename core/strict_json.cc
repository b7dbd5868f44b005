#include "core/strict_json.h"

#include <list>
#include <set>
#include <vector>

namespace velto {
namespace {

using Json = nlohmann::ordered_json;

class StrictBuilder : public nlohmann::json_sax<Json> {
 public:
  explicit StrictBuilder(const StrictJsonOptions& options) : options_(options) {}

  Json& result() { return root_; }

  bool null() override { return put(nullptr); }
  bool boolean(bool value) override { return put(value); }
  bool number_integer(number_integer_t value) override { return put(value); }
  bool number_unsigned(number_unsigned_t value) override { return put(value); }
  bool number_float(number_float_t value, const string_t&) override { return put(value); }
  bool string(string_t& value) override { return put(value); }
  bool binary(binary_t&) override { return false; }

  bool start_object(std::size_t) override { return open(Json::object()); }
  bool start_array(std::size_t) override { return open(Json::array()); }
  bool end_object() override { return close(); }
  bool end_array() override { return close(); }

  bool key(string_t& name) override {
    Frame& frame = frames_.back();
    if (frame.keys.insert(name).second) {
      target_ = &(*frame.value)[name];
      return true;
    }
    if (!options_.allow_repeat || !options_.allow_repeat(frames_.size(), name)) return false;
    target_ = &discarded_.emplace_back();  // parsed, then dropped
    return true;
  }

  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override {
    return false;
  }

 private:
  struct Frame {
    Json* value;
    std::set<std::string> keys;
  };

  Json* slot() {
    if (frames_.empty()) return &root_;
    Json& parent = *frames_.back().value;
    if (parent.is_array()) {
      parent.push_back(nullptr);
      return &parent.back();
    }
    return target_;
  }

  template <typename T>
  bool put(T&& value) {
    *slot() = std::forward<T>(value);
    return true;
  }

  bool open(Json empty) {
    if (frames_.size() >= options_.max_depth) return false;
    Json* place = slot();
    *place = std::move(empty);
    frames_.push_back(Frame{place, {}});
    return true;
  }

  bool close() {
    frames_.pop_back();
    return true;
  }

  const StrictJsonOptions& options_;
  Json root_;
  std::vector<Frame> frames_;
  Json* target_ = nullptr;
  std::list<Json> discarded_;  // stable addresses while a repeat is parsed
};

bool has_forbidden_bytes(std::string_view text) {
  if (text.substr(0, 3) == "\xEF\xBB\xBF") return true;
  return text.find('\0') != std::string_view::npos;
}

}  // namespace

std::optional<nlohmann::ordered_json> parse_strict_json(std::string_view text,
                                                        const StrictJsonOptions& options) {
  if (has_forbidden_bytes(text)) return std::nullopt;
  StrictBuilder builder(options);
  bool ok = false;
  try {
    ok = Json::sax_parse(text.begin(), text.end(), &builder, nlohmann::detail::input_format_t::json, true);
  } catch (const Json::exception&) {
    return std::nullopt;
  }
  if (!ok) return std::nullopt;
  return std::move(builder.result());
}

}  // namespace velto
