#include "desktop/updates/version_order.h"

#include <algorithm>

namespace velto {
namespace {

bool is_numeric(std::string_view part) {
  return !part.empty() && std::all_of(part.begin(), part.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// Any length: without leading zeros the shorter number is the smaller.
int compare_numeric(std::string_view a, std::string_view b) {
  a.remove_prefix(std::min(a.find_first_not_of('0'), a.size()));
  b.remove_prefix(std::min(b.find_first_not_of('0'), b.size()));
  if (a.size() != b.size()) return a.size() < b.size() ? -1 : 1;
  int order = a.compare(b);
  return order < 0 ? -1 : (order > 0 ? 1 : 0);
}

// Numeric identifiers by value (build metadata may carry leading zeros),
// numeric before alphanumeric, alphanumeric in ASCII order.
int compare_identifier(std::string_view a, std::string_view b) {
  bool a_number = is_numeric(a), b_number = is_numeric(b);
  if (a_number != b_number) return a_number ? -1 : 1;
  if (a_number) return compare_numeric(a, b);
  int order = a.compare(b);
  return order < 0 ? -1 : (order > 0 ? 1 : 0);
}

std::string_view next_identifier(std::string_view& rest) {
  size_t dot = rest.find('.');
  std::string_view part = rest.substr(0, dot);
  rest = dot == std::string_view::npos ? std::string_view() : rest.substr(dot + 1);
  return part;
}

// Identifier by identifier; when all before are equal, the longer list is
// the greater (also an empty list against any other).
int compare_identifiers(std::string_view a, std::string_view b) {
  while (!a.empty() && !b.empty()) {
    if (int order = compare_identifier(next_identifier(a), next_identifier(b))) return order;
  }
  return a.empty() == b.empty() ? 0 : (a.empty() ? -1 : 1);
}

// A version without a pre-release part is greater than one with it.
int compare_pre_release(std::string_view a, std::string_view b) {
  if (a.empty() || b.empty()) return a.empty() == b.empty() ? 0 : (a.empty() ? 1 : -1);
  return compare_identifiers(a, b);
}

int compare_number(uint64_t a, uint64_t b) { return a < b ? -1 : (a > b ? 1 : 0); }

}  // namespace

std::optional<SemanticVersion> parse_release_version(std::string_view text) {
  size_t start = text.find_first_not_of('v');
  if (start == std::string_view::npos) return std::nullopt;
  return config::parse_semantic_version(text.substr(start));
}

int compare_versions(const SemanticVersion& a, const SemanticVersion& b) {
  if (int order = compare_number(a.major, b.major)) return order;
  if (int order = compare_number(a.minor, b.minor)) return order;
  if (int order = compare_number(a.patch, b.patch)) return order;
  if (int order = compare_pre_release(a.pre_release, b.pre_release)) return order;
  return compare_identifiers(a.build, b.build);
}

std::string version_text(const SemanticVersion& version) {
  std::string text = std::to_string(version.major) + "." + std::to_string(version.minor) + "." +
                     std::to_string(version.patch);
  if (!version.pre_release.empty()) text += "-" + version.pre_release;
  if (!version.build.empty()) text += "+" + version.build;
  return text;
}

}  // namespace velto
