// The page's content security policy: nine fixed directives, completed
// with the expected script digests when a page is served.
#ifndef VELTO_CONFIG_CONTENT_POLICY_H_
#define VELTO_CONFIG_CONTENT_POLICY_H_

#include <string>
#include <string_view>

#include "config/file_table.h"

namespace velto::config {

// The policy as configured, directives joined by "; ". The command channel
// is our message handler, which the policy does not govern, so the
// command-channel source of connect-src is the page's own origin.
std::string base_policy(std::string_view page_origin, std::string_view cloud_origin);

// The policy sent with the HTML page `key`: script-src also lists every
// script digest of the table and the page's inline-script digests.
std::string policy_for_page(const FileTable& table, std::string_view key, std::string_view page_origin,
                            std::string_view cloud_origin);

}  // namespace velto::config

#endif  // VELTO_CONFIG_CONTENT_POLICY_H_
