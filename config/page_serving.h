// What the shell answers for a request of the page's origin.
#ifndef VELTO_CONFIG_PAGE_SERVING_H_
#define VELTO_CONFIG_PAGE_SERVING_H_

#include <optional>
#include <string>
#include <string_view>

#include "config/file_table.h"

namespace velto::config {

struct PageResponse {
  int status = 200;
  std::string content_type;
  std::string body;
  // Sent with HTML pages only.
  std::optional<std::string> policy;
};

// Content type for a key, by its extension (text types carry UTF-8).
std::string content_type_for(std::string_view key);

// Looks the path up with its fallbacks and decompresses the file found.
// 404 when the table has no page at all, 500 when the stream is damaged.
PageResponse serve_page(const FileTable& table, std::string_view path, std::string_view page_origin,
                        std::string_view cloud_origin);

}  // namespace velto::config

#endif  // VELTO_CONFIG_PAGE_SERVING_H_
