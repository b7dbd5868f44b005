#include "shell/painted_shape.h"

#include <cstdint>
#include <vector>

#include <gtest/gtest.h>

namespace velto {
namespace {

// An ARGB32 image of `rows`, one character a pixel: '.' transparent, '#'
// opaque, 'h' just half opaque, 'l' just under half; each row padded to
// `stride` bytes with opaque pixels, which are not part of the image.
struct Image {
  Image(const std::vector<const char*>& rows, int padding = 0) {
    height = static_cast<int>(rows.size());
    width = height ? static_cast<int>(std::char_traits<char>::length(rows[0])) : 0;
    stride = (width + padding) * 4;
    words.assign(static_cast<std::size_t>(height) * (width + padding), 0xff000000u);
    for (int y = 0; y < height; ++y)
      for (int x = 0; x < width; ++x) words[y * (width + padding) + x] = pixel(rows[y][x]);
  }
  static std::uint32_t pixel(char c) {
    switch (c) {
      case '#': return 0xff202020u;
      case 'h': return 0x80101010u;
      case 'l': return 0x7f7f7f7fu;  // bright as well: only alpha counts
      default: return 0x00000000u;
    }
  }
  std::vector<Rect> shape(int left = 0, int top = 0) const {
    return painted_shape(reinterpret_cast<const std::uint8_t*>(words.data()), width, height, stride, left, top);
  }
  std::vector<std::uint32_t> words;
  int width = 0, height = 0, stride = 0;
};

using Rects = std::vector<Rect>;

TEST(PaintedShape, ShowsThePixelsPaintedAtLeastHalfOpaque) {
  struct Case {
    const char* name;
    std::vector<const char*> rows;
    Rects shape;
  } cases[] = {
      {"nothing painted", {"........", "........"}, {}},
      {"half opaque shows, just under does not", {"lh.l.hhl"}, {{1, 0, 1, 1}, {5, 0, 2, 1}}},
      // Runs at both edges and in the tail after the last whole group of four.
      {"runs at the edges", {"##...........#", "#............."}, {{0, 0, 2, 1}, {13, 0, 1, 1}, {0, 1, 1, 1}}},
      {"a run across groups of four", {"..#######....."}, {{2, 0, 7, 1}}},
      {"one pixel", {".....", "..#..", "....."}, {{2, 1, 1, 1}}},
  };
  for (const Case& c : cases) EXPECT_EQ(Image(c.rows).shape(), c.shape) << c.name;
}

// Equal rows share one band; the bands run from top to bottom, each from
// left to right, as the SHAPE extension's YXBanded order asks.
TEST(PaintedShape, EqualRowsShareABandInYXBandedOrder) {
  Image image({
      "..##..##..",
      "..##..##..",
      "..######..",
      "..........",
      "#........#",
      "#........#",
  });
  EXPECT_EQ(image.shape(), (Rects{{2, 0, 2, 2},
                                  {6, 0, 2, 2},
                                  {2, 2, 6, 1},
                                  {0, 4, 1, 2},
                                  {9, 4, 1, 2}}));
}

TEST(PaintedShape, IsPlacedAtTheFramesPlaceAndReadsOnlyTheImagesOwnPixels) {
  Image padded({"#...", "...."}, 3);  // the padding is opaque
  EXPECT_EQ(padded.shape(10, 20), (Rects{{10, 20, 1, 1}}));
  EXPECT_EQ(Image({}).shape(), Rects{});
}

}  // namespace
}  // namespace velto
