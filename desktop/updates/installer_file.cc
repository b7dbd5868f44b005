#include "desktop/updates/installer_file.h"

#include "desktop/updates/zip_single.h"

namespace velto {

InstallerKind installer_kind(std::string_view bytes) {
  using namespace std::string_view_literals;
  if (bytes.starts_with("\x7f" "ELF"sv) || bytes.starts_with("#!"sv)) return InstallerKind::kProgram;
  if (bytes.starts_with("PK\x03\x04"sv)) return InstallerKind::kZip;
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
