// Node transforms: 4 x 4 matrices of doubles in glTF's column-major order.
#ifndef VELTO_DESKTOP_GLB_TO_OBJ_NODE_MATRIX_H_
#define VELTO_DESKTOP_GLB_TO_OBJ_NODE_MATRIX_H_

#include <array>

#include "desktop/glb_to_obj/gltf_json.h"

namespace velto {

using Mat4 = std::array<double, 16>;

inline constexpr Mat4 kIdentity = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

// `matrix` when it has 16 entries (non-numbers are 0), else T x R x S from
// `translation`, `rotation` (used as given, not normalised) and `scale`.
Mat4 node_local_matrix(const GltfJson& node);

// parent x local.
Mat4 multiply_mat4(const Mat4& parent, const Mat4& local);

}  // namespace velto

#endif  // VELTO_DESKTOP_GLB_TO_OBJ_NODE_MATRIX_H_
