// The update code's pieces that need no network: version order, the
// manifest, addresses, signatures and installer files.
#include <gtest/gtest.h>

#include "core/base64.h"
#include "desktop/updates/installer_file.h"
#include "desktop/updates/minisign.h"
#include "desktop/updates/release_manifest.h"
#include "desktop/updates/rfc3339.h"
#include "desktop/updates/update_url.h"
#include "desktop/updates/version_order.h"
#include "desktop/updates/zip_single.h"
#include "minisign_signer.h"
#include "zip_builder.h"

namespace velto {
namespace {

// A parse failure is recorded and a default SemanticVersion returned, so the comparison loop keeps
// running for the other rows.
SemanticVersion version(const char* text) {
  auto parsed = parse_release_version(text);
  EXPECT_TRUE(parsed) << text;
  return parsed.value_or(SemanticVersion{});
}

// Each pair is compared both ways and the reverse must give the negated result. This checks that
// the order is antisymmetric as well as each single answer.
TEST(UpdateVersions, OrderFollowsSemanticVersioningThenBuildMetadata) {
  struct Case {
    const char* a;
    const char* b;
    int order;
  };
  const Case cases[] = {
      {"0.1.50", "0.1.51", -1},
      {"0.1.50", "0.2.0", -1},
      {"1.0.0", "0.99.99", 1},
      {"0.1.10", "0.1.9", 1},  // numbers, not text
      {"0.1.51-rc.1", "0.1.51", -1},
      {"0.1.50-rc.1", "0.1.50", -1},  // a pre-release of ours is older
      {"1.0.0-alpha", "1.0.0-alpha.1", -1},
      {"1.0.0-alpha.1", "1.0.0-alpha.beta", -1},
      {"1.0.0-beta.2", "1.0.0-beta.11", -1},
      {"1.0.0-rc.1", "1.0.0-RC.1", 1},  // ASCII order
      {"v0.1.51", "0.1.51", 0},
      // Build metadata after the pre-release part, compared the same way;
      // none is below any.
      {"0.1.50+b2", "0.1.50", 1},
      {"0.1.50+b2", "0.1.50+b1", 1},
      {"0.1.50+b2", "0.1.50+b2", 0},
      {"0.1.50+b.9", "0.1.50+b.10", -1},   // numbers by value
      {"0.1.50+007", "0.1.50+10", -1},     // leading zeros allowed here
      {"0.1.50+01", "0.1.50+1", 0},
      {"0.1.50+99999999999999999999", "0.1.50+100000000000000000000", -1},
      {"0.1.50+9", "0.1.50+a", -1},        // numbers below the others
      {"0.1.50+B", "0.1.50+b", -1},        // ASCII order
      {"0.1.50+b", "0.1.50+b.0", -1},      // the longer list when all before are equal
      {"0.1.50-rc.1+b9", "0.1.50", -1},    // the pre-release part decides first
      {"0.1.50-rc.1+b1", "0.1.50-rc.1", 1},
      {"0.1.49+b9", "0.1.50", -1},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(compare_versions(version(c.a), version(c.b)), c.order) << c.a << " vs " << c.b;
    EXPECT_EQ(compare_versions(version(c.b), version(c.a)), -c.order) << c.b << " vs " << c.a;
  }
  // Refused: empty, a bare "v", two parts, a leading zero in the core, an empty pre-release, a
  // non-numeric part and a leading space.
  for (const char* bad : {"", "v", "0.1", "01.1.1", "0.1.50-", "0.1.x", " 0.1.50"})
    EXPECT_FALSE(parse_release_version(bad)) << bad;
  // Parsing accepts repeated leading "v"s, and version_text prints the version without them,
  // keeping the pre-release and build parts.
  EXPECT_EQ(version_text(version("vv1.2.3-rc.1+b7")), "1.2.3-rc.1+b7");
}

// Accepted: lowercase "t" and "z", a leap second with a fraction, and offsets. Refused: a date
// alone, a space separator, 29 February in a non-leap year, month 13, hour 24, no offset, an empty
// fraction, an offset without a colon, the HTTP date form and trailing text.
TEST(UpdateManifest, PubDateMustBeRfc3339) {
  for (const char* good : {"2026-12-13T10:00:00Z", "2026-12-13t10:00:00z", "2024-02-29T23:59:60.123+01:00",
                           "2026-01-01T00:00:00-23:59"})
    EXPECT_TRUE(is_rfc3339_date_time(good)) << good;
  for (const char* bad : {"2026-12-13", "2026-12-13 10:00:00Z", "2025-02-29T10:00:00Z", "2026-13-01T10:00:00Z",
                          "2026-12-13T24:00:00Z", "2026-12-13T10:00:00", "2026-12-13T10:00:00.Z",
                          "2026-12-13T10:00:00+0100", "Sun, 13 Dec 2026 10:00:00 GMT", "2026-12-13T10:00:00Zx"})
    EXPECT_FALSE(is_rfc3339_date_time(bad)) << bad;
}

// platform_keys(os, arch, bundle) gives the lookup order. "appimage" finds its own entry, "deb"
// has none and falls back to the plain os-arch entry, and aarch64 finds nothing. A manifest with
// only a top-level url and signature serves any platform.
TEST(UpdateManifest, ReadsPlatformsOrTheTopLevelPair) {
  std::string why;
  auto manifest = parse_release_manifest(R"({"version":"0.1.51","notes":"n","pub_date":"2026-12-13T10:00:00Z",
      "platforms":{"linux-x86_64":{"url":"https://u.example/a","signature":"s1"},
                   "linux-x86_64-appimage":{"url":"https://u.example/b","signature":"s2"}}})",
                                         why);
  ASSERT_TRUE(manifest) << why;
  EXPECT_EQ(manifest->version, version("0.1.51"));
  EXPECT_EQ(find_platform_entry(*manifest, platform_keys("linux", "x86_64", ""))->url, "https://u.example/a");
  EXPECT_EQ(find_platform_entry(*manifest, platform_keys("linux", "x86_64", "appimage"))->signature, "s2");
  EXPECT_EQ(find_platform_entry(*manifest, platform_keys("linux", "x86_64", "deb"))->signature, "s1");
  EXPECT_FALSE(find_platform_entry(*manifest, platform_keys("linux", "aarch64", "")));

