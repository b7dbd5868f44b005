/*
 * Locates an installed program in one of two ways. It can scan one folder for the greatest entry
 * whose name begins with a prefix and holds the program, or walk a colon-separated PATH list for
 * an executable copy. Both ways build candidate paths with join_path and test them with
 * is_existing_file; the list walk also asks access() for execute permission.
 */
#include "desktop/model_output/find_install.h"

#include <dirent.h>
#include <unistd.h>

#include "desktop/drawings/saved_file.h"
#include "desktop/settings/state_file.h"
#include "desktop/settings/utf8.h"

namespace velto {

std::optional<std::string> find_newest_install(const std::string& root, std::string_view prefix,
                                               const std::string& program) {
  DIR* folder = ::opendir(root.c_str());
  if (folder == nullptr) return std::nullopt;
  // The prefix and the names are compared as decoded UTF-32 text, not as raw bytes.
  const std::u32string wanted = decode_utf8_lossy(prefix);
  std::optional<std::u32string> best_text;
  std::string best_name;
  while (const dirent* entry = ::readdir(folder)) {
    const std::string name = entry->d_name;
    if (name == "." || name == "..") continue;
    std::u32string text = decode_utf8_lossy(name);
    // This gives 0 only when the name's first wanted.size() characters equal the prefix; a shorter
    // name compares unequal.
    if (text.compare(0, wanted.size(), wanted) != 0) continue;
    if (!is_existing_file(join_path(join_path(root, name), program))) continue;
    // The strict > keeps the entry seen first when two decoded names are equal.
    if (!best_text || text > *best_text) {
      best_text = std::move(text);
      best_name = name;
    }
  }
  ::closedir(folder);
  if (!best_text) return std::nullopt;
  // The raw byte name, not the decoded text, builds the returned path.
  return join_path(join_path(root, best_name), program);
}

std::optional<std::string> find_on_path(std::string_view path_list, const std::string& program) {
  while (!path_list.empty()) {
    const std::size_t colon = path_list.find(':');
    const std::string folder(path_list.substr(0, colon));
    // An empty entry, as in "a::b" or a trailing ":", yields an empty folder that the next line
    // skips.
    path_list = colon == std::string_view::npos ? std::string_view() : path_list.substr(colon + 1);
    if (folder.empty() || folder.front() != '/') continue;  // never the working folder
    const std::string candidate = join_path(folder, program);
    // A regular file without execute permission moves the search on to the next folder.
    if (is_existing_file(candidate) && ::access(candidate.c_str(), X_OK) == 0) return candidate;
  }
  return std::nullopt;
}

}  // namespace velto
