// A minisign key pair made at test time, and signatures made with it in
// either form, so tests can sign what the update stand-in serves.
#ifndef VELTO_TESTS_NATIVE_MINISIGN_SIGNER_H_
#define VELTO_TESTS_NATIVE_MINISIGN_SIGNER_H_

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace velto::testing {

struct SignOptions {
  std::string trusted_comment;
  bool prehashed = true;
  bool other_key_id = false;  // the key id in the signature does not match
};

class MinisignSigner {
 public:
  MinisignSigner();  // a fresh key pair

  // The public key file's text, and its Base64 as the update config holds it.
  std::string public_key_file() const;
  std::string public_key_base64() const;

  // The signature file's text, and its Base64 as a manifest holds it.
  std::string signature_file(std::string_view file, const SignOptions& options) const;
  std::string signature_base64(std::string_view file, const SignOptions& options) const;

 private:
  std::array<uint8_t, 8> id_{};
  std::array<uint8_t, 32> public_key_{};
  std::array<uint8_t, 64> secret_key_{};
};

}  // namespace velto::testing

#endif  // VELTO_TESTS_NATIVE_MINISIGN_SIGNER_H_
