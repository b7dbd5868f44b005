#include "desktop/glb_to_obj/glb_to_obj.h"

#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <map>
#include <optional>
#include <system_error>
#include <vector>

#include "desktop/glb_to_obj/accessors.h"
#include "desktop/glb_to_obj/export_file.h"
#include "desktop/glb_to_obj/glb_container.h"
#include "desktop/glb_to_obj/gltf_json.h"
#include "desktop/glb_to_obj/node_matrix.h"
#include "desktop/glb_to_obj/obj_number.h"

namespace velto {
namespace {

constexpr const char* kGraphTooLarge = "GLB node graph is too large to export.";
constexpr const char* kGeometryTooLarge = "GLB geometry is too large to export.";

std::string join(const std::string& folder, const std::string& name) {
  return folder.empty() || folder.back() == '/' ? folder + name : folder + "/" + name;
}

const char* image_extension(const GltfJson* image) {
  const GltfJson* mime = gltf_member(image, "mimeType");
  if (mime != nullptr && mime->is_string()) {
    if (*mime == "image/jpeg") return "jpg";
    if (*mime == "image/webp") return "webp";
  }
  return "png";
}

uint64_t saturating_add(uint64_t a, uint64_t b) {
  uint64_t sum;
  return __builtin_add_overflow(a, b, &sum) ? UINT64_MAX : sum;
}

uint64_t saturating_multiply(uint64_t a, uint64_t b) {
  uint64_t product;
  return __builtin_mul_overflow(a, b, &product) ? UINT64_MAX : product;
}

class Converter {
 public:
  Converter(const GltfJson& document, std::string_view bin, const std::string& folder, const std::string& base,
            const ExportLimits& limits)
      : document_(document),
        bin_(bin),
        folder_(folder),
        base_(base),
        limits_(limits),
        materials_(gltf_member(&document, "materials")),
        meshes_(gltf_member(&document, "meshes")),
        nodes_(gltf_member(&document, "nodes")) {}

  ObjExport run() {
    std::error_code error;
    std::filesystem::create_directories(folder_, error);
    if (error) return failed("Could not create export folder: " + error.message());
    std::string mtl = "# Exported by Velto\n";
    if (materials_ != nullptr && materials_->is_array())
      for (uint64_t i = 0; i < materials_->size(); ++i)
        if (!append_material(mtl, i)) return failed(failure_);
    std::string problem = write_file_bytes(join(folder_, base_ + ".mtl"), mtl);
    if (!problem.empty()) return failed("Could not write MTL: " + problem);

    const std::string obj_path = join(folder_, base_ + ".obj");
    problem = obj_.create(obj_path);
    if (!problem.empty()) return failed("Could not create OBJ: " + problem);
    obj_.buffer() += "# Exported by Velto\nmtllib " + base_ + ".mtl\n";
    problem = obj_.flush();
    if (!problem.empty()) return failed("Could not write OBJ header: " + problem);

    const bool walked = walk();
    problem = obj_.finish();
    if (!walked) {
      if (cut_short_) ::unlink(obj_path.c_str());  // never leave a partial export that looks whole
      return failed(failure_);
    }
    if (!problem.empty()) return failed("OBJ write error: " + problem);
    return ObjExport{obj_path, ""};
  }

 private:
  static ObjExport failed(std::string message) { return ObjExport{"", std::move(message)}; }

  bool stop(std::string message, bool cut_short) {
    failure_ = std::move(message);
    cut_short_ = cut_short;
    return false;
  }

  // One material block; writes the base-colour image the first time it is used.
  bool append_material(std::string& mtl, uint64_t index) {
    const GltfJson* material = gltf_entry(materials_, index);
    const GltfJson* pbr = gltf_member(material, "pbrMetallicRoughness");
    const GltfJson* factor = gltf_member(pbr, "baseColorFactor");
    if (factor != nullptr && !factor->is_array()) factor = nullptr;
    mtl += "\nnewmtl mat_";
    append_decimal(mtl, index);
    mtl += "\nKd";
    for (uint64_t c = 0; c < 3; ++c) {
      mtl += ' ';
      append_fixed(mtl, factor ? gltf_number(gltf_entry(factor, c), 0.85) : 0.85, 4);
    }
    mtl += "\nKa 0.0500 0.0500 0.0500\nKs 0.1500 0.1500 0.1500\nd 1.0\nillum 2\n";
    auto texture = texture_file(gltf_member(pbr, "baseColorTexture"));
    if (!texture) return false;
    if (!texture->empty()) mtl += "map_Kd " + *texture + "\n";
    return true;
  }