  auto single = parse_release_manifest(R"({"version":"v0.1.52","url":"https://u.example/c","signature":"s3"})", why);
  ASSERT_TRUE(single) << why;
  EXPECT_EQ(find_platform_entry(*single, platform_keys("linux", "x86_64", ""))->url, "https://u.example/c");
}

// Every body must be refused with a reason: not JSON, a leading byte-order mark, a duplicate key,
// trailing text, an array, a missing or non-string or two-part version, a bad pub_date, non-string
// notes, no signature, a relative URL, platforms as an array, and a platform entry without a
// signature.
TEST(UpdateManifest, RefusesWhatDoesNotFit) {
  const char* bodies[] = {
      "not json",
      "\xef\xbb\xbf{\"version\":\"0.1.51\",\"url\":\"https://u/a\",\"signature\":\"s\"}",
      R"({"version":"0.1.51","version":"0.1.52","url":"https://u/a","signature":"s"})",
      R"({"version":"0.1.51","url":"https://u/a","signature":"s"} x)",
      R"([])",
      R"({"url":"https://u/a","signature":"s"})",
      R"({"version":51,"url":"https://u/a","signature":"s"})",
      R"({"version":"0.1","url":"https://u/a","signature":"s"})",
      R"({"version":"0.1.51","pub_date":"yesterday","url":"https://u/a","signature":"s"})",
      R"({"version":"0.1.51","notes":5,"url":"https://u/a","signature":"s"})",
      R"({"version":"0.1.51","url":"https://u/a"})",
      R"({"version":"0.1.51","url":"/relative","signature":"s"})",
      R"({"version":"0.1.51","platforms":[]})",
      R"({"version":"0.1.51","platforms":{"linux-x86_64":{"url":"https://u/a"}}})",
  };
  for (const char* body : bodies) {
    std::string why;
    EXPECT_FALSE(parse_release_manifest(body, why)) << body;
    EXPECT_FALSE(why.empty()) << body;
  }
}

// The host is lowercased and the port kept as text. The placeholders are filled both in braces and
// in their percent-encoded form, and a URL without placeholders passes unchanged.
TEST(UpdateAddresses, ParseAndPlaceholders) {
  auto url = parse_absolute_url("https://Updates.Example:8443/updates/latest.json");
  ASSERT_TRUE(url);
  EXPECT_EQ(url->scheme, "https");
  EXPECT_EQ(url->host, "updates.example");
  EXPECT_EQ(url->port, "8443");
  for (const char* bad : {"https://", "updates/latest.json", "https://a b/x", "", "https://a\n/x"})
    EXPECT_FALSE(parse_absolute_url(bad)) << bad;
  EndpointValues values{"0.1.50", "linux", "x86_64", "unknown"};
  EXPECT_EQ(fill_endpoint("https://u/{{target}}/%7B%7Barch%7D%7D/{{current_version}}?k={{bundle_type}}", values),
            "https://u/linux/x86_64/0.1.50?k=unknown");
  EXPECT_EQ(fill_endpoint("https://u/updates/latest.json", values), "https://u/updates/latest.json");
}

TEST(UpdateAddresses, OriginIsSchemeHostAndPort) {
  struct Case {
    const char* a;
    const char* b;
    bool same;
  };
  const Case cases[] = {
      {"https://u.example/updates/latest.json", "https://u.example/downloads/x?y=1", true},
      {"https://u.example/a", "https://U.Example:443/b", true},  // the scheme's own port
      {"https://u.example:8443/a", "https://u.example:8443/b", true},
      {"https://u.example/a", "https://u.example:8443/a", false},
      {"https://u.example:8443/a", "https://u.example:8444/a", false},
      {"https://u.example/a", "http://u.example/a", false},
      {"https://u.example:80/a", "http://u.example/a", false},
      {"https://u.example/a", "https://v.u.example/a", false},
      {"https://127.0.0.1/a", "https://localhost/a", false},
  };
  for (const Case& c : cases) {
    auto a = parse_absolute_url(c.a), b = parse_absolute_url(c.b);
    ASSERT_TRUE(a && b) << c.a << " " << c.b;
    EXPECT_EQ(same_origin(*a, *b), c.same) << c.a << " " << c.b;
    EXPECT_EQ(same_origin(*b, *a), c.same) << c.b << " " << c.a;
  }
}

class UpdateSignatures : public ::testing::Test {
 protected:
  // Reads the signer's public key and a signature over `file`, then verifies them against
  // `checked`; a key or signature that fails to read gives false.
  bool verifies(const std::string& file, const testing::SignOptions& options, const std::string& checked) {
    auto key = read_minisign_key(signer_.public_key_base64());
    auto signature = read_minisign_signature(signer_.signature_base64(file, options));
    return key && signature && verify_minisign(*key, *signature, checked);
  }
  testing::MinisignSigner signer_;
};

// A prehashed or a legacy signature must verify the signed file, and must fail when one bit of a
// byte changes or when it carries another key id.
TEST_F(UpdateSignatures, BothFormsVerifyAndAnyChangeFails) {
  const std::string file = "#!/bin/sh\necho installer\n";
  std::string changed = file;
  changed[3] ^= 1;
  for (bool prehashed : {true, false}) {
    testing::SignOptions options{"timestamp:1\tversion:0.1.51", prehashed};
    EXPECT_TRUE(verifies(file, options, file)) << prehashed;
    EXPECT_FALSE(verifies(file, options, changed)) << prehashed;
    options.other_key_id = true;
    EXPECT_FALSE(verifies(file, options, file)) << prehashed;
  }
  testing::MinisignSigner other;
  auto key = read_minisign_key(signer_.public_key_base64());
  auto foreign = read_minisign_signature(other.signature_base64(file, {"version:0.1.51"}));
  ASSERT_TRUE(key && foreign);
  // Copying our key id onto a foreign signature must still fail, so a matching id alone is never
  // enough.
  foreign->key_id = key->id;  // the right id does not make another key's signature good
  EXPECT_FALSE(verify_minisign(*key, *foreign, file));
}

TEST_F(UpdateSignatures, TheGlobalSignatureBindsTheTrustedComment) {
  const std::string file = "payload";
  auto key = read_minisign_key(signer_.public_key_base64());
  auto signature = read_minisign_signature(signer_.signature_base64(file, {"version:0.1.51"}));
  ASSERT_TRUE(key && signature);
  EXPECT_TRUE(verify_minisign(*key, *signature, file));
  // Changing only the trusted comment after reading must break verification, because the global
  // signature covers that comment.
  signature->trusted_comment = "version:0.1.52";
  EXPECT_FALSE(verify_minisign(*key, *signature, file));
}

// Refused by both readers: text that is not base64, a single line, a file without its untrusted
// comment line, and a file with an extra trailing line. The same text with CRLF line ends is still
// read as a signature.
TEST_F(UpdateSignatures, FilesThatAreNotMinisignAreRefused) {
  std::string good = signer_.signature_file("x", {"version:1.0.0"});
  for (const std::string& text : {std::string("not base64!"), encode_base64("only one line\n"),
                                  encode_base64(good.substr(good.find('\n') + 1)),  // no untrusted comment
                                  encode_base64(good + "extra line\n")}) {
    EXPECT_FALSE(read_minisign_signature(text)) << text;
    EXPECT_FALSE(read_minisign_key(text)) << text;
  }
  std::string crlf;
  for (char c : good) crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
  EXPECT_TRUE(read_minisign_signature(encode_base64(crlf)));
}

// The first "version:" field among tab-separated fields wins, and its text is returned as is, "v"
// included. A field after a space is not split off, and the key is case-sensitive.
TEST(UpdateSignedVersion, TheVersionFieldOfTheTrustedComment) {
  EXPECT_EQ(signed_version("timestamp:1\tfile:x\tversion:0.1.51"), "0.1.51");
  EXPECT_EQ(signed_version("version:v0.1.51\tversion:0.1.52"), "v0.1.51");
  EXPECT_FALSE(signed_version("timestamp:1\tfile:x version:0.1.51"));
  EXPECT_FALSE(signed_version("Version:0.1.51"));
}

// Kind comes from the first bytes: ELF or "#!" is a program and "PK\x03\x04" is a ZIP; a lone "#"
// or empty input is unknown. "MZ\x90\x00" converts to a string only up to its NUL.
// installer_program returns a program's bytes unchanged.
TEST(UpdateInstallerFile, KindByTheFirstBytes) {
  EXPECT_EQ(installer_kind("\x7f" "ELF\x02\x01"), InstallerKind::kProgram);
  EXPECT_EQ(installer_kind("#!/bin/sh\n"), InstallerKind::kProgram);
  EXPECT_EQ(installer_kind(std::string("PK\x03\x04", 4)), InstallerKind::kZip);
  for (std::string other : {std::string("MZ\x90"), std::string("\xd0\xcf\x11\xe0\xa1\xb1\x1a\xe1"), std::string("#"),
                            std::string()})
    EXPECT_EQ(installer_kind(other), InstallerKind::kUnknown);
  EXPECT_EQ(installer_program("#!/bin/sh\n", 100), "#!/bin/sh\n");
  EXPECT_FALSE(installer_program("MZ\x90\x00", 100));
}

// A ZIP must hold exactly one program, stored or deflated. Refused are a program over the size cap
// (32 bytes against 10), two files, a folder alone, a file of unknown kind, a CRC mismatch, a
// cut-off archive, and a bare local header signature.
TEST(UpdateInstallerFile, AZipMustHoldExactlyOneProgram) {
  const std::string program = "#!/bin/sh\necho from the archive\n";
  for (bool deflate : {false, true}) {
    std::string one = testing::make_zip({{"dir/", ""}, {"dir/setup", program, deflate}});
    EXPECT_EQ(installer_program(one, 1000), program) << deflate;
    EXPECT_FALSE(installer_program(one, 10)) << "over the size cap";
  }
  EXPECT_FALSE(installer_program(testing::make_zip({{"a", program}, {"b", program}}), 1000));
  EXPECT_FALSE(installer_program(testing::make_zip({{"dir/", ""}}), 1000));
  EXPECT_FALSE(installer_program(testing::make_zip({{"readme.txt", "hello"}}), 1000));
  std::string damaged = testing::make_zip({{"setup", program}});
  damaged[40] ^= 1;  // inside the stored bytes: the CRC no longer fits
  EXPECT_FALSE(installer_program(damaged, 1000));
  std::string truncated = testing::make_zip({{"setup", program, true}});
  EXPECT_FALSE(installer_program(truncated.substr(0, truncated.size() - 30), 1000));
  EXPECT_FALSE(read_single_zip_file("PK\x03\x04", 1000));
}

}  // namespace
}  // namespace velto
