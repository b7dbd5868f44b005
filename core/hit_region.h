// An interactive area of window "main", as the page sends it, in CSS
// pixels relative to the window.
#ifndef VELTO_CORE_HIT_REGION_H_
#define VELTO_CORE_HIT_REGION_H_

#include <string>

namespace velto {

struct HitRegion {
  std::string kind;  // "circle": the inscribed ellipse; anything else a rounded rectangle
  double left = 0;
  double top = 0;
  double width = 0;
  double height = 0;
  double radius = 18;  // when the page sends none

  bool operator==(const HitRegion&) const = default;
};

}  // namespace velto

#endif  // VELTO_CORE_HIT_REGION_H_
