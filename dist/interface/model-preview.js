// Interactive preview of a GLB model in the result dialog: reads the file in
// the page, draws it with WebGL 1 (drag to orbit, wheel to zoom) and hands
// back a small PNG of the first frame for the model's thumbnail.
// The reading and camera maths are pure so that Node can test them.
(function (root) {
  'use strict';

  const SAVED_MESSAGE = '3D model saved. Open the output folder to view it.';
  const NO_WEBGL_MESSAGE = '3D preview unavailable on this graphics driver.';
  const VIEW_LABEL = 'Interactive 3D model preview. Drag to rotate, scroll to zoom.';
  const HINT_TEXT = 'Drag to rotate \u00b7 Scroll to zoom';

  const GLB_MAGIC = 0x46546c67;
  const CHUNK_JSON = 0x4e4f534a;
  const CHUNK_BIN = 0x004e4942;

  // A hostile file must not freeze or exhaust the page: nodes reached through
  // shared children, drawn parts (each with its own buffers and draw call)
  // and expanded vertices are all bounded.
  const NODE_VISIT_BUDGET = 100000;
  const PRIMITIVE_BUDGET = 10000;
  const VERTEX_BUDGET = 9000000;

  const DEFAULT_COLOR = [0.84, 0.87, 0.9, 1];
  const FIT_EXTENT = 1.55;
  const THUMB_WIDTH = 128;
  const THUMB_HEIGHT = 96;
  const INITIAL_CAMERA = Object.freeze({ yaw: -0.55, pitch: 0.35, dist: 3.8, panX: 0, panY: 0 });

  const COMPONENTS = new Map([
    ['SCALAR', 1], ['VEC2', 2], ['VEC3', 3], ['VEC4', 4], ['MAT2', 4], ['MAT3', 9], ['MAT4', 16],
  ]);
  const COMPONENT_TYPES = new Map([
    [5120, { Type: Int8Array, size: 1, read: (dv, o) => dv.getInt8(o) }],
    [5121, { Type: Uint8Array, size: 1, read: (dv, o) => dv.getUint8(o) }],
    [5122, { Type: Int16Array, size: 2, read: (dv, o) => dv.getInt16(o, true) }],
    [5123, { Type: Uint16Array, size: 2, read: (dv, o) => dv.getUint16(o, true) }],
    [5125, { Type: Uint32Array, size: 4, read: (dv, o) => dv.getUint32(o, true) }],
    [5126, { Type: Float32Array, size: 4, read: (dv, o) => dv.getFloat32(o, true) }],
  ]);

  // ---- value helpers -------------------------------------------------------

  class ModelUnreadable extends Error {
    constructor(reason) {
      super(reason);
      this.name = 'ModelUnreadable';
    }
  }

  function present(value) {
    return value !== undefined && value !== null;
  }

  function isObject(value) {
    return value !== null && typeof value === 'object' && !Array.isArray(value);
  }

  function isIndex(value) {
    return Number.isSafeInteger(value) && value >= 0;
  }

  function entryAt(list, index) {
    return Array.isArray(list) && isIndex(index) && index < list.length ? list[index] : undefined;
  }

  // Absent counts as 0; anything but a non-negative integer is invalid (-1).
  function offsetOf(value) {
    if (!present(value)) return 0;
    return isIndex(value) ? value : -1;
  }

  function numberAt(list, index) {
    const v = Array.isArray(list) ? list[index] : undefined;
    return typeof v === 'number' ? v : NaN;
  }

  function clamp(value, low, high) {
    return Math.min(high, Math.max(low, value));
  }

  // ---- container -----------------------------------------------------------

  // Tag checks rather than instanceof, so buffers from another frame pass too.
  function isArrayBuffer(data) {
    return Object.prototype.toString.call(data) === '[object ArrayBuffer]';
  }

  function toBytes(data) {
    if (ArrayBuffer.isView(data)) return new Uint8Array(data.buffer, data.byteOffset, data.byteLength);
    if (isArrayBuffer(data)) return new Uint8Array(data);
    throw new ModelUnreadable('not a byte buffer');
  }

  function decodeJson(body) {
    try {
      return JSON.parse(new TextDecoder('utf-8').decode(body));
    } catch (err) {
      throw new ModelUnreadable('the JSON chunk does not parse');
    }
  }

  // Later JSON and BIN chunks replace earlier ones; a body that does not fit ends the walk.
  function readChunks(bytes) {
    if (bytes.length < 20) throw new ModelUnreadable('header too short');
    const dv = new DataView(bytes.buffer, bytes.byteOffset, bytes.byteLength);
    if (dv.getUint32(0, true) !== GLB_MAGIC || dv.getUint32(4, true) !== 2) {
      throw new ModelUnreadable('not a GLB version 2 file');
    }
    let json;
    let bin = null;
    let at = 12;
    while (bytes.length - at >= 8) {
      const length = dv.getUint32(at, true);
      const type = dv.getUint32(at + 4, true);
      const body = at + 8;
      if (length > bytes.length - body) break;
      if (type === CHUNK_JSON) json = decodeJson(bytes.subarray(body, body + length));
      else if (type === CHUNK_BIN) bin = bytes.subarray(body, body + length);
      at = body + length;
    }
    if (!isObject(json) || !Array.isArray(json.meshes)) throw new ModelUnreadable('no mesh list');
    return { doc: json, bin };
  }

  // ---- accessors -----------------------------------------------------------

  // Answers a typed list, or null when unreadable; a range outside the BIN
  // chunk makes the whole model unreadable.
  function readAccessor(doc, bin, index) {
    const accessor = entryAt(doc.accessors, index);
    if (!isObject(accessor) || !bin) return null;
    const view = entryAt(doc.bufferViews, accessor.bufferView);
    if (!isObject(view)) return null;
    const kind = COMPONENT_TYPES.get(accessor.componentType);
    if (!kind) return null;
    const comps = COMPONENTS.get(accessor.type) || 1;
    const count = accessor.count;
    const viewOffset = offsetOf(view.byteOffset);
    const ownOffset = offsetOf(accessor.byteOffset);
    if (!isIndex(count) || viewOffset < 0 || ownOffset < 0) return null;
    const elementSize = comps * kind.size;
    let stride = elementSize;
    if (present(view.byteStride)) {
      if (!isIndex(view.byteStride) || view.byteStride < elementSize) return null;
      stride = view.byteStride;
    }
    if (count === 0) return new kind.Type(0);
    const start = viewOffset + ownOffset;
    // Plain doubles: safe integers cannot wrap, and a huge product only compares larger.
    const end = start + (count - 1) * stride + elementSize;
    if (!(end <= bin.length)) throw new ModelUnreadable('accessor outside the BIN chunk');
    const out = new kind.Type(count * comps);
    const dv = new DataView(bin.buffer, bin.byteOffset, bin.byteLength);
    const read = kind.read;
    const size = kind.size;
    let k = 0;
    for (let e = 0, o = start; e < count; e++, o += stride) {
      for (let j = 0; j < comps; j++) out[k++] = read(dv, o + j * size);
    }
    return out;
  }

  // ---- matrices (column-major, 32-bit) --------------------------------------

  const IDENTITY = new Float32Array([1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1]);

  function listOf(value, length) {
    const out = new Array(length);
    for (let i = 0; i < length; i++) out[i] = numberAt(value, i);
    return out;
  }

  // A field absent as a whole takes its default; a short or mistyped one spoils the matrix (NaN).
  function localMatrix(node) {
    if (present(node.matrix)) return new Float32Array(listOf(node.matrix, 16));
    const [tx, ty, tz] = present(node.translation) ? listOf(node.translation, 3) : [0, 0, 0];
    const [x, y, z, w] = present(node.rotation) ? listOf(node.rotation, 4) : [0, 0, 0, 1];
    const [sx, sy, sz] = present(node.scale) ? listOf(node.scale, 3) : [1, 1, 1];
    const X = 2 * x;
    const Y = 2 * y;
    const Z = 2 * z;
    return new Float32Array([
      (1 - (y * Y + z * Z)) * sx, (x * Y + w * Z) * sx, (x * Z - w * Y) * sx, 0,
      (x * Y - w * Z) * sy, (1 - (z * Z + x * X)) * sy, (y * Z + w * X) * sy, 0,
      (x * Z + w * Y) * sz, (y * Z - w * X) * sz, (1 - (y * Y + x * X)) * sz, 0,
      tx, ty, tz, 1,
    ]);
  }

  function multiply(a, b) {
    const out = new Float32Array(16);
    for (let col = 0; col < 4; col++) {
      for (let row = 0; row < 4; row++) {
        let sum = 0;
        for (let k = 0; k < 4; k++) sum += a[k * 4 + row] * b[col * 4 + k];
        out[col * 4 + row] = sum;
      }
    }
    return out;
  }

  function perspective(fovY, aspect, near, far) {
    const f = 1 / Math.tan(fovY / 2);
    const nf = 1 / (near - far);
    return new Float32Array([
      f / aspect, 0, 0, 0,
      0, f, 0, 0,
      0, 0, (far + near) * nf, -1,
      0, 0, 2 * far * near * nf, 0,
    ]);
  }

  function rotationX(angle) {
    const c = Math.cos(angle);
    const s = Math.sin(angle);
    return new Float32Array([1, 0, 0, 0, 0, c, s, 0, 0, -s, c, 0, 0, 0, 0, 1]);
  }

  function rotationY(angle) {
    const c = Math.cos(angle);
    const s = Math.sin(angle);
    return new Float32Array([c, 0, -s, 0, 0, 1, 0, 0, s, 0, c, 0, 0, 0, 0, 1]);
  }

  function translation(x, y, z) {
    return new Float32Array([1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, x, y, z, 1]);
  }

  function viewMatrix(camera) {
    const t = translation(camera.panX, camera.panY, -camera.dist);
    return multiply(multiply(t, rotationX(camera.pitch)), rotationY(camera.yaw));
  }

  // ---- camera --------------------------------------------------------------

  function initialCamera() {
    return Object.assign({}, INITIAL_CAMERA);
  }

  function rotateCamera(camera, dx, dy) {
    camera.yaw += dx * 0.012;
    camera.pitch = clamp(camera.pitch + dy * 0.012, -1.45, 1.45);
  }

  function panCamera(camera, dx, dy) {
    camera.panX += dx * camera.dist * 0.0025;
    camera.panY -= dy * camera.dist * 0.0025;
  }

  function zoomCamera(camera, deltaY) {
    camera.dist = clamp(camera.dist * (deltaY > 0 ? 1.1 : 0.9), 1.2, 12);
  }

  // ---- geometry --------------------------------------------------------------

  // Cross product of (second - first) and (third - first) for every triangle.
  function flatNormals(positions, count) {
    const normals = new Float32Array(count * 3);
    for (let t = 0; t + 2 < count; t += 3) {
      const p = t * 3;
      const ax = positions[p + 3] - positions[p];
      const ay = positions[p + 4] - positions[p + 1];
      const az = positions[p + 5] - positions[p + 2];
      const bx = positions[p + 6] - positions[p];
      const by = positions[p + 7] - positions[p + 1];
      const bz = positions[p + 8] - positions[p + 2];
      let nx = ay * bz - az * by;
      let ny = az * bx - ax * bz;
      let nz = ax * by - ay * bx;
      const length = Math.hypot(nx, ny, nz);
      const d = length > 0 ? length : 1;
      nx /= d; ny /= d; nz /= d;
      for (let v = 0; v < 9; v += 3) {
        normals[p + v] = nx;
        normals[p + v + 1] = ny;
        normals[p + v + 2] = nz;
      }
    }
    return normals;
  }

  function transformPoints(source, m, total) {
    const out = new Float32Array(total * 3);
    for (let i = 0; i < total * 3; i += 3) {
      const x = source[i];
      const y = source[i + 1];
      const z = source[i + 2];
      out[i] = m[0] * x + m[4] * y + m[8] * z + m[12];
      out[i + 1] = m[1] * x + m[5] * y + m[9] * z + m[13];
      out[i + 2] = m[2] * x + m[6] * y + m[10] * z + m[14];
    }
    return out;
  }

  function transformNormals(source, m, total) {
    const out = new Float32Array(total * 3);
    for (let i = 0; i < total * 3; i += 3) {
      const x = m[0] * source[i] + m[4] * source[i + 1] + m[8] * source[i + 2];
      const y = m[1] * source[i] + m[5] * source[i + 1] + m[9] * source[i + 2];
      const z = m[2] * source[i] + m[6] * source[i + 1] + m[10] * source[i + 2];
      const length = Math.hypot(x, y, z);
      const d = length > 0 ? length : 1;
      out[i] = x / d;
      out[i + 1] = y / d;
      out[i + 2] = z / d;
    }
    return out;
  }

  // Expands per index into a plain triangle list. A triangle that names a
  // vertex the primitive does not have is left out.
  function expand(indices, total, count, worldPositions, worldNormals, uvSource) {
    const positions = new Float32Array(count * 3);
    const normals = worldNormals ? new Float32Array(count * 3) : null;
    const uvs = new Float32Array(count * 2);
    let written = 0;
    const copy = (i) => {
      const from = i * 3;
      const to = written * 3;
      positions[to] = worldPositions[from];
      positions[to + 1] = worldPositions[from + 1];
      positions[to + 2] = worldPositions[from + 2];
      if (normals) {
        normals[to] = worldNormals[from];
        normals[to + 1] = worldNormals[from + 1];
        normals[to + 2] = worldNormals[from + 2];
      }
      if (uvSource) {
        uvs[written * 2] = uvSource[i * 2];
        uvs[written * 2 + 1] = uvSource[i * 2 + 1];
      }
      written++;
    };
    for (let t = 0; t < count; t += 3) {
      const a = indices ? indices[t] : t;
      const b = indices ? indices[t + 1] : t + 1;
      const c = indices ? indices[t + 2] : t + 2;
      if (!(isVertex(a, total) && isVertex(b, total) && isVertex(c, total))) continue;
      copy(a);
      copy(b);
      copy(c);
    }
    if (written === count) return { positions, normals, uvs, count };
    return {
      positions: positions.slice(0, written * 3),
      normals: normals && normals.slice(0, written * 3),
      uvs: uvs.slice(0, written * 2),
      count: written,
    };
  }

  function isVertex(index, total) {
    return Number.isInteger(index) && index >= 0 && index < total;
  }

  // ---- materials -------------------------------------------------------------

  function baseColorOf(pbr) {
    const factor = pbr && pbr.baseColorFactor;
    if (!Array.isArray(factor) || factor.length < 3) return DEFAULT_COLOR.slice();
    const color = factor.slice(0, Math.min(4, factor.length));
    return color.every((c) => typeof c === 'number' && Number.isFinite(c)) ? color : DEFAULT_COLOR.slice();
  }

  function pbrOf(doc, primitive) {
    const material = present(primitive.material) ? entryAt(doc.materials, primitive.material) : undefined;
    return isObject(material) && isObject(material.pbrMetallicRoughness) ? material.pbrMetallicRoughness : null;
  }

  function imageMime(image) {
    const type = image.mimeType;
    return typeof type === 'string' && /^image\/[a-z0-9.+-]+$/i.test(type) ? type : 'image/png';
  }

  // The embedded image as a blob; one blob per image, shared by its primitives.
  function imageBlob(state, imageIndex) {
    if (state.images.has(imageIndex)) return state.images.get(imageIndex);
    let blob = null;
    const image = entryAt(state.doc.images, imageIndex);
    if (isObject(image) && present(image.bufferView) && state.bin && typeof Blob !== 'undefined') {
      const view = entryAt(state.doc.bufferViews, image.bufferView);
      const offset = isObject(view) ? offsetOf(view.byteOffset) : -1;
      const length = isObject(view) ? offsetOf(view.byteLength) : -1;
      if (offset >= 0 && length >= 0 && offset + length <= state.bin.length) {
        blob = new Blob([state.bin.slice(offset, offset + length)], { type: imageMime(image) });
      }
    }
    state.images.set(imageIndex, blob);
    return blob;
  }

  function textureOf(state, pbr) {
    const ref = pbr && pbr.baseColorTexture;
    if (!isObject(ref) || !present(ref.index)) return null;
    const texture = entryAt(state.doc.textures, ref.index);
    if (!isObject(texture) || !isIndex(texture.source)) return null;
    return imageBlob(state, texture.source);
  }

  // ---- primitives and the node walk -----------------------------------------

  function accessorOf(state, index) {
    if (!state.accessors.has(index)) state.accessors.set(index, readAccessor(state.doc, state.bin, index));
    return state.accessors.get(index);
  }

  function attributeOf(state, attributes, name, perVertex, total) {
    if (!present(attributes[name])) return null;
    const list = accessorOf(state, attributes[name]);
    return list && list.length >= total * perVertex ? list : null;
  }

  function buildPrimitive(state, primitive, world) {
    if (!isObject(primitive)) return null;
    if (present(primitive.mode) && primitive.mode !== 4) return null;
    const attributes = isObject(primitive.attributes) ? primitive.attributes : {};
    const source = present(attributes.POSITION) ? accessorOf(state, attributes.POSITION) : null;
    if (!source || source.length < 9) return null;
    const total = Math.floor(source.length / 3);
    const indices = present(primitive.indices) ? accessorOf(state, primitive.indices) : null;
    let count = indices ? indices.length : total;
    count -= count % 3;
    if (count > VERTEX_BUDGET - state.vertices) throw new ModelUnreadable('too many vertices to draw');
    state.vertices += count;
    const normalSource = attributeOf(state, attributes, 'NORMAL', 3, total);
    const uvSource = attributeOf(state, attributes, 'TEXCOORD_0', 2, total);
    const worldPositions = transformPoints(source, world, total);
    const worldNormals = normalSource ? transformNormals(normalSource, world, total) : null;
    const drawn = expand(indices, total, count, worldPositions, worldNormals, uvSource);
    const pbr = pbrOf(state.doc, primitive);
    return {
      positions: drawn.positions,
      normals: drawn.normals || flatNormals(drawn.positions, drawn.count),
      uvs: drawn.uvs,
      count: drawn.count,
      color: baseColorOf(pbr),
      textureBlob: uvSource ? textureOf(state, pbr) : null,
    };
  }

  function rootsOf(doc) {
    const nodes = Array.isArray(doc.nodes) ? doc.nodes : [];
    const scene = entryAt(doc.scenes, present(doc.scene) ? doc.scene : 0);
    let roots;
    if (isObject(scene) && Array.isArray(scene.nodes)) roots = scene.nodes;
    else roots = nodes.length ? [0] : [];
    return roots.length ? roots : nodes.map((_, i) => i);
  }

  // Depth-first, parents before children. A node met again on its own path
  // or a walk past the budget makes the model unreadable.
  function walkNodes(doc, roots, visit) {
    const nodes = Array.isArray(doc.nodes) ? doc.nodes : [];
    const onPath = new Uint8Array(nodes.length);
    const budget = Math.max(NODE_VISIT_BUDGET, nodes.length);
    let visits = 0;
    const stack = [];
    for (let i = roots.length - 1; i >= 0; i--) stack.push({ index: roots[i], parent: IDENTITY });
    while (stack.length) {
      const item = stack.pop();
      if (item.leave !== undefined) {
        onPath[item.leave] = 0;
        continue;
      }
      const node = entryAt(nodes, item.index);
      if (!isObject(node)) continue;
      if (onPath[item.index]) throw new ModelUnreadable('the node hierarchy leads back into itself');
      if (++visits > budget) throw new ModelUnreadable('the node hierarchy is too large');
      const world = multiply(item.parent, localMatrix(node));
      visit(node, world);
      onPath[item.index] = 1;
      stack.push({ leave: item.index });
      const children = Array.isArray(node.children) ? node.children : [];
      for (let c = children.length - 1; c >= 0; c--) stack.push({ index: children[c], parent: world });
    }
  }

  // Centres the model and scales its largest extent to 1.55 units.
  function fitModel(primitives) {
    const min = [Infinity, Infinity, Infinity];
    const max = [-Infinity, -Infinity, -Infinity];
    for (const p of primitives) {
      const a = p.positions;
      for (let i = 0; i < a.length; i++) {
        const v = a[i];
        const axis = i % 3;
        if (v < min[axis]) min[axis] = v;
        if (v > max[axis]) max[axis] = v;
      }
    }
    const centre = [0, 1, 2].map((k) => (min[k] <= max[k] ? (min[k] + max[k]) / 2 : 0));
    const span = Math.max(...[0, 1, 2].map((k) => (min[k] <= max[k] ? max[k] - min[k] : 0)), 0.001);
    const scale = FIT_EXTENT / span;
    let lowest = Infinity;
    for (const p of primitives) {
      const a = p.positions;
      for (let i = 0; i < a.length; i++) a[i] = (a[i] - centre[i % 3]) * scale;
      for (let i = 1; i < a.length; i += 3) if (a[i] < lowest) lowest = a[i];
    }
    return { centre, scale, baseY: Number.isFinite(lowest) ? lowest : -0.75 };
  }

  function parseGlb(data) {
    const { doc, bin } = readChunks(toBytes(data));
    const state = { doc, bin, accessors: new Map(), images: new Map(), vertices: 0 };
    const primitives = [];
    walkNodes(doc, rootsOf(doc), (node, world) => {
      if (typeof node.mesh !== 'number') return;
      const mesh = entryAt(doc.meshes, node.mesh);
      const list = isObject(mesh) && Array.isArray(mesh.primitives) ? mesh.primitives : [];
      for (const primitive of list) {
        const built = buildPrimitive(state, primitive, world);
        if (!built || built.count === 0) continue;
        if (primitives.length === PRIMITIVE_BUDGET) throw new ModelUnreadable('too many parts to draw');
        primitives.push(built);
      }
    });
    if (!primitives.length) throw new ModelUnreadable('no drawable primitive');
    const fit = fitModel(primitives);
    return { primitives, baseY: fit.baseY };
  }

  // ---- floor ------------------------------------------------------------------

  function gridLines(baseY) {
    const out = [];
    for (let i = 0; i <= 16; i++) {
      const v = -1.6 + i * 0.2;
      out.push(-1.6, baseY, v, 1.6, baseY, v);
      out.push(v, baseY, -1.6, v, baseY, 1.6);
    }
    return new Float32Array(out);
  }

  function shadowSquare(baseY) {
    const y = baseY + 0.001;
    return new Float32Array([-1.4, y, -1.4, 1.4, y, -1.4, 1.4, y, 1.4, -1.4, y, -1.4, 1.4, y, 1.4, -1.4, y, 1.4]);
  }

  // ---- WebGL renderer -----------------------------------------------------------

  const VERTEX_SHADER = `
attribute vec3 aPosition;
attribute vec3 aNormal;
attribute vec2 aUv;
uniform mat4 uProjection;
uniform mat4 uView;
varying vec3 vNormal;
varying vec3 vWorld;
varying vec2 vUv;
void main() {
  vNormal = (uView * vec4(aNormal, 0.0)).xyz;
  vWorld = aPosition;
  vUv = aUv;
  gl_Position = uProjection * uView * vec4(aPosition, 1.0);
}`;

  const FRAGMENT_SHADER = `
precision mediump float;
uniform int uMode;
uniform vec4 uColor;
uniform bool uTextured;
uniform sampler2D uTexture;
varying vec3 vNormal;
varying vec3 vWorld;
varying vec2 vUv;
void main() {
  float r = length(vWorld.xz);
  if (uMode == 1) {
    gl_FragColor = vec4(uColor.rgb, uColor.a * (1.0 - smoothstep(0.9, 1.55, r)));
    return;
  }
  if (uMode == 2) {
    gl_FragColor = vec4(uColor.rgb, exp(-2.8 * r * r) * 0.16);
    return;
  }
  vec4 base = uColor;
  if (uTextured) base *= texture2D(uTexture, vUv);
  float len = length(vNormal);
  vec3 n = len > 0.0 ? vNormal / len : vec3(0.0, 0.0, 1.0);
  vec3 key = normalize(vec3(0.45, 0.80, 0.65));
  vec3 fill = normalize(vec3(-0.65, -0.20, 0.45));
  vec3 halfway = normalize(key + vec3(0.0, 0.0, 1.0));
  float diffuse = max(dot(n, key), 0.0) * 0.62 + max(dot(n, fill), 0.0) * 0.22;
  float specular = pow(max(dot(n, halfway), 0.0), 32.0) * 0.14;
  float rim = pow(1.0 - max(n.z, 0.0), 2.5) * 0.12;
  float ambient = 0.30 + 0.12 * n.y;
  vec3 color = base.rgb * (ambient + diffuse) + vec3(specular) + vec3(0.88, 0.93, 1.0) * rim;
  gl_FragColor = vec4(color, base.a);
}`;

  function compile(gl, type, source) {
    const shader = gl.createShader(type);
    gl.shaderSource(shader, source);
    gl.compileShader(shader);
    if (!gl.getShaderParameter(shader, gl.COMPILE_STATUS)) {
      const log = gl.getShaderInfoLog(shader);
      gl.deleteShader(shader);
      throw new Error('shader: ' + log);
    }
    return shader;
  }

  function linkProgram(gl) {
    const vs = compile(gl, gl.VERTEX_SHADER, VERTEX_SHADER);
    const fs = compile(gl, gl.FRAGMENT_SHADER, FRAGMENT_SHADER);
    const program = gl.createProgram();
    gl.attachShader(program, vs);
    gl.attachShader(program, fs);
    gl.linkProgram(program);
    gl.deleteShader(vs);
    gl.deleteShader(fs);
    if (!gl.getProgramParameter(program, gl.LINK_STATUS)) {
      const log = gl.getProgramInfoLog(program);
      gl.deleteProgram(program);
      throw new Error('program: ' + log);
    }
    return program;
  }

  function createRenderer(gl, model) {
    const resources = { buffers: [], textures: [], program: null };
    const program = linkProgram(gl);
    resources.program = program;
    const loc = {
      position: gl.getAttribLocation(program, 'aPosition'),
      normal: gl.getAttribLocation(program, 'aNormal'),
      uv: gl.getAttribLocation(program, 'aUv'),
      projection: gl.getUniformLocation(program, 'uProjection'),
      view: gl.getUniformLocation(program, 'uView'),
      mode: gl.getUniformLocation(program, 'uMode'),
      color: gl.getUniformLocation(program, 'uColor'),
      textured: gl.getUniformLocation(program, 'uTextured'),
      texture: gl.getUniformLocation(program, 'uTexture'),
    };

    function buffer(data) {
      const b = gl.createBuffer();
      resources.buffers.push(b);
      gl.bindBuffer(gl.ARRAY_BUFFER, b);
      gl.bufferData(gl.ARRAY_BUFFER, data, gl.STATIC_DRAW);
      return b;
    }

    function placeholderTexture() {
      const t = gl.createTexture();
      resources.textures.push(t);
      gl.bindTexture(gl.TEXTURE_2D, t);
      gl.texImage2D(gl.TEXTURE_2D, 0, gl.RGBA, 1, 1, 0, gl.RGBA, gl.UNSIGNED_BYTE, new Uint8Array([235, 238, 242, 255]));
      return t;
    }

    function mesh(positions, normals, uvs, count) {
      return { position: buffer(positions), normal: buffer(normals), uv: buffer(uvs), count };
    }

    const gridCount = 68;
    const grid = mesh(gridLines(model.baseY), new Float32Array(gridCount * 3), new Float32Array(gridCount * 2), gridCount);
    const shadow = mesh(shadowSquare(model.baseY), new Float32Array(18), new Float32Array(12), 6);
    const textures = new Map();
    const parts = model.primitives.map((p) => {
      const part = mesh(p.positions, p.normals, p.uvs, p.count);
      part.color = p.color.length === 3 ? p.color.concat(1) : p.color;
      if (p.textureBlob) {
        if (!textures.has(p.textureBlob)) textures.set(p.textureBlob, placeholderTexture());
        part.texture = textures.get(p.textureBlob);
      }
      return part;
    });

    function bindMesh(m) {
      const attributes = [[loc.position, m.position, 3], [loc.normal, m.normal, 3], [loc.uv, m.uv, 2]];
      for (const [where, b, size] of attributes) {
        if (where < 0) continue;
        gl.bindBuffer(gl.ARRAY_BUFFER, b);
        gl.enableVertexAttribArray(where);
        gl.vertexAttribPointer(where, size, gl.FLOAT, false, 0, 0);
      }
    }

    function draw(camera, width, height) {
      gl.viewport(0, 0, width, height);
      gl.clearColor(0, 0, 0, 0);
      gl.clear(gl.COLOR_BUFFER_BIT | gl.DEPTH_BUFFER_BIT);
      gl.enable(gl.DEPTH_TEST);
      gl.enable(gl.BLEND);
      // Colour blends source-alpha over; alpha adds up so the canvas stays validly premultiplied.
      gl.blendFuncSeparate(gl.SRC_ALPHA, gl.ONE_MINUS_SRC_ALPHA, gl.ONE, gl.ONE_MINUS_SRC_ALPHA);
      gl.useProgram(program);
      gl.uniformMatrix4fv(loc.projection, false, perspective((40 * Math.PI) / 180, width / height, 0.1, 100));
      gl.uniformMatrix4fv(loc.view, false, viewMatrix(camera));
      gl.uniform1i(loc.texture, 0);
      gl.uniform1i(loc.textured, 0);

      gl.depthMask(false);
      gl.uniform1i(loc.mode, 1);
      gl.uniform4f(loc.color, 0.12, 0.22, 0.32, 0.13);
      bindMesh(grid);
      gl.drawArrays(gl.LINES, 0, grid.count);
      gl.uniform1i(loc.mode, 2);
      gl.uniform4f(loc.color, 0.08, 0.12, 0.18, 1);
      bindMesh(shadow);
      gl.drawArrays(gl.TRIANGLES, 0, shadow.count);
      gl.depthMask(true);

      gl.uniform1i(loc.mode, 0);
      gl.activeTexture(gl.TEXTURE0);
      for (const part of parts) {
        gl.uniform4fv(loc.color, part.color);
        gl.uniform1i(loc.textured, part.texture ? 1 : 0);
        if (part.texture) gl.bindTexture(gl.TEXTURE_2D, part.texture);
        bindMesh(part);
        gl.drawArrays(gl.TRIANGLES, 0, part.count);
      }
    }

    function uploadTexture(blob, image) {
      const t = textures.get(blob);
      if (!t) return;
      gl.bindTexture(gl.TEXTURE_2D, t);
      gl.pixelStorei(gl.UNPACK_FLIP_Y_WEBGL, false);
      gl.texImage2D(gl.TEXTURE_2D, 0, gl.RGBA, gl.RGBA, gl.UNSIGNED_BYTE, image);
      gl.texParameteri(gl.TEXTURE_2D, gl.TEXTURE_WRAP_S, gl.CLAMP_TO_EDGE);
      gl.texParameteri(gl.TEXTURE_2D, gl.TEXTURE_WRAP_T, gl.CLAMP_TO_EDGE);
      gl.texParameteri(gl.TEXTURE_2D, gl.TEXTURE_MIN_FILTER, gl.LINEAR);
      gl.texParameteri(gl.TEXTURE_2D, gl.TEXTURE_MAG_FILTER, gl.LINEAR);
    }

    // The context outlives the renderer (it serves the next viewer): no
    // attribute array is left pointing at a deleted buffer.
    function dispose() {
      for (const where of [loc.position, loc.normal, loc.uv]) if (where >= 0) gl.disableVertexAttribArray(where);
      for (const b of resources.buffers) gl.deleteBuffer(b);
      for (const t of resources.textures) gl.deleteTexture(t);
      gl.deleteProgram(resources.program);
      resources.buffers = [];
      resources.textures = [];
    }

    return { draw, uploadTexture, dispose, textureBlobs: Array.from(textures.keys()) };
  }

  // ---- the viewer in the page -------------------------------------------------

  async function readSource(source) {
    if (isArrayBuffer(source) || ArrayBuffer.isView(source)) return toBytes(source);
    if (source && typeof source.arrayBuffer === 'function') return new Uint8Array(await source.arrayBuffer());
    throw new Error('the model source gives no bytes');
  }

  function getContext(canvas) {
    const attributes = { antialias: true, alpha: true };
    try {
      return canvas.getContext('webgl', attributes) || canvas.getContext('experimental-webgl', attributes);
    } catch (err) {
      return null;
    }
  }

  // One canvas with its WebGL context serves every viewer in turn: a context
  // made for each model shown and then dropped is not given back in full by
  // the web view, whose process grew by megabytes with every model.
  let spare = null;

  function takeCanvas(doc) {
    const kept = spare;
    spare = null;
    if (kept && kept.canvas.ownerDocument === doc && !kept.gl.isContextLost()) return kept.canvas;
    return doc.createElement('canvas');
  }

  // A 1 x 1 drawing buffer: the last model's picture is gone and its memory freed.
  function keepCanvas(canvas, gl) {
    if (!gl || gl.isContextLost()) return;
    canvas.width = 1;
    canvas.height = 1;
    spare = { canvas, gl };
  }

  function buildView(doc) {
    const view = doc.createElement('div');
    view.className = 'output-view output-view-3d';
    view.setAttribute('role', 'region');
    view.setAttribute('aria-label', VIEW_LABEL);
    Object.assign(view.style, {
      position: 'relative',
      height: '220px',
      overflow: 'hidden',
      cursor: 'grab',
      touchAction: 'none',
      background: 'radial-gradient(ellipse at 50% 38%, #f9fbfc, #e5ebf1)',
    });
    const canvas = takeCanvas(doc);
    Object.assign(canvas.style, { display: 'block', width: '100%', height: '100%' });
    const hint = doc.createElement('div');
    hint.className = 'output-3d-hint';
    hint.textContent = HINT_TEXT;
    Object.assign(hint.style, {
      position: 'absolute',
      left: '50%',
      bottom: '8px',
      transform: 'translateX(-50%)',
      padding: '4px 10px',
      borderRadius: '999px',
      font: '11px/1.3 system-ui, sans-serif',
      color: '#fff',
      whiteSpace: 'nowrap',
      background: 'rgba(30, 41, 59, 0.74)',
      backdropFilter: 'blur(6px)',
      webkitBackdropFilter: 'blur(6px)',
      pointerEvents: 'none',
      transition: 'opacity 400ms ease',
    });
    view.append(canvas, hint);
    return { view, canvas, hint };
  }

  class Viewer {
    constructor(host, options) {
      this.host = host;
      this.onThumbnail = typeof options.onThumbnail === 'function' ? options.onThumbnail : null;
      this.doc = host.ownerDocument;
      this.win = this.doc.defaultView;
      this.disposed = false;
      this.frameId = 0;
      this.dirty = true;
      this.thumbnailSent = false;
      this.camera = initialCamera();
      this.drag = null;
      this.renderer = null;
      this.gl = null;
      this.objectUrls = [];
      this.message = null;
      Object.assign(this, buildView(this.doc));
      this.host.appendChild(this.view);
      this.hintTimer = this.win.setTimeout(() => this.hideHint(), 3000);
      this.wire();
    }

    async start(source) {
      try {
        const bytes = await readSource(source);
        if (this.disposed) return;
        const model = parseGlb(bytes);
        const gl = getContext(this.canvas);
        if (!gl) return this.showMessage(NO_WEBGL_MESSAGE);
        this.gl = gl;
        this.renderer = createRenderer(gl, model);
        this.loadTextures();
        this.frameId = this.win.requestAnimationFrame(this.frame);
      } catch (err) {
        if (!this.disposed) this.showMessage(SAVED_MESSAGE);
      }
    }

    wire() {
      this.frame = this.frame.bind(this);
      this.handlers = {
        pointerdown: (e) => this.press(e),
        wheel: (e) => this.wheel(e),
        dblclick: () => this.change(() => Object.assign(this.camera, INITIAL_CAMERA)),
        contextmenu: (e) => e.preventDefault(),
      };
      this.windowHandlers = {
        pointermove: (e) => this.move(e),
        pointerup: () => { this.drag = null; },
        pointercancel: () => { this.drag = null; },
      };
      for (const [name, fn] of Object.entries(this.handlers)) this.view.addEventListener(name, fn, { passive: false });
      for (const [name, fn] of Object.entries(this.windowHandlers)) this.win.addEventListener(name, fn);
    }

    unwire() {
      for (const [name, fn] of Object.entries(this.handlers)) this.view.removeEventListener(name, fn, { passive: false });
      for (const [name, fn] of Object.entries(this.windowHandlers)) this.win.removeEventListener(name, fn);
    }

    change(apply) {
      apply();
      this.dirty = true;
    }

    press(e) {
      this.hideHint();
      try {
        this.view.setPointerCapture(e.pointerId);
      } catch (err) {
        // Synthetic or already-released pointers cannot be captured; the window listeners still follow.
      }
      this.drag = { x: e.clientX, y: e.clientY, pan: e.button === 1 || e.button === 2 || e.shiftKey };
    }

    move(e) {
      if (!this.drag) return;
      const dx = e.clientX - this.drag.x;
      const dy = e.clientY - this.drag.y;
      this.drag.x = e.clientX;
      this.drag.y = e.clientY;
      const pan = this.drag.pan;
      this.change(() => (pan ? panCamera : rotateCamera)(this.camera, dx, dy));
    }

    wheel(e) {
      this.hideHint();
      e.preventDefault();
      this.change(() => zoomCamera(this.camera, e.deltaY));
    }

    hideHint() {
      this.win.clearTimeout(this.hintTimer);
      this.hint.style.opacity = '0';
    }

    loadTextures() {
      for (const blob of this.renderer.textureBlobs) {
        const url = this.win.URL.createObjectURL(blob);
        this.objectUrls.push(url);
        const image = new this.win.Image();
        image.onload = () => {
          if (this.disposed) return;
          this.renderer.uploadTexture(blob, image);
          this.thumbnailSent = false;
          this.dirty = true;
        };
        image.src = url;
      }
    }

    frame() {
      this.frameId = 0;
      if (this.disposed) return;
      this.resize();
      if (this.dirty) {
        this.dirty = false;
        this.renderer.draw(this.camera, this.canvas.width, this.canvas.height);
        this.sendThumbnail();
      }
      this.frameId = this.win.requestAnimationFrame(this.frame);
    }

    resize() {
      const ratio = Math.min(this.win.devicePixelRatio || 1, 2);
      const width = Math.max(1, Math.round(this.canvas.clientWidth * ratio));
      const height = Math.max(1, Math.round(this.canvas.clientHeight * ratio));
      if (this.canvas.width !== width || this.canvas.height !== height) {
        this.canvas.width = width;
        this.canvas.height = height;
        this.dirty = true;
      }
    }

    // Drawn right after the frame, while the drawing buffer still holds it.
    sendThumbnail() {
      if (!this.onThumbnail || this.thumbnailSent) return;
      this.thumbnailSent = true;
      try {
        const thumb = this.doc.createElement('canvas');
        thumb.width = THUMB_WIDTH;
        thumb.height = THUMB_HEIGHT;
        const ctx = thumb.getContext('2d');
        ctx.clearRect(0, 0, THUMB_WIDTH, THUMB_HEIGHT);
        ctx.drawImage(this.canvas, 0, 0, THUMB_WIDTH, THUMB_HEIGHT);
        this.onThumbnail(thumb.toDataURL('image/png'));
      } catch (err) {
        // The thumbnail is a convenience; the preview goes on without it.
      }
    }

    showMessage(text) {
      this.stopDrawing();
      this.view.remove();
      this.message = this.doc.createElement('p');
      this.message.className = 'output-no-preview';
      this.message.textContent = text;
      this.host.appendChild(this.message);
    }

    stopDrawing() {
      if (this.frameId) this.win.cancelAnimationFrame(this.frameId);
      this.frameId = 0;
      if (this.renderer) this.renderer.dispose();
      this.renderer = null;
      for (const url of this.objectUrls) this.win.URL.revokeObjectURL(url);
      this.objectUrls = [];
    }

    dispose() {
      if (this.disposed) return;
      this.disposed = true;
      this.win.clearTimeout(this.hintTimer);
      this.unwire();
      this.drag = null;
      this.stopDrawing();
      this.view.remove();
      if (this.message) this.message.remove();
      keepCanvas(this.canvas, this.gl);
    }
  }

  let current = null;

  function clear() {
    if (!current) return;
    const viewer = current;
    current = null;
    viewer.dispose();
  }

  function mount(host, source, options) {
    clear();
    const viewer = new Viewer(host, options || {});
    current = viewer;
    return viewer.start(source);
  }

  const api = Object.freeze({ mount, clear });
  root.VeltoModelPreview = api;
  if (typeof module !== 'undefined' && module.exports) {
    module.exports = Object.freeze({
      VeltoModelPreview: api,
      parseGlb,
      readAccessor,
      localMatrix,
      multiply,
      perspective,
      viewMatrix,
      flatNormals,
      fitModel,
      gridLines,
      initialCamera,
      rotateCamera,
      panCamera,
      zoomCamera,
      ModelUnreadable,
      SAVED_MESSAGE,
      NO_WEBGL_MESSAGE,
      NODE_VISIT_BUDGET,
      PRIMITIVE_BUDGET,
      VERTEX_BUDGET,
    });
  }
})(typeof globalThis !== 'undefined' ? globalThis : this);
