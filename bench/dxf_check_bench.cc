// Times the DXF check on a drawing just under its 20 MB limit, shaped like
// the writer's output (CR LF, polylines with many vertices). Prints
// figures; never fails on a time.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "desktop/drawings/dxf_check.h"

namespace {

std::string big_drawing(std::size_t limit) {
  std::string text =
      "0\r\nSECTION\r\n2\r\nHEADER\r\n9\r\n$ACADVER\r\n1\r\nAC1015\r\n0\r\nENDSEC\r\n"
      "0\r\nSECTION\r\n2\r\nENTITIES\r\n";
  const std::string tail = "0\r\nENDSEC\r\n0\r\nEOF\r\n";
  const std::string polyline_head = "0\r\nLWPOLYLINE\r\n5\r\n1A2B\r\n330\r\n17\r\n100\r\nAcDbEntity\r\n8\r\nOUTLINE\r\n"
                                    "100\r\nAcDbPolyline\r\n90\r\n64\r\n70\r\n0\r\n";
  std::size_t vertex = 0;
  while (text.size() + tail.size() + 4096 < limit) {
    text += polyline_head;
    for (int i = 0; i < 64; ++i, ++vertex) {
      text += "10\r\n" + std::to_string(vertex % 4096) + ".125\r\n20\r\n" + std::to_string(vertex % 977) + ".5\r\n";
    }
  }
  while (text.size() + tail.size() + 5 < limit) text += "999\r\nx\r\n";
  return text + tail;
}

}  // namespace

int main() {
  const std::string text = big_drawing(velto::kMaxDxfBytes);
  std::vector<double> runs;
  bool valid = true;
  for (int i = 0; i < 15; ++i) {
    auto start = std::chrono::steady_clock::now();
    valid = velto::is_valid_dxf(text) && valid;
    runs.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
  }
  std::sort(runs.begin(), runs.end());
  std::printf("is_valid_dxf: %zu bytes, valid=%s, best %.1f ms, median %.1f ms, worst %.1f ms (%.0f MB/s median)\n",
              text.size(), valid ? "yes" : "NO", runs.front(), runs[runs.size() / 2], runs.back(),
              text.size() / 1e6 / (runs[runs.size() / 2] / 1e3));
  return valid ? 0 : 1;
}
