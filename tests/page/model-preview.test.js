'use strict';
// GLB reading, framing and camera maths of the 3D preview, without a browser.
const test = require('node:test');
const assert = require('node:assert/strict');
const preview = require('../../dist/interface/model-preview.js');
const { GltfBuilder, cube, glb, container, CHUNK_JSON, CHUNK_BIN, checkerPng } = require('../fixtures/glb-builder.js');

const { parseGlb, ModelUnreadable } = preview;

// A small triangle mesh whose colour tells which node drew it.
function taggedModel(nodes, extra = {}) {
  const b = new GltfBuilder();
  const geometry = { positions: new Float32Array([0, 0, 0, 1, 0, 0, 0, 1, 0]) };
  const position = b.primitive(geometry).attributes.POSITION;
  nodes.forEach((node, i) => {
    const material = b.material({ baseColorFactor: [i / 10, 0, 0, 1] });
    const mesh = b.mesh([{ attributes: { POSITION: position }, material }]);
    b.node({ mesh, ...node });
  });
  return b.build(extra);
}

function drawnTags(model) {
  return model.primitives.map((p) => Math.round(p.color[0] * 10));
}

test('a cube expands to 36 drawn vertices, centred and fitted to 1.55 units', () => {
  const cases = [
    { name: 'indexed', geometry: cube() },
    { name: 'not indexed', geometry: cube({ indexed: false }) },
    { name: 'indexed, 32-bit indices', geometry: { ...cube(), indices: new Uint32Array(cube().indices) } },
  ];
  for (const { name, geometry } of cases) {
    const b = new GltfBuilder();
    b.node({ mesh: b.mesh([b.primitive(geometry)]) });
    const model = parseGlb(b.build());
    assert.equal(model.primitives.length, 1, name);
    const [p] = model.primitives;
    assert.equal(p.count, 36, name);
    assert.equal(p.positions.length, 108, name);
    assert.equal(p.normals.length, 108, name);
    assert.equal(p.uvs.length, 72, name);
    assert.deepEqual(p.color, [0.84, 0.87, 0.9, 1], name);
    assert.equal(p.textureBlob, null, name);
    const xs = p.positions.filter((_, i) => i % 3 === 0);
    assert.ok(Math.abs(Math.max(...xs) - 0.775) < 1e-6 && Math.abs(Math.min(...xs) + 0.775) < 1e-6, name);
    assert.ok(Math.abs(model.baseY + 0.775) < 1e-6, name);
  }
});

test('roots: a listed scene, a scene-less file, an empty scene list', () => {
  // Node 0 has child 1; nodes 2 and 3 stand alone.
  const nodes = [{ children: [1] }, {}, {}, {}];
  const cases = [
    { name: 'scene lists nodes 2 and 3', extra: { scene: 0, scenes: [{ nodes: [2, 3] }] }, tags: [2, 3] },
    { name: 'no scene and no scenes: node 0 and its children', extra: {}, tags: [0, 1] },
    { name: 'scene index without that scene', extra: { scene: 4, scenes: [{ nodes: [3] }] }, tags: [0, 1] },
    { name: 'scene without a node list', extra: { scenes: [{}] }, tags: [0, 1] },
    { name: 'an empty list of scenes', extra: { scenes: [] }, tags: [0, 1] },
    { name: 'empty node list: every node is a root', extra: { scenes: [{ nodes: [] }] }, tags: [0, 1, 1, 2, 3] },
    { name: 'missing nodes are ignored', extra: { scenes: [{ nodes: [9, -1, 'x', 3] }] }, tags: [3] },
  ];
  for (const { name, extra, tags } of cases) {
    assert.deepEqual(drawnTags(parseGlb(taggedModel(nodes, extra))), tags, name);
  }
});

test('only triangle lists are drawn; no drawable primitive leaves the model unreadable', () => {
  const b = new GltfBuilder();
  const position = b.primitive(cube({ indexed: false })).attributes.POSITION;
  const modes = [undefined, 4, 5, 1, 0, 6, '4'];
  const primitives = modes.map((mode) => ({ attributes: { POSITION: position }, ...(mode === undefined ? {} : { mode }) }));
  b.node({ mesh: b.mesh(primitives) });
  assert.equal(parseGlb(b.build()).primitives.length, 2);

  const strips = new GltfBuilder();
  strips.node({ mesh: strips.mesh([strips.primitive(cube(), { mode: 5 })]) });
  assert.throws(() => parseGlb(strips.build()), ModelUnreadable);
});

