#include "config/page_serving.h"

#include <algorithm>
#include <cctype>
#include <utility>

#include "config/content_policy.h"

namespace velto::config {
namespace {

std::string lower_extension(std::string_view key) {
  size_t slash = key.rfind('/');
  size_t dot = key.rfind('.');
  if (dot == std::string_view::npos || (slash != std::string_view::npos && dot < slash)) return "";
  std::string ext(key.substr(dot + 1));
  std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return std::tolower(c); });
  return ext;
}

}  // namespace

std::string content_type_for(std::string_view key) {
  static const std::pair<const char*, const char*> kTypes[] = {
      {"html", "text/html; charset=utf-8"},
      {"htm", "text/html; charset=utf-8"},
      {"js", "text/javascript; charset=utf-8"},
      {"mjs", "text/javascript; charset=utf-8"},
      {"css", "text/css; charset=utf-8"},
      {"json", "application/json"},
      {"txt", "text/plain; charset=utf-8"},
      {"svg", "image/svg+xml"},
      {"png", "image/png"},
      {"jpg", "image/jpeg"},
      {"jpeg", "image/jpeg"},
      {"webp", "image/webp"},
      {"gif", "image/gif"},
      {"ico", "image/x-icon"},
      {"woff2", "font/woff2"},
      {"woff", "font/woff"},
      {"wasm", "application/wasm"},
  };
  std::string ext = lower_extension(key);
  for (const auto& [name, type] : kTypes) {
    if (ext == name) return type;
  }
  return "application/octet-stream";
}

PageResponse serve_page(const FileTable& table, std::string_view path, std::string_view page_origin,
                        std::string_view cloud_origin) {
  PageResponse response;
  const EmbeddedFile* file = resolve_page_file(table, path);
  if (!file) {
    response.status = 404;
    response.content_type = "text/plain; charset=utf-8";
    response.body = "Not found";
    return response;
  }
  std::optional<std::string> body = decompress(*file);
  if (!body) {
    response.status = 500;
    response.content_type = "text/plain; charset=utf-8";
    response.body = "This file of the page is damaged.";
    return response;
  }
  response.content_type = content_type_for(file->key);
  response.body = std::move(*body);
  if (response.content_type.starts_with("text/html")) {
    response.policy = policy_for_page(table, file->key, page_origin, cloud_origin);
  }
  return response;
}

}  // namespace velto::config
