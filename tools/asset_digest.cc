#include "tools/asset_digest.h"

#include <algorithm>
#include <cctype>
#include <stdexcept>

#include <sodium.h>

namespace velto::tools {
namespace {

std::string lower(std::string_view text) {
  std::string out(text);
  std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return std::tolower(c); });
  return out;
}

// Value of attribute `name` in a start tag's attribute text; nothing when
// absent. Good enough for our own, hand-written pages.
bool find_attribute(const std::string& attributes, std::string_view name, std::string* value) {
  size_t pos = 0;
  while ((pos = attributes.find(name, pos)) != std::string::npos) {
    bool starts = pos == 0 || std::isspace(static_cast<unsigned char>(attributes[pos - 1]));
    size_t after = pos + name.size();
    bool ends = after == attributes.size() || attributes[after] == '=' ||
                std::isspace(static_cast<unsigned char>(attributes[after]));
    if (!starts || !ends) {
      pos = after;
      continue;
    }
    value->clear();
    while (after < attributes.size() && std::isspace(static_cast<unsigned char>(attributes[after]))) ++after;
    if (after < attributes.size() && attributes[after] == '=') {
      ++after;
      while (after < attributes.size() && std::isspace(static_cast<unsigned char>(attributes[after]))) ++after;
      char quote = after < attributes.size() ? attributes[after] : '\0';
      if (quote == '"' || quote == '\'') {
        size_t close = attributes.find(quote, after + 1);
        *value = attributes.substr(after + 1, close == std::string::npos ? std::string::npos : close - after - 1);
      } else {
        size_t end = after;
        while (end < attributes.size() && !std::isspace(static_cast<unsigned char>(attributes[end]))) ++end;
        *value = attributes.substr(after, end - after);
      }
    }
    return true;
  }
  return false;
}

bool runs_as_script(const std::string& attributes) {
  std::string type;
  if (!find_attribute(attributes, "type", &type)) return true;
  type = lower(type);
  return type.empty() || type == "module" || type == "text/javascript" || type == "application/javascript";
}

}  // namespace

std::string normalize_line_ends(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') continue;
    out += text[i];
  }
  return out;
}

std::string script_digest(std::string_view text) {
  if (sodium_init() < 0) throw std::runtime_error("libsodium could not start");
  std::string normalized = normalize_line_ends(text);
  unsigned char hash[crypto_hash_sha256_BYTES];
  crypto_hash_sha256(hash, reinterpret_cast<const unsigned char*>(normalized.data()), normalized.size());
  char base64[sodium_base64_ENCODED_LEN(crypto_hash_sha256_BYTES, sodium_base64_VARIANT_ORIGINAL)];
  sodium_bin2base64(base64, sizeof base64, hash, sizeof hash, sodium_base64_VARIANT_ORIGINAL);
  return "'sha256-" + std::string(base64) + "'";
}

std::vector<std::string> inline_scripts(std::string_view html) {
  std::vector<std::string> scripts;
  std::string lowered = lower(html);
  size_t pos = 0;
  while ((pos = lowered.find("<script", pos)) != std::string::npos) {
    size_t name_end = pos + 7;
    if (name_end < lowered.size() && !std::isspace(static_cast<unsigned char>(lowered[name_end])) &&
        lowered[name_end] != '>' && lowered[name_end] != '/') {
      pos = name_end;
      continue;
    }
    size_t tag_end = lowered.find('>', name_end);
    if (tag_end == std::string::npos) break;
    size_t close = lowered.find("</script", tag_end + 1);
    if (close == std::string::npos) break;
    std::string attributes = lowered.substr(name_end, tag_end - name_end);
    std::string src;
    if (!find_attribute(attributes, "src", &src) && runs_as_script(attributes)) {
      // The HTML parser turns CR LF into LF before the script sees its text.
      scripts.push_back(normalize_line_ends(html.substr(tag_end + 1, close - tag_end - 1)));
    }
    pos = close + 8;
  }
  return scripts;
}

}  // namespace velto::tools
