#include "desktop/updates/installer_file.h"

#include "desktop/updates/zip_single.h"

namespace velto {
namespace {

bool starts_with(std::string_view bytes, std::string_view magic) { return bytes.substr(0, magic.size()) == magic; }

}  // namespace

InstallerKind installer_kind(std::string_view bytes) {
  using namespace std::string_view_literals;
  if (starts_with(bytes, "\x7f" "ELF"sv) || starts_with(bytes, "#!"sv)) return InstallerKind::kProgram;
  if (starts_with(bytes, "PK\x03\x04"sv)) return InstallerKind::kZip;
  return InstallerKind::kUnknown;
}

std::optional<std::string> installer_program(std::string download, size_t max_size) {
  switch (installer_kind(download)) {
    case InstallerKind::kProgram:
      return download;
    case InstallerKind::kZip: {
      std::optional<std::string> inner = read_single_zip_file(download, max_size);
      if (!inner || installer_kind(*inner) != InstallerKind::kProgram) return std::nullopt;
      return inner;
    }
    case InstallerKind::kUnknown:
      break;
  }
  return std::nullopt;
}

}  // namespace velto
