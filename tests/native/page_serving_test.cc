#include "config/page_serving.h"

#include <deque>
#include <string>
#include <vector>

#include <brotli/encode.h>
#include <gtest/gtest.h>

namespace velto::config {
namespace {

// A file table made at test time, compressed as the build does it.
class TestTable {
 public:
  void add(const char* key, const std::string& text) {
    size_t size = BrotliEncoderMaxCompressedSize(text.size()) + 16;
    std::string& stream = streams_.emplace_back(size, '\0');
    EXPECT_TRUE(BrotliEncoderCompress(11, 22, BROTLI_MODE_GENERIC, text.size(),
                                      reinterpret_cast<const uint8_t*>(text.data()), &size,
                                      reinterpret_cast<uint8_t*>(stream.data())));
    stream.resize(size);
    files_.push_back({key, reinterpret_cast<const unsigned char*>(stream.data()), stream.size(), text.size()});
  }
  FileTable table() const { return FileTable{files_, {}, {}}; }  // keys added in sorted order

 private:
  std::deque<std::string> streams_;
  std::vector<EmbeddedFile> files_;
};

std::string served(const FileTable& table, const char* path) {
  return serve_page(table, path, "velto://localhost", "https://cloud.example").body;
}

TEST(PageServing, LooksPathsUpWithTheirFallbacks) {
  TestTable files;
  files.add("/about.html", "about page");
  files.add("/app/main.js", "main();");
  files.add("/guide/index.html", "guide");
  files.add("/index.html", "home");
  FileTable table = files.table();

  struct Case {
    const char* path;
    const char* body;
  } cases[] = {
      {"/app/main.js", "main();"},      // exact key
      {"/app/main.js/", "main();"},     // trailing slash dropped
      {"/about", "about page"},         // + ".html"
      {"/guide", "guide"},              // + "/index.html"
      {"/guide/", "guide"},
      {"/", "home"},
      {"", "home"},
      {"/missing.css", "home"},         // anything else: the index page
      {"/APP/MAIN.JS", "home"},         // keys are case-sensitive
  };
  for (const Case& c : cases) EXPECT_EQ(served(table, c.path), c.body) << c.path;
}

TEST(PageServing, OnlyHtmlCarriesThePolicy) {
  TestTable files;
  files.add("/app/main.js", "main();");
  files.add("/index.html", "<!doctype html>");
  FileTable table = files.table();

  PageResponse page = serve_page(table, "/index.html", "velto://localhost", "https://cloud.example");
  EXPECT_EQ(page.status, 200);
  EXPECT_EQ(page.content_type, "text/html; charset=utf-8");
  ASSERT_TRUE(page.policy);
  EXPECT_NE(page.policy->find("script-src 'self'"), std::string::npos);

  PageResponse script = serve_page(table, "/app/main.js", "velto://localhost", "https://cloud.example");
  EXPECT_EQ(script.content_type, "text/javascript; charset=utf-8");
  EXPECT_FALSE(script.policy);
}

TEST(PageServing, ContentTypesFollowTheExtension) {
  EXPECT_EQ(content_type_for("/interface/app.css"), "text/css; charset=utf-8");
  EXPECT_EQ(content_type_for("/icons/Logo.PNG"), "image/png");
  EXPECT_EQ(content_type_for("/cad/data.json"), "application/json");
  EXPECT_EQ(content_type_for("/folder.d/noext"), "application/octet-stream");
}

TEST(PageServing, EmptyFilesAndTablesWithoutAPage) {
  TestTable files;
  files.add("/empty.js", "");
  FileTable table = files.table();
  PageResponse empty = serve_page(table, "/empty.js", "velto://localhost", "https://cloud.example");
  EXPECT_EQ(empty.status, 200);
  EXPECT_EQ(empty.body, "");
  EXPECT_EQ(serve_page(table, "/nothing", "velto://localhost", "https://cloud.example").status, 404);
}

TEST(PageServing, ADamagedStreamIsAnErrorNotGarbage) {
  const unsigned char junk[] = {0xff, 0xff, 0xff, 0xff};
  const EmbeddedFile files[] = {{"/index.html", junk, sizeof junk, 10}};
  FileTable table{files, {}, {}};
  EXPECT_FALSE(decompress(files[0]));
  EXPECT_EQ(serve_page(table, "/", "velto://localhost", "https://cloud.example").status, 500);
}

TEST(PageServing, ARecordedLengthThatDiffersIsDamage) {
  TestTable files;
  files.add("/index.html", "home");
  EmbeddedFile file = files.table().files[0];
  file.raw_size = 3;
  EXPECT_FALSE(decompress(file));
  file.raw_size = 5;
  EXPECT_FALSE(decompress(file));
}

}  // namespace
}  // namespace velto::config
