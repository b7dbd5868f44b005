#include "desktop/updates/install_update.h"

#include "core/app_handle.h"
#include "desktop/updates/installer_file.h"
#include "desktop/updates/installer_start.h"
#include "desktop/updates/minisign.h"
#include "desktop/updates/update_url.h"

namespace velto {
namespace {

constexpr const char* kBusy = "Restart Velto and try again.";
constexpr const char* kRequired = "Check for an update first.";
constexpr const char* kNotInstalled =
    "The update could not be verified or installed. Your existing app is retained. Check again later.";

std::optional<AvailableUpdate> take_pending(const AppHandle& app, Pending& pending, Status& failure) {
  auto slot = pending.slot.lock();
  if (slot.poisoned()) {
    failure = report_error(app, "UPDATE_BUSY", kBusy);
    return std::nullopt;
  }
  std::optional<AvailableUpdate> update = std::move(*slot);
  slot->reset();
  if (!update) failure = report_error(app, "UPDATE_REQUIRED", kRequired);
  return update;
}

// HTTPS only; the access code goes along only to the endpoint's origin
// (the client keeps it from any other origin a redirect leads to).
std::optional<std::string> download(const AvailableUpdate& update, const UpdateServices& services) {
  std::optional<ParsedUrl> url = parse_absolute_url(update.download_url);
  if (!url || url->scheme != "https" || !services.http) return std::nullopt;
  HttpRequest request{update.download_url, {}, services.max_download, services.download_limits};
  if (same_origin(*url, update.endpoint_origin)) request.headers = update.headers;
  request.headers.emplace_back("Accept", "application/octet-stream");
  request.headers.emplace_back("User-Agent", update_user_agent(services));
  HttpResponse response = services.http->get(request);
  if (!response.received || response.status < 200 || response.status > 299) return std::nullopt;
  return std::move(response.body);
}

// The version the signature was made for must be the one announced.
bool signed_version_matches(const AvailableUpdate& update, const MinisignSignature& signature) {
  std::optional<std::string> field = signed_version(signature.trusted_comment);
  if (!field) return !update.require_signed_version;
  std::optional<SemanticVersion> version = parse_release_version(*field);
  // Exact equality, build metadata included: the order ignores it, but a
  // signature made for another build is not this build's.
  return version && *version == update.parsed_version;
}

}  // namespace

bool verify_update(const AvailableUpdate& update, std::string_view download) {
  std::optional<MinisignKey> key = read_minisign_key(update.public_key);
  std::optional<MinisignSignature> signature = read_minisign_signature(update.signature);
  return key && signature && verify_minisign(*key, *signature, download) &&
         signed_version_matches(update, *signature);
}

Status install_update(const AppHandle& app, Pending& pending, const UpdateServices& services) {
  Status failure;
  std::optional<AvailableUpdate> update = take_pending(app, pending, failure);
  if (!update) return failure;
  std::optional<std::string> body = download(*update, services);
  if (!body || !verify_update(*update, *body)) return report_error(app, "UPDATE_INSTALL", kNotInstalled);
  std::optional<std::string> program = installer_program(std::move(*body), services.max_download);
  if (!program || !services.launcher || !start_installer(*program, services.temp_root, *services.launcher))
    return report_error(app, "UPDATE_INSTALL", kNotInstalled);
  if (services.end_program) services.end_program();
  return std::nullopt;
}

}  // namespace velto
