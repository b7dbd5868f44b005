#include <climits>
#include <cmath>

#include <gtest/gtest.h>

#include "core/base64.h"
#include "core/platform_wording.h"
#include "desktop/window/capture.h"

namespace velto {
namespace {

PixelImage solid(uint32_t w, uint32_t h, uint8_t b, uint8_t g, uint8_t r) {
  PixelImage image{w, h, {}};
  for (uint64_t i = 0; i < uint64_t{w} * h; ++i) image.bgrx.insert(image.bgrx.end(), {b, g, r, 0});
  return image;
}


TEST(Base64, KnownVectors) {
  EXPECT_EQ(encode_base64(""), "");
  EXPECT_EQ(encode_base64("f"), "Zg==");
  EXPECT_EQ(encode_base64("fo"), "Zm8=");
  EXPECT_EQ(encode_base64("foo"), "Zm9v");
  EXPECT_EQ(encode_base64("foobar"), "Zm9vYmFy");
  EXPECT_EQ(encode_base64(std::string("\xFF\xFE\x00", 3)), "//4A");
}

TEST(Capture, PhysicalConversionRoundsAndClamps) {
  EXPECT_EQ(css_to_physical(10.2, 1.25), 13);
  EXPECT_EQ(css_to_physical(-2.5, 1.0), -3);
  EXPECT_EQ(css_to_physical(2.5, 1.0), 3);
  EXPECT_EQ(css_to_physical(std::nan(""), 1.0), 0);
  EXPECT_EQ(css_to_physical(1e12, 1.0), INT32_MAX);
  EXPECT_EQ(css_to_physical(-1e12, 1.0), INT32_MIN);
}

TEST(Capture, SizeLimits) {
  struct Case {
    uint32_t w, h;
    bool allowed;
  };
  const Case cases[] = {{4000, 4000, true}, {8192, 1953, true}, {8192, 1954, false}, {0, 10, false},
                        {8193, 1, false},   {1, 1, true},       {static_cast<uint32_t>(-5), 10, false}};
  for (const Case& c : cases) EXPECT_EQ(capture_size_allowed(c.w, c.h), c.allowed) << c.w << "x" << c.h;
  bool read = false;
  auto outcome = snapshot_desktop_region(0, 0, 0, 10, false, [&](auto...) {
    read = true;
    return std::variant<PixelImage, std::string>(PixelImage{});
  });
  EXPECT_FALSE(outcome.ok);
  EXPECT_EQ(outcome.text, kCaptureSizeError);
  EXPECT_FALSE(read);
}

TEST(Capture, BmpLayoutIsTopDownWithOpaquePixels) {
  PixelImage image = solid(2, 2, 1, 2, 3);
  image.bgrx[0] = 9;  // top-left pixel's blue
  auto outcome = snapshot_desktop_region(5, 6, 2, 2, false, [&](int32_t x, int32_t y, uint32_t w, uint32_t h) {
    EXPECT_EQ(x, 5);
    EXPECT_EQ(y, 6);
    EXPECT_EQ(w, 2u);
    EXPECT_EQ(h, 2u);
    return std::variant<PixelImage, std::string>(image);
  });
  ASSERT_TRUE(outcome.ok);
  const std::string prefix = "data:image/bmp;base64,";
  ASSERT_EQ(outcome.text.rfind(prefix, 0), 0u);
  const std::string expected_header("BM\x46\0\0\0\0\0\0\0\x36\0\0\0\x28\0\0\0\x02\0\0\0\xFE\xFF\xFF\xFF\x01\0\x20\0\0\0\0\0\x10\0\0\0"
                                    "\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0",
                                    54);
  std::string pixels("\x09\x02\x03\xFF\x01\x02\x03\xFF\x01\x02\x03\xFF\x01\x02\x03\xFF", 16);
  EXPECT_EQ(outcome.text, prefix + encode_base64(expected_header + pixels));
}

TEST(Capture, TintIsSixteenBySixteenOfBoxAverages) {
  PixelImage image = solid(1000, 500, 0x99, 0x66, 0x33);
  for (uint32_t y = 0; y < 500; ++y)
    for (uint32_t x = 0; x < 500; ++x) image.bgrx[(y * 1000 + x) * 4 + 2] = 0x35;  // left half: red + 2
  auto outcome = snapshot_desktop_region(0, 0, 1000, 500, true,
                                         [&](auto...) { return std::variant<PixelImage, std::string>(image); });
  ASSERT_TRUE(outcome.ok);
  EXPECT_EQ(outcome.text.size(), 1462u);
  PixelImage tint = shrink_to_tint(image);
  EXPECT_EQ(tint.bgrx[2], 0x35);
  EXPECT_EQ(tint.bgrx[(15 * 16 + 15) * 4 + 2], 0x33);
  EXPECT_EQ(tint.bgrx[0], 0x99);
}

TEST(Capture, ReaderFailuresPassThrough) {
  auto outcome = snapshot_desktop_region(0, 0, 4, 4, false, [](auto...) {
    return std::variant<PixelImage, std::string>(std::string(platform_wording().capture_unavailable));
  });
  EXPECT_FALSE(outcome.ok);
  EXPECT_EQ(outcome.text, platform_wording().capture_unavailable);
  auto short_read = snapshot_desktop_region(0, 0, 4, 4, false,
                                            [](auto...) { return std::variant<PixelImage, std::string>(solid(4, 3, 0, 0, 0)); });
  EXPECT_EQ(short_read.text, platform_wording().capture_incomplete);
}

}  // namespace
}  // namespace velto
