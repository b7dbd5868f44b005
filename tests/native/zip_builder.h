// Small ZIP archives made in code for the installer tests.
#ifndef VELTO_TESTS_NATIVE_ZIP_BUILDER_H_
#define VELTO_TESTS_NATIVE_ZIP_BUILDER_H_

#include <string>
#include <vector>

namespace velto::testing {

struct ZipEntry {
  std::string name;  // a name ending in "/" is a folder
  std::string content;
  bool deflate = false;
};

std::string make_zip(const std::vector<ZipEntry>& entries);

}  // namespace velto::testing

#endif  // VELTO_TESTS_NATIVE_ZIP_BUILDER_H_