test('without normals every triangle gets its flat normal', () => {
  const b = new GltfBuilder();
  b.node({ mesh: b.mesh([b.primitive(cube({ normals: false }))]) });
  const [p] = parseGlb(b.build()).primitives;
  for (let v = 0; v < p.count; v++) {
    const n = Array.from(p.normals.subarray(v * 3, v * 3 + 3));
    assert.ok(Math.abs(Math.hypot(...n) - 1) < 1e-6, `unit normal at ${v}`);
    // On a cube each flat normal is one axis, pointing away from the centre.
    const axis = n.findIndex((c) => Math.abs(c) > 0.999);
    assert.ok(axis >= 0, `axis-aligned at ${v}`);
    const tri = Math.floor(v / 3) * 9;
    const centre = (p.positions[tri + axis] + p.positions[tri + 3 + axis] + p.positions[tri + 6 + axis]) / 3;
    assert.equal(Math.sign(centre), Math.sign(n[axis]));
  }
  const flat = preview.flatNormals(new Float32Array([0, 0, 0, 2, 0, 0, 0, 3, 0, 1, 1, 1, 1, 1, 1, 1, 1, 1]), 6);
  assert.deepEqual(Array.from(flat), [0, 0, 1, 0, 0, 1, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0]);
});

test('node transforms: T × R × S, parent × child, and spoiled fields', () => {
  const s = Math.SQRT1_2;
  const m = preview.localMatrix({ translation: [1, 2, 3], rotation: [0, s, 0, s], scale: [2, 2, 2] });
  // A quarter turn about y takes +x to -z.
  const x = [m[0] + m[12], m[1] + m[13], m[2] + m[14]];
  assert.ok(Math.abs(x[0] - 1) < 1e-6 && Math.abs(x[1] - 2) < 1e-6 && Math.abs(x[2] - 1) < 1e-6, String(x));
  assert.deepEqual(Array.from(preview.localMatrix({ matrix: Array.from({ length: 16 }, (_, i) => i) })),
    Array.from({ length: 16 }, (_, i) => i));
  assert.ok(Number.isNaN(preview.localMatrix({ translation: [1, 2] })[14]));
  assert.ok(Number.isNaN(preview.localMatrix({ scale: [1, 'a', 1] })[5]));
  const child = preview.multiply(preview.localMatrix({ translation: [5, 0, 0] }), preview.localMatrix({ scale: [2, 2, 2] }));
  assert.deepEqual(Array.from(child), [2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 2, 0, 5, 0, 0, 1]);
});

test('a model with no extent is scaled by 1.55 / 0.001 and sits on y = 0', () => {
  const point = { positions: new Float32Array([2, 3, 4, 2, 3, 4, 2, 3, 4]) };
  const fit = preview.fitModel([{ positions: point.positions }]);
  assert.ok(Math.abs(fit.scale - 1550) < 1e-6);
  assert.deepEqual(fit.centre, [2, 3, 4]);
  assert.equal(fit.baseY, 0);
  const b = new GltfBuilder();
  b.node({ mesh: b.mesh([b.primitive({ positions: new Float32Array([2, 3, 4, 2, 3, 4, 2, 3, 4]) })]) });
  const model = parseGlb(b.build());
  assert.deepEqual(Array.from(model.primitives[0].positions), new Array(9).fill(0));
  assert.deepEqual(Array.from(model.primitives[0].normals), new Array(9).fill(0));
});

test('material colour and embedded texture', () => {
  const png = checkerPng(16);
  const b = new GltfBuilder();
  const textured = b.texturedMaterial(png);
  const tinted = b.material({ baseColorFactor: [0.2, 0.4, 0.6] });
  b.node({
    mesh: b.mesh([
      b.primitive(cube(), { material: textured }),
      b.primitive(cube({ uvs: false }), { material: textured }),
      b.primitive(cube(), { material: tinted }),
    ]),
  });
  const [withUv, withoutUv, tint] = parseGlb(b.build()).primitives;
  assert.equal(withUv.textureBlob.type, 'image/png');
  assert.equal(withUv.textureBlob.size, png.length);
  assert.equal(withoutUv.textureBlob, null);
  assert.ok(withoutUv.uvs.every((u) => u === 0));
  assert.deepEqual(tint.color, [0.2, 0.4, 0.6]);

  // An image whose view leaves the BIN chunk is not shown; the model still is.
  const out = new GltfBuilder();
  const material = out.texturedMaterial(png);
  out.json.bufferViews[0].byteLength = 1 << 30;
  out.node({ mesh: out.mesh([out.primitive(cube(), { material })]) });
  assert.equal(parseGlb(out.build()).primitives[0].textureBlob, null);
});

