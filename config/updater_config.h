// The update configuration compiled into the program and its validity rule:
// updates are configured only with an HTTPS endpoint and a public key.
#ifndef VELTO_CONFIG_UPDATER_CONFIG_H_
#define VELTO_CONFIG_UPDATER_CONFIG_H_

#include <optional>
#include <string>
#include <string_view>

namespace velto {

struct UpdaterConfig {
  std::string endpoint;
  std::string public_key;  // minisign, standard Base64, as given (untrimmed)
};

// The pair when `text` is a JSON object whose `endpoint` is a text that
// begins with "https://" (nothing else of it is checked here) and whose
// `publicKey` is a text that is not blank; nothing otherwise.
std::optional<UpdaterConfig> parse_updater_config(std::string_view text);

// The configuration of this build; read again by every caller.
std::optional<UpdaterConfig> updater_config();

}  // namespace velto

#endif  // VELTO_CONFIG_UPDATER_CONFIG_H_
