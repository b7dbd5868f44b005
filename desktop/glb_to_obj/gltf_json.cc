/*
 * Parses glTF JSON text through a SAX builder that rejects repeated keys, binary values and
 * nesting past kMaxDepth. It also offers small readers that turn a missing or wrongly typed value
 * into null, nullopt or a fallback. parse_gltf_json screens the raw text, runs nlohmann's
 * sax_parse with StrictGltfBuilder, and returns the builder's root only when the whole text
 * parsed. The readers chain: gltf_index finds a member with gltf_member, checks it as a count with
 * gltf_count, then checks it against a list with gltf_entry.
 */
#include "desktop/glb_to_obj/gltf_json.h"

#include <vector>

namespace velto {
namespace {

// With 256 containers open, the next object or array makes open() return false, and that ends the
// parse.
constexpr std::size_t kMaxDepth = 256;

// Builds the document without the library's lenient defaults: a repeated
// key fails instead of replacing the first value.
class StrictGltfBuilder : public nlohmann::json_sax<GltfJson> {
 public:
  GltfJson& result() { return root_; }

  // Each scalar event stores its value in the place slot() picks: the root, a new array element,
  // or the member that key() just made.
  bool null() override { return put(nullptr); }
  bool boolean(bool value) override { return put(value); }
  bool number_integer(number_integer_t value) override { return put(value); }
  bool number_unsigned(number_unsigned_t value) override { return put(value); }
  bool number_float(number_float_t value, const string_t&) override { return put(value); }
  bool string(string_t& value) override { return put(std::move(value)); }
  // Returning false from any event makes sax_parse stop and report failure.
  bool binary(binary_t&) override { return false; }
  bool start_object(std::size_t) override { return open(GltfJson::object()); }
  bool start_array(std::size_t) override { return open(GltfJson::array()); }
  bool end_object() override { return close(); }
  bool end_array() override { return close(); }

  // The member is inserted as null before its value arrives, and target_ is aimed at it. emplace
  // leaves an existing key untouched and reports inserted as false, so {"a":1,"a":2} fails at the
  // second "a".
  bool key(string_t& name) override {
    GltfJson& object = *frames_.back();
    auto [place, inserted] = object.get_ref<GltfJson::object_t&>().emplace(std::move(name), nullptr);
    target_ = &place->second;
    return inserted;
  }

  // Malformed text ends the parse with false, which parse_gltf_json turns into nullopt.
  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override {
    return false;
  }

 private:
  // Open containers never move: a parent gains no entry while a child is open.
  GltfJson* slot() {
    // With nothing open, the value is the document itself.
    if (frames_.empty()) return &root_;
    GltfJson& parent = *frames_.back();
    // Array elements are appended here; object members were already made by key() before their
    // value.
    if (parent.is_array()) {
      auto& list = parent.get_ref<GltfJson::array_t&>();
      list.emplace_back();
      return &list.back();
    }
    return target_;
  }

  template <typename T>
  bool put(T&& value) {
    *slot() = std::forward<T>(value);
    return true;
  }

  // The slot is filled with the empty container first, and then its address is pushed, so later
  // children land inside it.
  bool open(GltfJson empty) {
    if (frames_.size() >= kMaxDepth) return false;
    GltfJson* place = slot();
    *place = std::move(empty);
    frames_.push_back(place);
    return true;
  }

  // The parser pairs each end event with an earlier start, so there is always a frame to pop here.
  bool close() {
    frames_.pop_back();
    return true;
  }

  GltfJson root_;
  // Addresses of the containers now open, innermost last.
  std::vector<GltfJson*> frames_;
  // The member made by the latest key(); slot() reads it when the innermost container is an
  // object.
  GltfJson* target_ = nullptr;
};

}  // namespace

std::optional<GltfJson> parse_gltf_json(std::string_view text) {
  // The library skips a byte-order mark and stops reading at a NUL.
  if (text.substr(0, 3) == "\xEF\xBB\xBF" || text.find('\0') != std::string_view::npos) return std::nullopt;
  StrictGltfBuilder builder;
  try {
    // The final true makes trailing non-whitespace text a failure; a false from any builder event
    // also gives nullopt.
    if (!GltfJson::sax_parse(text.begin(), text.end(), &builder, nlohmann::detail::input_format_t::json, true))
      return std::nullopt;
  } catch (const GltfJson::exception&) {
    // Any library exception during the parse also gives nullopt rather than escaping.
    return std::nullopt;
  }
  return std::move(builder.result());
}

const GltfJson* gltf_member(const GltfJson* value, const char* key) {
  if (value == nullptr || !value->is_object()) return nullptr;
  auto found = value->find(key);
  return found == value->end() ? nullptr : &*found;
}

std::optional<uint64_t> gltf_count(const GltfJson* value) {
  // is_number_unsigned holds only for integers read without sign, fraction or exponent, so 3
  // passes while -1, 3.0 and 3e0 are absent.
  if (value == nullptr || !value->is_number_unsigned()) return std::nullopt;
  return value->get<uint64_t>();
}

const GltfJson* gltf_entry(const GltfJson* list, uint64_t index) {
  if (list == nullptr || !list->is_array() || index >= list->size()) return nullptr;
  // The bound check above makes the size_t cast lossless.
  return &(*list)[static_cast<std::size_t>(index)];
}

// Example: {"mesh": 2} against a three-entry list gives 2; against a two-entry list, or with
// "mesh": 2.0, it gives nullopt.
std::optional<uint64_t> gltf_index(const GltfJson* object, const char* key, const GltfJson* list) {
  auto index = gltf_count(gltf_member(object, key));
  if (!index || gltf_entry(list, *index) == nullptr) return std::nullopt;
  return index;
}

double gltf_number(const GltfJson* value, double fallback) {
  if (value == nullptr || !value->is_number()) return fallback;
  return value->get<double>();
}

}  // namespace velto