test('containers that cannot be read', () => {
  const json = (value) => ({ type: CHUNK_JSON, body: Buffer.from(value) });
  const fine = taggedModel([{}]);
  const cases = {
    'shorter than 20 bytes': fine.subarray(0, 19),
    'wrong magic': Buffer.concat([Buffer.from('glTX'), fine.subarray(4)]),
    'version 1': container([json('{"meshes":[]}')], 1),
    'JSON that does not parse': container([json('{"meshes":[}')]),
    'a later JSON chunk that does not parse': container([json('{"meshes":[]}'), json('{')]),
    'no JSON chunk': container([{ type: CHUNK_BIN, body: Buffer.alloc(8) }]),
    'meshes not a list': glb({ meshes: {} }),
    'no meshes': glb({ nodes: [{}] }),
    'JSON is not an object': glb([{ meshes: [] }]),
    'no BIN chunk': glb(JSON.parse(fine.subarray(20, 20 + fine.readUInt32LE(12)).toString())),
  };
  for (const [name, bytes] of Object.entries(cases)) {
    assert.throws(() => parseGlb(bytes), ModelUnreadable, name);
  }
  // A trailing chunk whose body runs past the end only ends the chunk walk.
  const cut = Buffer.concat([fine, Buffer.from([0xff, 0xff, 0, 0, 0x41, 0x42, 0x43, 0x44])]);
  assert.equal(parseGlb(cut).primitives.length, 1);
});

test('accessors: every offset, stride and count is checked', () => {
  const b = new GltfBuilder();
  const { POSITION } = b.primitive({ positions: new Float32Array([0, 0, 0, 1, 0, 0, 0, 1, 0]) }).attributes;
  const doc = b.json;
  const binBytes = Buffer.concat(b.parts);
  const read = (accessor, view) => {
    const d = { ...doc, accessors: [{ ...doc.accessors[POSITION], ...accessor }], bufferViews: [{ ...doc.bufferViews[0], ...view }] };
    return preview.readAccessor(d, binBytes, 0);
  };
  assert.deepEqual(Array.from(read({}, {})), [0, 0, 0, 1, 0, 0, 0, 1, 0]);
  assert.deepEqual(Array.from(read({ count: 1, byteOffset: 12 }, {})), [1, 0, 0]);
  assert.deepEqual(Array.from(read({ type: 'VEC2', componentType: 5123, count: 2 }, {})), [0, 0, 0, 0]);
  for (const [name, accessor, view] of [
    ['stride 0', {}, { byteStride: 0 }],
    ['stride below the element', {}, { byteStride: 8 }],
    ['negative offset', { byteOffset: -4 }, {}],
    ['fractional count', { count: 1.5 }, {}],
    ['text count', { count: '3' }, {}],
    ['unknown component type', { componentType: 5124 }, {}],
    ['text component type', { componentType: '5126' }, {}],
    ['missing view', { bufferView: 7 }, {}],
  ]) {
    assert.equal(read(accessor, view), null, name);
  }
  for (const [name, accessor, view] of [
    ['count past the end', { count: 4 }, {}],
    ['offset past the end', { byteOffset: 4 }, {}],
    ['stride past the end', {}, { byteStride: 16 }],
    ['huge count', { count: Number.MAX_SAFE_INTEGER }, { byteStride: 2 ** 40 }],
  ]) {
    assert.throws(() => read(accessor, view), ModelUnreadable, name);
  }
});

