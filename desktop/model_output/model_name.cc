/*
 * Turns a file name sent back by the page into a stem that stays inside one folder.
 * model_file_stem rejects separators, NUL, a drive prefix and a missing .glb ending before it
 * drops the last four characters.
 */
#include "desktop/model_output/model_name.h"

namespace velto {
namespace {

bool ends_with_glb(std::string_view name) {
  if (name.size() < 4) return false;
  std::string_view tail = name.substr(name.size() - 4);
  // Only ASCII letters are lowered, so the result does not depend on the locale.
  auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
  return tail[0] == '.' && lower(tail[1]) == 'g' && lower(tail[2]) == 'l' && lower(tail[3]) == 'b';
}

bool has_drive_prefix(std::string_view name) {
  return name.size() >= 2 && name[1] == ':' && ((name[0] >= 'A' && name[0] <= 'Z') || (name[0] >= 'a' && name[0] <= 'z'));
}

}  // namespace

std::optional<std::string> model_file_stem(std::string_view filename) {
  // The three-character view keeps NUL as a searched character; a plain literal would end before
  // it.
  if (filename.find_first_of(std::string_view("/\\\0", 3)) != std::string_view::npos) return std::nullopt;
  if (has_drive_prefix(filename) || !ends_with_glb(filename)) return std::nullopt;
  std::string stem(filename.substr(0, filename.size() - 4));
  // Example: "..glb" gives the stem "." and ".glb" gives an empty stem; both are refused.
  if (stem.empty() || stem == "." || stem == "..") return std::nullopt;
  return stem;
}

}  // namespace velto
