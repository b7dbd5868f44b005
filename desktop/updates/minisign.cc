#include "desktop/updates/minisign.h"

#include <sodium.h>

#include <algorithm>
#include <vector>

#include "core/base64.h"

namespace velto {
namespace {

constexpr std::string_view kUntrusted = "untrusted comment: ";
constexpr std::string_view kTrusted = "trusted comment: ";

// Lines without their line ends; a final line end adds no empty line.
std::vector<std::string_view> split_lines(std::string_view text) {
  std::vector<std::string_view> lines;
  while (!text.empty()) {
    size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    lines.push_back(line);
    text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
  }
  return lines;
}

template <size_t N>
void copy_bytes(std::string_view from, std::array<uint8_t, N>& to) {
  std::copy_n(reinterpret_cast<const uint8_t*>(from.data()), N, to.begin());
}

// The file's `count` lines, the first an untrusted comment; `storage` holds their bytes.
bool decoded_lines(std::string_view base64_file, size_t count, std::vector<std::string_view>& lines,
                   std::string& storage) {
  std::optional<std::string> file = decode_base64_strict(base64_file);
  if (!file) return false;
  storage = std::move(*file);
  lines = split_lines(storage);
  return lines.size() == count && lines[0].starts_with(kUntrusted);
}

}  // namespace

std::optional<MinisignKey> read_minisign_key(std::string_view base64_file) {
  std::vector<std::string_view> lines;
  std::string storage;
  if (!decoded_lines(base64_file, 2, lines, storage)) return std::nullopt;
  std::optional<std::string> raw = decode_base64_strict(lines[1]);
  if (!raw || raw->size() != 42 || raw->compare(0, 2, "Ed") != 0) return std::nullopt;
  MinisignKey key;
  copy_bytes(std::string_view(*raw).substr(2), key.id);
  copy_bytes(std::string_view(*raw).substr(10), key.key);
  return key;
}

std::optional<MinisignSignature> read_minisign_signature(std::string_view base64_file) {
  std::vector<std::string_view> lines;
  std::string storage;
  if (!decoded_lines(base64_file, 4, lines, storage)) return std::nullopt;
  std::optional<std::string> raw = decode_base64_strict(lines[1]);
  std::optional<std::string> global = decode_base64_strict(lines[3]);
  if (!raw || raw->size() != 74 || !global || global->size() != 64 || !lines[2].starts_with(kTrusted))
    return std::nullopt;
  MinisignSignature signature;
  std::string_view algorithm = std::string_view(*raw).substr(0, 2);
  if (algorithm != "ED" && algorithm != "Ed") return std::nullopt;
  signature.prehashed = algorithm == "ED";
  copy_bytes(std::string_view(*raw).substr(2), signature.key_id);
  copy_bytes(std::string_view(*raw).substr(10), signature.signature);
  signature.trusted_comment = std::string(lines[2].substr(kTrusted.size()));
  copy_bytes(*global, signature.global_signature);
  return signature;
}

bool verify_minisign(const MinisignKey& key, const MinisignSignature& signature, std::string_view file) {
  if (sodium_init() < 0 || key.id != signature.key_id) return false;
  std::array<uint8_t, crypto_generichash_BYTES_MAX> digest{};
  const auto* message = reinterpret_cast<const unsigned char*>(file.data());
  unsigned long long length = file.size();
  if (signature.prehashed) {
    crypto_generichash(digest.data(), digest.size(), message, length, nullptr, 0);
    message = digest.data();
    length = digest.size();
  }
  if (crypto_sign_verify_detached(signature.signature.data(), message, length, key.key.data()) != 0) return false;
  std::string bound(reinterpret_cast<const char*>(signature.signature.data()), signature.signature.size());
  bound += signature.trusted_comment;
  return crypto_sign_verify_detached(signature.global_signature.data(),
                                     reinterpret_cast<const unsigned char*>(bound.data()), bound.size(),
                                     key.key.data()) == 0;
}

std::optional<std::string> signed_version(std::string_view trusted_comment) {
  constexpr std::string_view kVersion = "version:";
  while (true) {
    size_t tab = trusted_comment.find('\t');
    std::string_view field = trusted_comment.substr(0, tab);
    if (field.starts_with(kVersion)) return std::string(field.substr(kVersion.size()));
    if (tab == std::string_view::npos) return std::nullopt;
    trusted_comment.remove_prefix(tab + 1);
  }
}

}  // namespace velto
