'use strict';
const test = require('node:test');
const assert = require('node:assert');
const vm = require('node:vm');
const { releaseInfoText, projectVersion, readProjectVersion } = require('../../tools/release-info.js');

test('the release record carries the version and is frozen', () => {
  const context = {};
  vm.runInNewContext(releaseInfoText('2.3.4'), context);
  assert.strictEqual(context.VeltoRelease.version, '2.3.4');
  assert.ok(Object.isFrozen(context.VeltoRelease));
  assert.deepStrictEqual(Object.keys(context.VeltoRelease), ['version']);
});

test('the version comes from the project line of CMakeLists.txt', () => {
  assert.strictEqual(projectVersion('cmake_minimum_required(VERSION 3.25)\nproject(velto VERSION 7.8.9 LANGUAGES C CXX)\n'), '7.8.9');
  assert.strictEqual(projectVersion('project( velto\n  VERSION 1.0.0-rc.1 )'), '1.0.0-rc.1');
  assert.match(readProjectVersion(), /^\d+\.\d+\.\d+/);
  assert.throws(() => projectVersion('project(velto LANGUAGES C)'), /no project/);
});

test('anything but a release number is refused, so the script text cannot be changed', () => {
  for (const bad of ['', '1.2', 'v1.2.3', '1.2.3"; x()', '1.2.3 4', null]) {
    assert.throws(() => releaseInfoText(bad), /not a release version/, String(bad));
  }
});

test('the page learns the cloud origin from the build, and only a bare HTTPS origin', () => {
  const { checkedCloudOrigin, readDefaultCloudOrigin } = require('../../tools/release-info.js');
  const context = {};
  vm.runInNewContext(releaseInfoText('2.3.4', 'https://localhost:47613/'), context);
  assert.strictEqual(context.VeltoCloudService.origin, 'https://localhost:47613');
  assert.ok(Object.isFrozen(context.VeltoCloudService));
  assert.match(readDefaultCloudOrigin(), /^https:\/\/[^/]+$/);
  for (const bad of ['http://cloud.example', 'https://cloud.example/api', 'https://user:pw@cloud.example',
    'https://cloud.example?x=1', 'https://a.example"; x()', 'cloud.example', '']) {
    assert.throws(() => checkedCloudOrigin(bad), /not an HTTPS origin/, bad);
  }
});
