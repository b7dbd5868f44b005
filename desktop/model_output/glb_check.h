// The check a downloaded model passes before it is saved: a binary glTF 2.0
// container whose JSON describes at least one mesh primitive.
#ifndef VELTO_DESKTOP_MODEL_OUTPUT_GLB_CHECK_H_
#define VELTO_DESKTOP_MODEL_OUTPUT_GLB_CHECK_H_

#include <cstddef>
#include <string_view>

namespace velto {

inline constexpr std::size_t kMinGlbSize = 20;
inline constexpr std::size_t kMaxGlbSize = std::size_t{128} << 20;

// Size 20 B to 128 MiB; magic "glTF", version 2, total length equal to the
// size; a first chunk of type JSON whose length is a multiple of 4 and ends
// inside the file, holding one JSON value with a "meshes" list that has an
// object with a non-empty "primitives" list.
bool is_plausible_glb(std::string_view bytes);

}  // namespace velto

#endif  // VELTO_DESKTOP_MODEL_OUTPUT_GLB_CHECK_H_