// A bomb without its budget would run for years: the test's own limit is
// the bound, far above any machine's time, and never a speed target.
test('bombs end with the saved outcome', { timeout: 120000 }, () => {
  const cycle = taggedModel([{ children: [1] }, { children: [2] }, { children: [0] }]);
  const selfChild = taggedModel([{ children: [0] }]);

  // Each node lists its successor twice: 2^63 paths to the last node.
  const sharedChildren = (leafNode) => {
    const b = new GltfBuilder();
    const leaf = b.mesh([b.primitive(cube())]);
    for (let i = 0; i < 64; i++) b.node(i < 63 ? { children: [i + 1, i + 1] } : leafNode(leaf));
    return b.build();
  };

  const strideZero = new GltfBuilder();
  const { POSITION } = strideZero.primitive({ positions: new Float32Array([0, 0, 0, 1, 0, 0, 0, 1, 0]) }).attributes;
  Object.assign(strideZero.json.accessors[POSITION], { count: 1e9 });
  strideZero.json.bufferViews[0].byteStride = 0;
  strideZero.node({ mesh: strideZero.mesh([{ attributes: { POSITION } }]) });

  const manyIndices = new GltfBuilder();
  const tri = manyIndices.primitive({ positions: new Float32Array([0, 0, 0, 1, 0, 0, 0, 1, 0]) });
  tri.indices = manyIndices.accessor(new Uint8Array(preview.VERTEX_BUDGET + 3), 'SCALAR');
  manyIndices.node({ mesh: manyIndices.mesh([tri]) });

  const cases = {
    'a hierarchy leading back into itself': cycle,
    'a node that is its own child': selfChild,
    'a shared-child bomb with a mesh on the leaf': sharedChildren((mesh) => ({ mesh })),
    'a shared-child bomb of empty nodes': sharedChildren(() => ({})),
    'a stride-0 bomb': strideZero.build(),
    'more indices than the vertex budget': manyIndices.build(),
  };
  for (const [name, bytes] of Object.entries(cases)) assert.throws(() => parseGlb(bytes), ModelUnreadable, name);
  // Caught on the path itself, not only by the visit budget.
  assert.throws(() => parseGlb(cycle), /leads back into itself/);
});

test('triangles naming a vertex the primitive lacks are left out', () => {
  const b = new GltfBuilder();
  const tri = b.primitive({ positions: new Float32Array([0, 0, 0, 1, 0, 0, 0, 1, 0]), indices: new Uint16Array([0, 1, 2, 0, 1, 9, 2, 1, 0, 1]) });
  b.node({ mesh: b.mesh([tri]) });
  assert.equal(parseGlb(b.build()).primitives[0].count, 6);
});

test('camera: zoom stops at 1.2 and 12, pitch at ±1.45, pan follows the distance', () => {
  const camera = preview.initialCamera();
  assert.deepEqual(camera, { yaw: -0.55, pitch: 0.35, dist: 3.8, panX: 0, panY: 0 });
  preview.zoomCamera(camera, 100);
  assert.ok(Math.abs(camera.dist - 4.18) < 1e-9);
  for (let i = 0; i < 100; i++) preview.zoomCamera(camera, -1);
  assert.equal(camera.dist, 1.2);
  for (let i = 0; i < 100; i++) preview.zoomCamera(camera, 3);
  assert.equal(camera.dist, 12);
  preview.rotateCamera(camera, 10, 1000);
  assert.equal(camera.pitch, 1.45);
  assert.ok(Math.abs(camera.yaw - (-0.55 + 0.12)) < 1e-9);
  preview.rotateCamera(camera, 0, -5000);
  assert.equal(camera.pitch, -1.45);
  preview.panCamera(camera, 10, 20);
  assert.ok(Math.abs(camera.panX - 0.3) < 1e-9 && Math.abs(camera.panY + 0.6) < 1e-9);
});

test('view and projection put the model in front of the camera', () => {
  const view = preview.viewMatrix({ yaw: 0, pitch: 0, dist: 3.8, panX: 0, panY: 0 });
  assert.deepEqual(Array.from(view.subarray(12)), [0, 0, -3.8, 1].map(Math.fround));
  const proj = preview.perspective((40 * Math.PI) / 180, 2, 0.1, 100);
  // A point on the axis at the near plane maps to depth -1, at the far plane to +1.
  const depth = (z) => (proj[10] * z + proj[14]) / (proj[11] * z);
  assert.ok(Math.abs(depth(-0.1) + 1) < 1e-6 && Math.abs(depth(-100) - 1) < 1e-4);
  assert.ok(Math.abs(proj[5] - 1 / Math.tan((20 * Math.PI) / 180)) < 1e-6 && Math.abs(proj[0] - proj[5] / 2) < 1e-6);
  assert.equal(preview.gridLines(-0.5).length, 34 * 2 * 3);
});
