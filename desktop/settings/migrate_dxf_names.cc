#include "desktop/settings/migrate_dxf_names.h"

#include <dirent.h>
#include <sys/stat.h>

#include <memory>
#include <vector>

#include "desktop/settings/no_replace_rename.h"
#include "desktop/settings/output_folder.h"
#include "desktop/settings/state_file.h"
#include "desktop/settings/utf8.h"

namespace velto {
namespace {

bool has_dxf_extension(const std::string& name) {
  auto dot = name.rfind('.');
  if (dot == std::string::npos || dot == 0 || name.size() - dot != 4) return false;
  std::string ext = name.substr(dot + 1);
  for (char& c : ext)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return ext == "dxf";
}

bool needs_new_name(const std::string& name) {
  return has_non_ascii(name) && is_valid_utf8(name) && has_dxf_extension(name);
}

bool entry_exists(const std::string& path) {
  struct stat info;
  return ::lstat(path.c_str(), &info) == 0;
}

void rename_to_first_free(const std::string& folder, const std::string& name) {
  const std::string stem = safe_file_stem(name);
  for (int n = 0; n < 100; ++n) {
    std::string candidate = stem + (n == 0 ? "" : "-" + std::to_string(n)) + ".dxf";
    std::string target = join_path(folder, candidate);
    if (entry_exists(target)) continue;
    rename_no_replace(join_path(folder, name), target);  // a failure keeps the old name
    return;
  }
}

std::vector<std::string> list_names(const std::string& folder) {
  std::vector<std::string> names;
  std::unique_ptr<DIR, int (*)(DIR*)> dir(::opendir(folder.c_str()), &::closedir);
  if (!dir) return names;
  while (const dirent* entry = ::readdir(dir.get())) {
    std::string name = entry->d_name;
    if (name != "." && name != "..") names.push_back(std::move(name));
  }
  return names;
}

}  // namespace

void migrate_dxf_names(const std::string& folder) {
  for (const std::string& name : list_names(folder))
    if (needs_new_name(name)) rename_to_first_free(folder, name);
}

}  // namespace velto
