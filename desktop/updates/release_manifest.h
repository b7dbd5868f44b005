// The update service's release manifest: the newest release's version and,
// per platform, where its installer lies and its signature.
#ifndef VELTO_DESKTOP_UPDATES_RELEASE_MANIFEST_H_
#define VELTO_DESKTOP_UPDATES_RELEASE_MANIFEST_H_

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "desktop/updates/version_order.h"

namespace velto {

struct PlatformEntry {
  std::string url;        // absolute
  std::string signature;  // Base64 of a minisign signature file
};

struct ReleaseManifest {
  SemanticVersion version;
  std::map<std::string, PlatformEntry> platforms;
  // The top-level url and signature of a manifest without "platforms".
  std::optional<PlatformEntry> any_platform;
};

// Nothing, with the reason in `why`, when the body is not strict JSON or
// does not fit: `version` a release version; `notes` and `pub_date` texts
// when present (`pub_date` an RFC 3339 time); `platforms` an object of
// {url, signature} entries, else top-level `url` and `signature`.
std::optional<ReleaseManifest> parse_release_manifest(std::string_view body, std::string& why);

// The keys this build looks under, in order: "<os>-<arch>-<kind>" when the
// build records an installer kind, then "<os>-<arch>".
std::vector<std::string> platform_keys(std::string_view os, std::string_view arch, std::string_view kind);

// The first entry present under `keys`; the top-level pair serves any key.
std::optional<PlatformEntry> find_platform_entry(const ReleaseManifest& manifest, const std::vector<std::string>& keys);

}  // namespace velto

#endif  // VELTO_DESKTOP_UPDATES_RELEASE_MANIFEST_H_
