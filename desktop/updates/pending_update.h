// The update that the last successful check found, kept for the install in
// memory only; the access code lives nowhere else.
#ifndef VELTO_DESKTOP_UPDATES_PENDING_UPDATE_H_
#define VELTO_DESKTOP_UPDATES_PENDING_UPDATE_H_

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/guarded.h"
#include "desktop/updates/update_url.h"
#include "desktop/updates/version_order.h"

namespace velto {

struct AvailableUpdate {
  std::string version;  // as answered to the page
  SemanticVersion parsed_version;
  std::string download_url;
  std::string signature;  // Base64 of the minisign signature file
  // The check's extra headers (Authorization), sent again with the download
  // when it comes from the endpoint's origin.
  std::vector<std::pair<std::string, std::string>> headers;
  ParsedUrl endpoint_origin;
  std::string public_key;  // Base64 of the minisign public key file
  bool require_signed_version = true;
};

// Registered empty by the setup step; written by check_updates, emptied by
// install_update.
struct Pending {
  Guarded<std::optional<AvailableUpdate>> slot;
};

}  // namespace velto

#endif  // VELTO_DESKTOP_UPDATES_PENDING_UPDATE_H_
