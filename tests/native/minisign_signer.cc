#include "minisign_signer.h"

#include <sodium.h>

#include <stdexcept>

#include "core/base64.h"

namespace velto::testing {
namespace {

std::string bytes(const uint8_t* data, size_t size) { return std::string(reinterpret_cast<const char*>(data), size); }

std::string sign_detached(std::string_view message, const std::array<uint8_t, 64>& secret_key) {
  std::array<uint8_t, crypto_sign_BYTES> signature{};
  crypto_sign_detached(signature.data(), nullptr, reinterpret_cast<const unsigned char*>(message.data()),
                       message.size(), secret_key.data());
  return bytes(signature.data(), signature.size());
}

}  // namespace

MinisignSigner::MinisignSigner() {
  if (sodium_init() < 0) throw std::runtime_error("libsodium could not start");
  crypto_sign_keypair(public_key_.data(), secret_key_.data());
  randombytes_buf(id_.data(), id_.size());
}

std::string MinisignSigner::public_key_file() const {
  std::string line = "Ed" + bytes(id_.data(), id_.size()) + bytes(public_key_.data(), public_key_.size());
  return "untrusted comment: minisign public key made for a test\n" + encode_base64(line) + "\n";
}

std::string MinisignSigner::public_key_base64() const { return encode_base64(public_key_file()); }

std::string MinisignSigner::signature_file(std::string_view file, const SignOptions& options) const {
  std::string message(file);
  if (options.prehashed) {
    std::array<uint8_t, crypto_generichash_BYTES_MAX> digest{};
    crypto_generichash(digest.data(), digest.size(), reinterpret_cast<const unsigned char*>(file.data()), file.size(),
                       nullptr, 0);
    message = bytes(digest.data(), digest.size());
  }
  std::string signature = sign_detached(message, secret_key_);
  std::array<uint8_t, 8> id = id_;
  if (options.other_key_id) id[0] ^= 0xff;
  std::string line = std::string(options.prehashed ? "ED" : "Ed") + bytes(id.data(), id.size()) + signature;
  std::string global = sign_detached(signature + options.trusted_comment, secret_key_);
  return "untrusted comment: signature made for a test\n" + encode_base64(line) + "\ntrusted comment: " +
         options.trusted_comment + "\n" + encode_base64(global) + "\n";
}

std::string MinisignSigner::signature_base64(std::string_view file, const SignOptions& options) const {
  return encode_base64(signature_file(file, options));
}

}  // namespace velto::testing