  // The texture file's name, "" when the chain has a gap, nothing on a write failure.
  std::optional<std::string> texture_file(const GltfJson* base_color_texture) {
    const GltfJson* textures = gltf_member(&document_, "textures");
    const GltfJson* images = gltf_member(&document_, "images");
    auto texture = gltf_index(base_color_texture, "index", textures);
    if (!texture) return "";
    auto image = gltf_index(gltf_entry(textures, *texture), "source", images);
    if (!image) return "";
    if (auto known = written_images_.find(*image); known != written_images_.end()) return known->second;

    const GltfJson* entry = gltf_entry(images, *image);
    const GltfJson* views = gltf_member(&document_, "bufferViews");
    auto view_index = gltf_index(entry, "bufferView", views);
    if (!view_index) return "";
    const GltfJson* view = gltf_entry(views, *view_index);
    const uint64_t offset = gltf_count(gltf_member(view, "byteOffset")).value_or(0);
    const uint64_t length = gltf_count(gltf_member(view, "byteLength")).value_or(0);
    uint64_t end;
    if (__builtin_add_overflow(offset, length, &end) || end > bin_.size()) return "";

    std::string name = base_ + "_tex_";
    append_decimal(name, *image);
    name += std::string(".") + image_extension(entry);
    std::string problem = write_file_bytes(join(folder_, name), bin_.substr(offset, length));
    if (!problem.empty()) {
      stop("Could not write texture: " + problem, false);
      return std::nullopt;
    }
    written_images_[*image] = name;
    return name;
  }

  // The scene's root nodes, or every node when no scene lists any.
  std::vector<uint64_t> roots() const {
    std::vector<uint64_t> list;
    const uint64_t scene = gltf_count(gltf_member(&document_, "scene")).value_or(0);
    const GltfJson* scene_nodes = gltf_member(gltf_entry(gltf_member(&document_, "scenes"), scene), "nodes");
    if (scene_nodes != nullptr && scene_nodes->is_array()) {
      for (const GltfJson& entry : *scene_nodes)
        if (auto index = gltf_count(&entry)) list.push_back(*index);
    } else if (nodes_ != nullptr && nodes_->is_array()) {
      for (uint64_t i = 0; i < nodes_->size(); ++i) list.push_back(i);
    }
    return list;
  }

  // Depth-first, pre-order. A node already on the current path is skipped,
  // so a children list that leads back up cannot loop.
  bool walk() {
    struct Pending {
      uint64_t node;
      uint64_t depth;
    };
    struct OnPath {
      uint64_t node;
      Mat4 world;
    };
    const uint64_t node_count = nodes_ != nullptr && nodes_->is_array() ? nodes_->size() : 0;
    uint64_t budget = saturating_add(limits_.node_visits_base, saturating_multiply(limits_.node_visits_per_node, node_count));
    std::vector<Pending> stack;
    std::vector<OnPath> path;
    std::vector<bool> on_path(node_count, false);
    auto push = [&](uint64_t node, uint64_t depth) {
      if (budget == 0) return false;
      --budget;
      stack.push_back(Pending{node, depth});
      return true;
    };

    std::vector<uint64_t> root_list = roots();
    for (auto it = root_list.rbegin(); it != root_list.rend(); ++it)
      if (!push(*it, 0)) return stop(kGraphTooLarge, true);
    while (!stack.empty()) {
      const Pending next = stack.back();
      stack.pop_back();
      while (path.size() > next.depth) {
        on_path[path.back().node] = false;
        path.pop_back();
      }
      const GltfJson* node = gltf_entry(nodes_, next.node);
      if (node == nullptr || on_path[next.node]) continue;
      const Mat4 world = multiply_mat4(path.empty() ? kIdentity : path.back().world, node_local_matrix(*node));
      path.push_back(OnPath{next.node, world});
      on_path[next.node] = true;

      const GltfJson* children = gltf_member(node, "children");
      if (children != nullptr && children->is_array())
        for (auto it = children->rbegin(); it != children->rend(); ++it)
          if (auto child = gltf_count(&*it))
            if (!push(*child, next.depth + 1)) return stop(kGraphTooLarge, true);

      auto mesh = gltf_index(node, "mesh", meshes_);
      if (!mesh) continue;
      const GltfJson* primitives = gltf_member(gltf_entry(meshes_, *mesh), "primitives");
      if (primitives == nullptr || !primitives->is_array()) continue;
      for (const GltfJson& primitive : *primitives)
        if (!write_primitive(primitive, world)) return false;
    }
    return true;
  }

  std::optional<AccessorView> attribute(const GltfJson* attributes, const char* name, uint32_t components) const {
    auto index = gltf_count(gltf_member(attributes, name));
    if (!index) return std::nullopt;
    return float_accessor_view(document_, bin_, *index, components);
  }

