#include "desktop/updates/zip_single.h"

#include <zlib.h>

#include <cstdint>

namespace velto {
namespace {

constexpr uint32_t kEndSignature = 0x06054b50;
constexpr uint32_t kCentralSignature = 0x02014b50;
constexpr uint32_t kLocalSignature = 0x04034b50;
constexpr size_t kEndSize = 22, kCentralSize = 46, kLocalSize = 30;
constexpr uint32_t kZip64Marker = 0xFFFFFFFF;

uint32_t read_le(std::string_view bytes, uint64_t at, int width) {
  uint32_t value = 0;
  for (int i = width - 1; i >= 0; --i) value = value << 8 | static_cast<unsigned char>(bytes[at + i]);
  return value;
}

struct FileEntry {
  uint16_t flags = 0;
  uint16_t method = 0;
  uint32_t crc = 0;
  uint32_t packed = 0;
  uint32_t size = 0;
  uint32_t local_offset = 0;
};

// The end record whose comment reaches exactly to the end of the archive.
std::optional<uint64_t> find_end_record(std::string_view archive) {
  if (archive.size() < kEndSize) return std::nullopt;
  uint64_t last = archive.size() - kEndSize;
  uint64_t first = last > 0xFFFF ? last - 0xFFFF : 0;
  for (uint64_t at = last + 1; at-- > first;) {
    if (read_le(archive, at, 4) == kEndSignature && at + kEndSize + read_le(archive, at + 20, 2) == archive.size())
      return at;
  }
  return std::nullopt;
}

// Walks the central directory; nothing unless exactly one entry is a file.
std::optional<FileEntry> only_file(std::string_view archive, uint64_t end) {
  uint64_t count = read_le(archive, end + 10, 2);
  uint64_t at = read_le(archive, end + 16, 4);
  std::optional<FileEntry> found;
  for (uint64_t i = 0; i < count; ++i) {
    if (at + kCentralSize > end || read_le(archive, at, 4) != kCentralSignature) return std::nullopt;
    uint64_t name_length = read_le(archive, at + 28, 2);
    uint64_t next = at + kCentralSize + name_length + read_le(archive, at + 30, 2) + read_le(archive, at + 32, 2);
    if (next > end || name_length == 0) return std::nullopt;
    bool folder = archive[at + kCentralSize + name_length - 1] == '/';
    if (!folder) {
      if (found) return std::nullopt;
      found = FileEntry{static_cast<uint16_t>(read_le(archive, at + 8, 2)), static_cast<uint16_t>(read_le(archive, at + 10, 2)),
                        read_le(archive, at + 16, 4), read_le(archive, at + 20, 4), read_le(archive, at + 24, 4),
                        read_le(archive, at + 42, 4)};
    }
    at = next;
  }
  return found;
}

std::optional<std::string_view> packed_data(std::string_view archive, const FileEntry& entry) {
  uint64_t at = entry.local_offset;
  if (at + kLocalSize > archive.size() || read_le(archive, at, 4) != kLocalSignature) return std::nullopt;
  uint64_t start = at + kLocalSize + read_le(archive, at + 26, 2) + read_le(archive, at + 28, 2);
  if (start + entry.packed > archive.size()) return std::nullopt;
  return archive.substr(start, entry.packed);
}

std::optional<std::string> inflate_raw(std::string_view packed, uint32_t size) {
  std::string out(size, '\0');
  z_stream stream{};
  if (inflateInit2(&stream, -MAX_WBITS) != Z_OK) return std::nullopt;
  stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(packed.data()));
  stream.avail_in = static_cast<uInt>(packed.size());
  stream.next_out = reinterpret_cast<Bytef*>(out.data());
  stream.avail_out = size;
  int result = inflate(&stream, Z_FINISH);
  bool whole = result == Z_STREAM_END && stream.total_out == size;
  inflateEnd(&stream);
  if (!whole) return std::nullopt;
  return out;
}

}  // namespace

std::optional<std::string> read_single_zip_file(std::string_view archive, size_t max_size) {
  std::optional<uint64_t> end = find_end_record(archive);
  if (!end) return std::nullopt;
  std::optional<FileEntry> entry = only_file(archive, *end);
  if (!entry || (entry->flags & 1) != 0 || entry->size > max_size) return std::nullopt;
  if (entry->packed == kZip64Marker || entry->size == kZip64Marker || entry->local_offset == kZip64Marker)
    return std::nullopt;
  std::optional<std::string_view> packed = packed_data(archive, *entry);
  if (!packed) return std::nullopt;
  std::optional<std::string> content;
  if (entry->method == 0 && entry->packed == entry->size) content = std::string(*packed);
  if (entry->method == 8) content = inflate_raw(*packed, entry->size);
  if (!content) return std::nullopt;
  uLong crc = crc32(0L, reinterpret_cast<const Bytef*>(content->data()), static_cast<uInt>(content->size()));
  if (crc != entry->crc) return std::nullopt;
  return content;
}

}  // namespace velto
