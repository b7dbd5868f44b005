#include "desktop/settings/output_folder.h"

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <system_error>

#include "core/clock.h"
#include "desktop/settings/state_file.h"
#include "desktop/settings/utf8.h"

namespace velto {
namespace {

bool create_folder_with_parents(const std::string& folder) {
  if (folder.empty()) return true;
  std::error_code error;
  std::filesystem::create_directories(folder, error);
  if (error) return false;
  return std::filesystem::is_directory(folder, error);
}

bool is_dropped_ascii(char32_t c) {
  switch (c) {
    case '<': case '>': case ':': case '"': case '/': case '\\': case '|': case '?': case '*':
      return true;
  }
  return c < 0x20 || c == 0x7F;
}

bool is_control(char32_t c) { return c < 0x20 || (c >= 0x7F && c <= 0x9F); }

std::string_view last_component(std::string_view name) {
  auto slash = name.rfind('/');
  return slash == std::string_view::npos ? name : name.substr(slash + 1);
}

std::string_view stem_of(std::string_view component) {
  auto dot = component.rfind('.');
  if (dot == std::string_view::npos || dot == 0) return component;
  return component.substr(0, dot);
}

std::string trim_ends(const std::string& text) {
  auto trimmed = [](char c) { return c == ' ' || c == '.' || c == '_'; };
  std::size_t begin = 0, end = text.size();
  while (begin < end && trimmed(text[begin])) ++begin;
  while (end > begin && trimmed(text[end - 1])) --end;
  return text.substr(begin, end - begin);
}

bool is_device_name(const std::string& text) {
  std::string head = text.substr(0, text.find('.'));
  for (char& c : head)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  if (head == "CON" || head == "PRN" || head == "AUX" || head == "NUL") return true;
  return head.size() == 4 && (head.rfind("COM", 0) == 0 || head.rfind("LPT", 0) == 0) && head[3] >= '0' &&
         head[3] <= '9';
}

}  // namespace

std::string probe_file_name() {
  static std::atomic<uint64_t> sequence{0};
  return ".velto-write-check-" + std::to_string(::getpid()) + "-" + std::to_string(now_millis()) + "-" +
         std::to_string(sequence++);
}

Status check_output_folder(const std::string& folder) {
  if (!create_folder_with_parents(folder))
    return new_error_record("FOLDER_UNAVAILABLE", "This folder is unavailable. Reconnect it or choose another folder.");
  const std::string probe = join_path(folder, probe_file_name());
  int fd = ::open(probe.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
  if (fd < 0)
    return new_error_record("FOLDER_NOT_WRITABLE", "Velto cannot write to this folder. Choose a writable folder.");
  ::close(fd);
  if (::unlink(probe.c_str()) != 0)
    return new_error_record("FOLDER_NOT_WRITABLE",
                            "Velto could not complete its folder permission check. Choose another folder.");
  return std::nullopt;
}

std::string safe_file_stem(std::string_view name) {
  std::u32string chars = decode_utf8_lossy(stem_of(last_component(name)));
  if (chars.size() > 80) chars.resize(80);
  std::string built;
  for (char32_t c : chars) {
    if (is_control(c)) continue;
    if (c < 0x80) {
      if (!is_dropped_ascii(c)) built.push_back(static_cast<char>(c));
    } else if (built.empty() || built.back() != '_') {
      built.push_back('_');
    }
  }
  std::string stem = trim_ends(built);
  if (stem.empty()) return "Drawing";
  if (is_device_name(stem)) return "Velto-" + stem;
  return stem;
}

}  // namespace velto