  bool write_primitive(const GltfJson& primitive, const Mat4& w) {
    auto mode = gltf_count(gltf_member(&primitive, "mode"));
    if (mode && *mode != 4) return true;  // points, lines, strips and fans
    const GltfJson* attributes = gltf_member(&primitive, "attributes");
    auto positions = attribute(attributes, "POSITION", 3);
    if (!positions) return true;
    auto normals = attribute(attributes, "NORMAL", 3);
    auto uvs = attribute(attributes, "TEXCOORD_0", 2);
    std::optional<AccessorView> indices;
    if (auto index = gltf_count(gltf_member(&primitive, "indices")))
      indices = index_accessor_view(document_, bin_, *index);
    auto material = gltf_index(&primitive, "material", materials_);

    const uint64_t n = positions->count;
    const uint64_t index_count = indices ? indices->count : n;
    uint64_t lines = n;
    lines = saturating_add(lines, uvs ? uvs->count : 0);
    lines = saturating_add(lines, normals ? normals->count : 0);
    lines = saturating_add(lines, (material ? 1 : 0) + index_count / 3);
    if (lines > limits_.max_obj_lines - lines_written_) return stop(kGeometryTooLarge, true);
    lines_written_ += lines;

    std::string& out = obj_.buffer();
    for (uint64_t e = 0; e < n; ++e) {
      const double x = positions->float_at(e, 0), y = positions->float_at(e, 1), z = positions->float_at(e, 2);
      out += 'v';
      for (int r = 0; r < 3; ++r) {
        out += ' ';
        append_fixed(out, w[r] * x + w[4 + r] * y + w[8 + r] * z + w[12 + r], 6);
      }
      out += '\n';
      if (!flushed()) return false;
    }
    for (uint64_t e = 0; uvs && e < uvs->count; ++e) {
      const float v = 1.0f - uvs->float_at(e, 1);
      out += "vt ";
      append_fixed(out, uvs->float_at(e, 0), 6);
      out += ' ';
      append_fixed(out, v, 6);
      out += '\n';
      if (!flushed()) return false;
    }
    for (uint64_t e = 0; normals && e < normals->count; ++e) {
      const double x = normals->float_at(e, 0), y = normals->float_at(e, 1), z = normals->float_at(e, 2);
      double t[3];
      for (int r = 0; r < 3; ++r) t[r] = w[r] * x + w[4 + r] * y + w[8 + r] * z;
      double length = std::sqrt(t[0] * t[0] + t[1] * t[1] + t[2] * t[2]);
      if (!(length >= 1e-8)) length = 1e-8;  // also when the length is not a number
      out += "vn";
      for (double c : t) {
        out += ' ';
        append_fixed(out, c / length, 6);
      }
      out += '\n';
      if (!flushed()) return false;
    }
    if (material) {
      out += "usemtl mat_";
      append_decimal(out, *material);
      out += '\n';
    }
    for (uint64_t face = 0; face < index_count / 3; ++face) {
      out += 'f';
      for (uint64_t k = 0; k < 3; ++k) {
        const uint64_t i = indices ? indices->index_at(face * 3 + k) : face * 3 + k;
        out += ' ';
        append_decimal(out, next_vertex_ + i);
        if (uvs) {
          out += '/';
          append_decimal(out, next_uv_ + i);
        }
        if (normals) {
          out += uvs ? "/" : "//";
          append_decimal(out, next_normal_ + i);
        }
      }
      out += '\n';
      if (!flushed()) return false;
    }
    next_vertex_ += n;
    if (uvs) next_uv_ += uvs->count;
    if (normals) next_normal_ += normals->count;
    return true;
  }

  bool flushed() {
    std::string problem = obj_.flush_when_full();
    return problem.empty() || stop("OBJ write error: " + problem, false);
  }

  const GltfJson& document_;
  const std::string_view bin_;
  const std::string& folder_;
  const std::string& base_;
  const ExportLimits& limits_;
  const GltfJson* const materials_;
  const GltfJson* const meshes_;
  const GltfJson* const nodes_;

  BufferedFile obj_;
  std::map<uint64_t, std::string> written_images_;
  uint64_t next_vertex_ = 1, next_uv_ = 1, next_normal_ = 1;
  uint64_t lines_written_ = 0;
  std::string failure_;
  bool cut_short_ = false;
};

}  // namespace

ObjExport convert_glb_bytes_to_obj(std::string_view glb, const std::string& folder, const std::string& base,
                                   const ExportLimits& limits) {
  if (glb.size() < 20 || read_u32le(glb, 0) != kGlbMagic || read_u32le(glb, 4) != 2)
    return ObjExport{"", "Invalid GLB header."};
  std::optional<GltfJson> document;
  std::optional<std::string_view> bin;
  for (const GlbChunk& chunk : walk_glb_chunks(glb)) {
    if (chunk.type == kGlbChunkJson) document = parse_gltf_json(chunk.body);  // the last one decides
    if (chunk.type == kGlbChunkBin) bin = chunk.body;
  }
  if (!document) return ObjExport{"", "Missing glTF JSON chunk."};
  if (!bin) return ObjExport{"", "Missing glTF BIN chunk."};
  const GltfJson* meshes = gltf_member(&*document, "meshes");
  if (meshes == nullptr || !meshes->is_array()) return ObjExport{"", "GLB has no meshes."};
  return Converter(*document, *bin, folder, base, limits).run();
}

ObjExport convert_glb_to_obj(const std::string& glb_path, const std::string& folder, const std::string& base,
                             const ExportLimits& limits) {
  std::string bytes;
  std::string problem = read_file_bytes(glb_path, bytes);
  if (!problem.empty()) return ObjExport{"", "Could not read GLB: " + problem};
  return convert_glb_bytes_to_obj(bytes, folder, base, limits);
}

}  // namespace velto
