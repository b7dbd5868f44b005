#include "desktop/updates/check_updates.h"

#include "config/unicode_space.h"
#include "core/app_handle.h"
#include "desktop/updates/release_manifest.h"
#include "desktop/updates/update_url.h"

namespace velto {
namespace {

constexpr const char* kAccessMissing = "Enter your access code in Drawing before checking for updates.";
constexpr const char* kAccessRefused = "Check your access code in Drawing and try again.";
constexpr const char* kAddressInvalid = "The update address is invalid. Contact Velto support.";
constexpr const char* kNotSetUp = "Updates are not configured correctly. Your installed app is unchanged.";
constexpr const char* kCheckFailed = "Updates could not be checked. Check your connection and try again later.";
constexpr const char* kBusy = "Restart Velto before checking again.";

// One check as it goes over the wire.
struct CheckPlan {
  std::string url;
  std::vector<std::pair<std::string, std::string>> extra_headers;
  ParsedUrl endpoint;
  std::string public_key;
  bool require_signed_version = true;
};

struct CheckOutcome {
  bool ok = false;
  long status = 0;  // of a failed answer, else 0
  std::optional<AvailableUpdate> update;
};

std::optional<CheckPlan> plan_check(const UpdaterConfig& config, const ParsedUrl& endpoint,
                                    const UpdateServices& services, const std::string& code) {
  config::UpdaterSettings settings = services.settings;
  settings.pubkey = config.public_key;
  settings.endpoints = {config.endpoint};
  EndpointValues values{version_text(services.current_version), kUpdateTarget, update_arch(),
                        services.installer_kind.empty() ? "unknown" : services.installer_kind};
  CheckPlan plan{fill_endpoint(settings.endpoints.front(), values), {{"Authorization", "Bearer " + code}}, endpoint,
                 settings.pubkey, settings.require_signed_version};
  std::optional<ParsedUrl> url = parse_absolute_url(plan.url);
  if (!url || url->scheme != "https" || !services.http) return std::nullopt;
  return plan;
}

HttpRequest check_request(const CheckPlan& plan, const UpdateServices& services) {
  HttpRequest request{plan.url, {{"Accept", "application/json"}}, services.max_manifest, services.check_limits};
  request.headers.insert(request.headers.end(), plan.extra_headers.begin(), plan.extra_headers.end());
  request.headers.emplace_back("User-Agent", update_user_agent(services));
  return request;
}

// The manifest's verdict: nothing newer, a newer release for this platform,
// or a failure (also a newer release without an entry for this platform).
CheckOutcome read_release(const CheckPlan& plan, const UpdateServices& services, std::string_view body) {
  std::string why;
  std::optional<ReleaseManifest> manifest = parse_release_manifest(body, why);
  if (!manifest) return {};
  if (compare_versions(manifest->version, services.current_version) <= 0) return {true, 0, std::nullopt};
  std::optional<PlatformEntry> entry =
      find_platform_entry(*manifest, platform_keys(kUpdateTarget, update_arch(), services.installer_kind));
  if (!entry) return {};
  AvailableUpdate update{version_text(manifest->version), manifest->version, entry->url, entry->signature,
                         plan.extra_headers, plan.endpoint, plan.public_key, plan.require_signed_version};
  return {true, 0, std::move(update)};
}

// One endpoint, one attempt.
CheckOutcome run_check(const CheckPlan& plan, const UpdateServices& services) {
  HttpResponse response = services.http->get(check_request(plan, services));
  if (!response.received) return {};
  if (response.status == 204) return {true, 0, std::nullopt};
  if (response.status < 200 || response.status > 299) return {false, response.status, std::nullopt};
  return read_release(plan, services, response.body);
}

Result<nlohmann::ordered_json> keep_result(const AppHandle& app, Pending& pending, CheckOutcome outcome) {
  nlohmann::ordered_json answer = {{"status", outcome.update ? "available" : "upToDate"}};
  if (outcome.update) answer["version"] = outcome.update->version;
  auto slot = pending.slot.lock();
  if (slot.poisoned()) return report_error(app, "UPDATE_BUSY", kBusy);
  *slot = std::move(outcome.update);
  return answer;
}

}  // namespace

const char* update_arch() {
#if defined(__x86_64__)
  return "x86_64";
#elif defined(__aarch64__)
  return "aarch64";
#elif defined(__i386__)
  return "i686";
#else
  return "unknown";
#endif
}

std::optional<std::string> valid_access_code(const std::optional<std::string>& code) {
  std::string_view trimmed = code ? trim_unicode_space(*code) : std::string_view();
  if (trimmed.size() != 64) return std::nullopt;
  for (char c : trimmed) {
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return std::nullopt;
  }
  return std::string(trimmed);
}

Result<nlohmann::ordered_json> check_updates(const AppHandle& app, Pending& pending, const UpdateServices& services,
                                             const std::optional<std::string>& code) {
  std::optional<UpdaterConfig> config = services.updater_config();
  if (!config) return nlohmann::ordered_json{{"status", "notConfigured"}};
  std::optional<std::string> access = valid_access_code(code);
  if (!access) return report_error(app, "UPDATE_ACCESS", kAccessMissing);
  std::optional<ParsedUrl> endpoint = parse_absolute_url(config->endpoint);
  if (!endpoint) return report_error(app, "UPDATE_CONFIG", kAddressInvalid);
  std::optional<CheckPlan> plan = plan_check(*config, *endpoint, services, *access);
  if (!plan) return report_error(app, "UPDATE_CONFIG", kNotSetUp);
  CheckOutcome outcome = run_check(*plan, services);
  // Only the service's own refusal of the code is the code's fault; a "401"
  // inside some other failure text is not.
  if (!outcome.ok && outcome.status == 401) return report_error(app, "UPDATE_ACCESS", kAccessRefused);
  if (!outcome.ok) return report_error(app, "UPDATE_CHECK", kCheckFailed);
  return keep_result(app, pending, std::move(outcome));
}

}  // namespace velto
