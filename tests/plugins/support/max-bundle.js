// The 3ds Max bundle's files as committed, and what the script must define.
'use strict';
const fs = require('node:fs');
const path = require('node:path');

const ROOT = path.resolve(__dirname, '../../..');
const BUNDLE = path.join(ROOT, 'desktop', 'plugins', '3dsmax');
const FILES = {
  manifest: path.join(BUNDLE, 'PackageContents.xml'),
  script: path.join(BUNDLE, 'Contents', 'Velto3dsMax.ms'),
};

const read = (name) => fs.readFileSync(FILES[name]);

// The product code as the manifest states it.
function productCode() {
  const m = /ProductCode="([^"]*)"/.exec(read('manifest').toString('utf8'));
  return m ? m[1] : '';
}

// Functions with their keyword parameters, commands, dialog and utility.
const SCRIPT_NEEDS = {
  functions: {
    veltoResolve3DFolder: [],
    veltoCollectObjs: [],
    veltoCenterToPoint: ['centerGround'],
    veltoImportObjAt: ['targetPos', 'scaleVal', 'centerGround'],
    veltoPlaceInViewport: ['scaleVal', 'centerGround'],
    veltoOpenBrowser: [],
    veltoRegisterCuiMenus: [],
  },
  globals: ['veltoModelPaths'],
  rollouts: { VeltoBrowserRollout: 'Velto 3D' },
  utilities: { VeltoPanel: 'Velto' },
  macroScripts: {
    VeltoOpenBrowser: { category: 'Velto', buttonText: 'Open Velto 3D Browser', tooltip: 'Open the centered Velto 3D model browser' },
    VeltoImportLatest: { category: 'Velto', buttonText: 'Import Latest 3D Model', tooltip: 'Import the newest Velto 3D model into the scene' },
    VeltoOpen3DFolder: { category: 'Velto', buttonText: 'Open Velto 3D Folder', tooltip: 'Open the Velto 3D outputs folder in Explorer' },
  },
};

module.exports = { ROOT, FILES, read, productCode, SCRIPT_NEEDS };
