/*
 * Builds each glTF node's local transform and composes transforms, all as column-major 4 x 4
 * arrays of doubles. node_local_matrix uses an explicit 16-entry matrix when one is present.
 * Otherwise it expands translation, quaternion rotation and scale into one matrix. multiply_mat4
 * lets a caller combine a parent's matrix with a child's local one.
 */
#include "desktop/glb_to_obj/node_matrix.h"

namespace velto {
namespace {

// Component i of a list member, or its default when missing or no number.
double component(const GltfJson& node, const char* key, std::size_t i, double fallback) {
  // A short list or a non-number entry falls back one component at a time, so translation [5]
  // gives (5, 0, 0).
  const GltfJson* list = gltf_member(&node, key);
  if (list == nullptr || !list->is_array()) return fallback;
  return gltf_number(gltf_entry(list, i), fallback);
}

}  // namespace

Mat4 node_local_matrix(const GltfJson& node) {
  const GltfJson* matrix = gltf_member(&node, "matrix");
  // A matrix of any other length is ignored, and the separate members are read instead.
  if (matrix != nullptr && matrix->is_array() && matrix->size() == 16) {
    Mat4 m;
    for (std::size_t i = 0; i < 16; ++i) m[i] = gltf_number(&(*matrix)[i], 0.0);
    return m;
  }
  // The defaults form the identity: no translation, the quaternion (0, 0, 0, 1) and unit scale.
  const double tx = component(node, "translation", 0, 0), ty = component(node, "translation", 1, 0),
               tz = component(node, "translation", 2, 0);
  const double x = component(node, "rotation", 0, 0), y = component(node, "rotation", 1, 0),
               z = component(node, "rotation", 2, 0), w = component(node, "rotation", 3, 1);
  const double sx = component(node, "scale", 0, 1), sy = component(node, "scale", 1, 1),
               sz = component(node, "scale", 2, 1);
  // The doubled components give each entry in one product, e.g. 1 - (y*2y + z*2z) = 1 - 2(y²+z²).
  // Columns 0 to 2 are the rotation's columns times sx, sy and sz, and entries 12 to 14 hold the
  // translation.
  const double X = 2 * x, Y = 2 * y, Z = 2 * z;
  return Mat4{(1 - (y * Y + z * Z)) * sx, (x * Y + w * Z) * sx,       (x * Z - w * Y) * sx,       0,
              (x * Y - w * Z) * sy,       (1 - (z * Z + x * X)) * sy, (y * Z + w * X) * sy,       0,
              (x * Z + w * Y) * sz,       (y * Z - w * X) * sz,       (1 - (y * Y + x * X)) * sz, 0,
              tx,                         ty,                         tz,                         1};
}

Mat4 multiply_mat4(const Mat4& parent, const Mat4& local) {
  Mat4 out;
  for (int column = 0; column < 4; ++column)
    for (int row = 0; row < 4; ++row) {
      double sum = 0;
      // Entry (row, column) sits at column * 4 + row, so this sums a parent row times a local
      // column.
      for (int k = 0; k < 4; ++k) sum += parent[k * 4 + row] * local[column * 4 + k];
      out[column * 4 + row] = sum;
    }
  return out;
}

}  // namespace velto
