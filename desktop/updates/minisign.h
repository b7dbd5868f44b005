// Minisign signatures: the public key and signature files as the update
// service hands them out (Base64 of the whole file), and their check.
#ifndef VELTO_DESKTOP_UPDATES_MINISIGN_H_
#define VELTO_DESKTOP_UPDATES_MINISIGN_H_

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace velto {

struct MinisignKey {
  std::array<uint8_t, 8> id{};
  std::array<uint8_t, 32> key{};
};

struct MinisignSignature {
  bool prehashed = false;  // "ED": over the BLAKE2b-512 of the file; "Ed": over the file
  std::array<uint8_t, 8> key_id{};
  std::array<uint8_t, 64> signature{};
  std::string trusted_comment;
  std::array<uint8_t, 64> global_signature{};  // over signature + trusted comment
};

// Base64 of "untrusted comment: ...\n<key line>\n"; nothing when it is not one.
std::optional<MinisignKey> read_minisign_key(std::string_view base64_file);

// Base64 of the four-line signature file; nothing when it is not one.
std::optional<MinisignSignature> read_minisign_signature(std::string_view base64_file);

// True when the key ids match and both the file's signature and the global
// signature (which binds the trusted comment) verify.
bool verify_minisign(const MinisignKey& key, const MinisignSignature& signature, std::string_view file);

// The text after "version:" in the first tab-separated field of the trusted
// comment that begins with it.
std::optional<std::string> signed_version(std::string_view trusted_comment);

}  // namespace velto

#endif  // VELTO_DESKTOP_UPDATES_MINISIGN_H_
