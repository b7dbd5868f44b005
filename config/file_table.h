// The page's files, embedded at build time as Brotli streams, with the
// expected SHA-256 digests of its scripts.
#ifndef VELTO_CONFIG_FILE_TABLE_H_
#define VELTO_CONFIG_FILE_TABLE_H_

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace velto::config {

struct EmbeddedFile {
  const char* key;  // "/" + path under dist/, forward slashes
  const unsigned char* data;  // Brotli stream
  size_t size;
  size_t raw_size;
};

// A CSP hash source: "'sha256-" + Base64 of SHA-256 + "'" (53 characters).
struct ScriptDigest {
  const char* key;
  const char* digest;
};

struct FileTable {
  std::span<const EmbeddedFile> files;             // sorted by key, byte order
  std::span<const ScriptDigest> script_digests;    // one per ".js" file
  std::span<const ScriptDigest> inline_digests;    // inline scripts, keyed by their HTML file
};

// The table built from dist/ for this program.
const FileTable& embedded_file_table();

// The entry with exactly this key, if any.
const EmbeddedFile* find_file(const FileTable& table, std::string_view key);

// The entry served for a request path: the path itself (a trailing "/"
// dropped), then path + ".html", then path + "/index.html", then
// "/index.html". Null only when the table has no index page.
const EmbeddedFile* resolve_page_file(const FileTable& table, std::string_view path);

// The file's text; nothing when the stream is damaged or its length is
// not the recorded one.
std::optional<std::string> decompress(const EmbeddedFile& file);

}  // namespace velto::config

#endif  // VELTO_CONFIG_FILE_TABLE_H_
