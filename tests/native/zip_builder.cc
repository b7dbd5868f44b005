#include "zip_builder.h"

#include <zlib.h>

#include <cstdint>
#include <stdexcept>

namespace velto::testing {
namespace {

void put(std::string& out, uint32_t value, int width) {
  for (int i = 0; i < width; ++i) out.push_back(static_cast<char>(value >> (8 * i) & 0xff));
}

std::string deflate_raw(const std::string& content) {
  z_stream stream{};
  if (deflateInit2(&stream, 9, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY) != Z_OK)
    throw std::runtime_error("deflate");
  std::string out(deflateBound(&stream, content.size()), '\0');
  stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(content.data()));
  stream.avail_in = static_cast<uInt>(content.size());
  stream.next_out = reinterpret_cast<Bytef*>(out.data());
  stream.avail_out = static_cast<uInt>(out.size());
  deflate(&stream, Z_FINISH);
  out.resize(stream.total_out);
  deflateEnd(&stream);
  return out;
}

// The fields shared by the local and the central header, from "version needed".
void common_fields(std::string& out, const ZipEntry& entry, uint32_t crc, size_t packed) {
  put(out, 20, 2);
  put(out, 0, 2);
  put(out, entry.deflate ? 8 : 0, 2);
  put(out, 0, 4);  // time and date
  put(out, crc, 4);
  put(out, static_cast<uint32_t>(packed), 4);
  put(out, static_cast<uint32_t>(entry.content.size()), 4);
  put(out, static_cast<uint32_t>(entry.name.size()), 2);
  put(out, 0, 2);
}

}  // namespace

std::string make_zip(const std::vector<ZipEntry>& entries) {
  std::string archive, central;
  for (const ZipEntry& entry : entries) {
    std::string packed = entry.deflate ? deflate_raw(entry.content) : entry.content;
    uint32_t crc = crc32(0L, reinterpret_cast<const Bytef*>(entry.content.data()), static_cast<uInt>(entry.content.size()));
    uint32_t offset = static_cast<uint32_t>(archive.size());
    put(archive, 0x04034b50, 4);
    common_fields(archive, entry, crc, packed.size());
    archive += entry.name + packed;
    put(central, 0x02014b50, 4);
    put(central, 20, 2);  // made by
    common_fields(central, entry, crc, packed.size());
    put(central, 0, 2);   // comment
    put(central, 0, 4);   // disk, internal attributes
    put(central, 0, 4);   // external attributes
    put(central, offset, 4);
    central += entry.name;
  }
  uint32_t central_offset = static_cast<uint32_t>(archive.size());
  archive += central;
  put(archive, 0x06054b50, 4);
  put(archive, 0, 4);
  put(archive, static_cast<uint32_t>(entries.size()), 2);
  put(archive, static_cast<uint32_t>(entries.size()), 2);
  put(archive, static_cast<uint32_t>(central.size()), 4);
  put(archive, central_offset, 4);
  put(archive, 0, 2);
  return archive;
}

}  // namespace velto::testing
