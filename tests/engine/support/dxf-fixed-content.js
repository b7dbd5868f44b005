// The fixed content of every drawing file the engine writes, typed as tables
// apart from the template record, so that a group code or value changed in
// the template (and in golden files rewritten from it) cannot pass unseen.
//   HEADER rows:  variables | codes | values; variables sharing a row take
//                 the same pairs, each variable opened by its 9 pair.
//   TABLES rows:  record | handle | owner | pairs; "table X" opens table X.
//   OBJECTS rows: record | pairs; a "(field)" value is filled once for each
//                 record of REPEATED.
// "(empty)" is an empty value line; "@NAME@" is a value the writer fills.
'use strict';

const HEADER = `
$ACADVER | 1 | AC1015
$ACADMAINTVER | 70 | 6
$DWGCODEPAGE | 3 | ANSI_1252
$INSBASE | 10 / 20 / 30 | 0.0 / 0.0 / 0.0
$EXTMIN | 10 / 20 / 30 | @EXTMIN_X@ / @EXTMIN_Y@ / 0.0
$EXTMAX | 10 / 20 / 30 | @EXTMAX_X@ / @EXTMAX_Y@ / 0.0
$LIMMIN | 10 / 20 | 0.0 / 0.0
$LIMMAX | 10 / 20 | 420.0 / 297.0
$ORTHOMODE | 70 | 0
$REGENMODE, $FILLMODE | 70 | 1
$QTEXTMODE | 70 | 0
$MIRRTEXT | 70 | 1
$LTSCALE | 40 | 1.0
$ATTMODE | 70 | 1
$TEXTSIZE | 40 | 2.5
$TRACEWID | 40 | 1.0
$TEXTSTYLE | 7 | Standard
$CLAYER | 8 | 0
$CELTYPE | 6 | ByLayer
$CECOLOR | 62 | 256
$CELTSCALE | 40 | 1.0
$DISPSILH | 70 | 0
$DIMSCALE | 40 | 1.0
$DIMASZ | 40 | 2.5
$DIMEXO | 40 | 0.625
$DIMDLI | 40 | 3.75
$DIMRND, $DIMDLE | 40 | 0.0
$DIMEXE | 40 | 1.25
$DIMTP, $DIMTM | 40 | 0.0
$DIMTXT, $DIMCEN | 40 | 2.5
$DIMTSZ | 40 | 0.0
$DIMTOL, $DIMLIM, $DIMTIH, $DIMTOH, $DIMSE1, $DIMSE2 | 70 | 0
$DIMTAD | 70 | 1
$DIMZIN | 70 | 8
$DIMBLK | 1 | (empty)
$DIMASO, $DIMSHO | 70 | 1
$DIMPOST, $DIMAPOST | 1 | (empty)
$DIMALT | 70 | 0
$DIMALTD | 70 | 3
$DIMALTF | 40 | 0.03937007874
$DIMLFAC | 40 | 1.0
$DIMTOFL | 70 | 1
$DIMTVP | 40 | 0.0
$DIMTIX, $DIMSOXD, $DIMSAH | 70 | 0
$DIMBLK1, $DIMBLK2 | 1 | (empty)
$DIMSTYLE | 2 | ISO-25
$DIMCLRD, $DIMCLRE, $DIMCLRT | 70 | 0
$DIMTFAC | 40 | 1.0
$DIMGAP | 40 | 0.625
$DIMJUST, $DIMSD1, $DIMSD2, $DIMTOLJ | 70 | 0
$DIMTZIN | 70 | 8
$DIMALTZ, $DIMALTTZ, $DIMUPT | 70 | 0
$DIMDEC, $DIMTDEC, $DIMALTU | 70 | 2
$DIMALTTD | 70 | 3
$DIMTXSTY | 7 | Standard
$DIMAUNIT, $DIMADEC | 70 | 0
$DIMALTRND | 40 | 0.0
$DIMAZIN | 70 | 0
$DIMDSEP | 70 | 44
$DIMATFIT | 70 | 3
$DIMFRAC | 70 | 0
$DIMLDRBLK | 1 | (empty)
$DIMLUNIT | 70 | 2
$DIMLWD, $DIMLWE | 70 | -2
$DIMTMOVE | 70 | 0
$LUNITS | 70 | 2
$LUPREC | 70 | 4
$SKETCHINC | 40 | 1.0
$FILLETRAD | 40 | 10.0
$AUNITS | 70 | 0
$AUPREC | 70 | 2
$MENU | 1 | .
$ELEVATION, $PELEVATION, $THICKNESS | 40 | 0.0
$LIMCHECK | 70 | 0
$CHAMFERA, $CHAMFERB, $CHAMFERC, $CHAMFERD | 40 | 0.0
$SKPOLY | 70 | 0
$TDCREATE | 40 | 2461355.041087963
$TDUCREATE | 40 | 2458532.153996898
$TDUPDATE | 40 | 2461355.041087963
$TDUUPDATE | 40 | 2458532.1544311
$TDINDWG, $TDUSRTIMER | 40 | 0.0
$USRTIMER | 70 | 1
$ANGBASE | 50 | 0.0
$ANGDIR, $PDMODE | 70 | 0
$PDSIZE, $PLINEWID | 40 | 0.0
$SPLFRAME | 70 | 0
$SPLINETYPE | 70 | 6
$SPLINESEGS | 70 | 8
$HANDSEED | 5 | 1000000
$SURFTAB1, $SURFTAB2, $SURFTYPE, $SURFU, $SURFV | 70 | 6
$UCSBASE, $UCSNAME | 2 | (empty)
$UCSORG | 10 / 20 / 30 | 0.0 / 0.0 / 0.0
$UCSXDIR | 10 / 20 / 30 | 1.0 / 0.0 / 0.0
$UCSYDIR | 10 / 20 / 30 | 0.0 / 1.0 / 0.0
$UCSORTHOREF | 2 | (empty)
$UCSORTHOVIEW | 70 | 0
$UCSORGTOP, $UCSORGBOTTOM, $UCSORGLEFT, $UCSORGRIGHT, $UCSORGFRONT, $UCSORGBACK | 10 / 20 / 30 | 0.0 / 0.0 / 0.0
$PUCSBASE, $PUCSNAME | 2 | (empty)
$PUCSORG | 10 / 20 / 30 | 0.0 / 0.0 / 0.0
$PUCSXDIR | 10 / 20 / 30 | 1.0 / 0.0 / 0.0
$PUCSYDIR | 10 / 20 / 30 | 0.0 / 1.0 / 0.0
$PUCSORTHOREF | 2 | (empty)
$PUCSORTHOVIEW | 70 | 0
$PUCSORGTOP, $PUCSORGBOTTOM, $PUCSORGLEFT, $PUCSORGRIGHT, $PUCSORGFRONT, $PUCSORGBACK | 10 / 20 / 30 | 0.0 / 0.0 / 0.0
$USERI1, $USERI2, $USERI3, $USERI4, $USERI5 | 70 | 0
$USERR1, $USERR2, $USERR3, $USERR4, $USERR5 | 40 | 0.0
$WORLDVIEW | 70 | 1
$SHADEDGE | 70 | 3
$SHADEDIF | 70 | 70
$TILEMODE | 70 | 1
$MAXACTVP | 70 | 64
$PINSBASE | 10 / 20 / 30 | 0.0 / 0.0 / 0.0
$PLIMCHECK | 70 | 0
$PEXTMIN | 10 / 20 / 30 | 1e+20 / 1e+20 / 1e+20
$PEXTMAX | 10 / 20 / 30 | -1e+20 / -1e+20 / -1e+20
$PLIMMIN | 10 / 20 | 0.0 / 0.0
$PLIMMAX | 10 / 20 | 420.0 / 297.0
$UNITMODE | 70 | 0
$VISRETAIN | 70 | 1
$PLINEGEN | 70 | 0
$PSLTSCALE | 70 | 1
$TREEDEPTH | 70 | 3020
$CMLSTYLE | 2 | Standard
$CMLJUST | 70 | 0
$CMLSCALE | 40 | 20.0
$PROXYGRAPHICS, $MEASUREMENT | 70 | 1
$CELWEIGHT | 370 | -1
$ENDCAPS, $JOINSTYLE | 280 | 0
$LWDISPLAY | 290 | 0
$INSUNITS | 70 | @INSUNITS@
$HYPERLINKBASE, $STYLESHEET | 1 | (empty)
$XEDIT | 290 | 1
$CEPSNTYPE | 380 | 0
$PSTYLEMODE | 290 | 1
$FINGERPRINTGUID | 2 | {5DD33D95-E6BA-4F7E-ACC5-BB683C984529}
$VERSIONGUID | 2 | {6485B6FC-ADEB-4F83-A3A9-DD9759AB41BB}
$EXTNAMES | 290 | 1
$PSVPSCALE | 40 | 0.0
$OLESTARTUP | 290 | 0
`;

const TABLES = `
table VPORT | 8 | 0 | 70 1
VPORT | 2F | 8 | 100 AcDbSymbolTableRecord; 100 AcDbViewportTableRecord; 2 *Active; 70 0; 10 0.0; 20 0.0; 11 1.0; 21 1.0; 12 @CENTER_X@; 22 @CENTER_Y@; 13 0.0; 23 0.0; 14 0.5; 24 0.5; 15 0.5; 25 0.5; 16 0.0; 26 0.0; 36 1.0; 17 0.0; 27 0.0; 37 0.0; 40 @VIEW_HEIGHT@; 41 1.34; 42 50.0; 43 0.0; 44 0.0; 50 0.0; 51 0.0; 71 0; 72 1000; 73 1; 74 3; 75 0; 76 0; 77 0; 78 0; 281 0; 65 1; 110 0.0; 120 0.0; 130 0.0; 111 1.0; 121 0.0; 131 0.0; 112 0.0; 122 1.0; 132 0.0; 79 0; 146 0.0
table LTYPE | 2 | 0 | 70 3
LTYPE | 24 | 2 | 100 AcDbSymbolTableRecord; 100 AcDbLinetypeTableRecord; 2 ByBlock; 70 0; 3 (empty); 72 65; 73 0; 40 0.0
LTYPE | 25 | 2 | 100 AcDbSymbolTableRecord; 100 AcDbLinetypeTableRecord; 2 ByLayer; 70 0; 3 (empty); 72 65; 73 0; 40 0.0
LTYPE | 26 | 2 | 100 AcDbSymbolTableRecord; 100 AcDbLinetypeTableRecord; 2 Continuous; 70 0; 3 (empty); 72 65; 73 0; 40 0.0
table LAYER | 1 | 0 | 70 @LAYER_COUNT@
LAYER | 27 | 1 | 100 AcDbSymbolTableRecord; 100 AcDbLayerTableRecord; 2 0; 70 0; 62 7; 6 Continuous; 370 -3; 390 13
LAYER | 28 | 1 | 100 AcDbSymbolTableRecord; 100 AcDbLayerTableRecord; 2 Defpoints; 70 0; 62 7; 6 Continuous; 290 0; 370 -3; 390 13
table STYLE | 5 | 0 | 70 1
STYLE | 29 | 5 | 100 AcDbSymbolTableRecord; 100 AcDbTextStyleTableRecord; 2 Standard; 70 0; 40 0.0; 41 1.0; 50 0.0; 71 0; 42 2.5; 3 txt; 4 (empty)
table VIEW | 7 | 0 | 70 0
table UCS | 6 | 0 | 70 0
table APPID | 3 | 0 | 70 3
APPID | 2A | 3 | 100 AcDbSymbolTableRecord; 100 AcDbRegAppTableRecord; 2 ACAD; 70 0
APPID | 31 | 3 | 100 AcDbSymbolTableRecord; 100 AcDbRegAppTableRecord; 2 HATCHBACKGROUNDCOLOR; 70 0
APPID | 32 | 3 | 100 AcDbSymbolTableRecord; 100 AcDbRegAppTableRecord; 2 EZDXF; 70 0
table DIMSTYLE | 4 | 0 | 70 1; 100 AcDbDimStyleTable
DIMSTYLE | 2B | 4 | 100 AcDbSymbolTableRecord; 100 AcDbDimStyleTableRecord; 2 Standard; 70 0; 3 (empty); 4 (empty); 40 1.0; 41 2.5; 42 0.625; 43 3.75; 44 1.25; 45 0.0; 46 0.0; 47 0.0; 48 0.0; 140 2.5; 141 2.5; 142 0.0; 143 0.03937007874; 144 1.0; 145 0.0; 146 1.0; 147 0.625; 148 0.0; 71 0; 72 0; 73 0; 74 0; 75 0; 76 0; 77 1; 78 8; 79 3; 170 0; 171 3; 172 1; 173 0; 174 0; 175 0; 176 0; 177 0; 178 0; 179 2; 271 2; 272 2; 273 2; 274 3; 275 0; 276 0; 277 2; 278 44; 279 0; 280 0; 281 0; 282 0; 283 0; 284 8; 285 0; 286 0; 288 0; 289 3; 371 -2; 372 -2
table BLOCK_RECORD | 9 | 0 | 70 2
BLOCK_RECORD | 17 | 9 | 100 AcDbSymbolTableRecord; 100 AcDbBlockTableRecord; 2 *Model_Space; 340 1A
BLOCK_RECORD | 1B | 9 | 100 AcDbSymbolTableRecord; 100 AcDbBlockTableRecord; 2 *Paper_Space; 340 1E
`;

const OBJECTS = `
DICTIONARY | 5 A; 330 0; 100 AcDbDictionary; 281 1; 3 ACAD_COLOR; 350 B; 3 ACAD_GROUP; 350 C; 3 ACAD_LAYOUT; 350 D; 3 ACAD_MATERIAL; 350 E; 3 ACAD_MLEADERSTYLE; 350 F; 3 ACAD_MLINESTYLE; 350 10; 3 ACAD_PLOTSETTINGS; 350 11; 3 ACAD_PLOTSTYLENAME; 350 12; 3 ACAD_SCALELIST; 350 14; 3 ACAD_TABLESTYLE; 350 15; 3 ACAD_VISUALSTYLE; 350 16; 3 EZDXF_META; 350 2D
DICTIONARY | 5 B; 330 A; 100 AcDbDictionary; 281 1
DICTIONARY | 5 C; 330 A; 100 AcDbDictionary; 281 1
DICTIONARY | 5 D; 330 A; 100 AcDbDictionary; 281 1; 3 Model; 350 1A; 3 Layout1; 350 1E
DICTIONARY | 5 E; 330 A; 100 AcDbDictionary; 281 1; 3 ByBlock; 350 1F; 3 ByLayer; 350 20; 3 Global; 350 21
DICTIONARY | 5 F; 330 A; 100 AcDbDictionary; 281 1; 3 Standard; 350 2C
DICTIONARY | 5 10; 330 A; 100 AcDbDictionary; 281 1; 3 Standard; 350 22
DICTIONARY | 5 11; 330 A; 100 AcDbDictionary; 281 1
ACDBDICTIONARYWDFLT | 5 12; 330 A; 100 AcDbDictionary; 281 1; 3 Normal; 350 13; 100 AcDbDictionaryWithDefault; 340 13
ACDBPLACEHOLDER | 5 13; 330 12
DICTIONARY | 5 14; 330 A; 100 AcDbDictionary; 281 1
DICTIONARY | 5 15; 330 A; 100 AcDbDictionary; 281 1
DICTIONARY | 5 16; 330 A; 100 AcDbDictionary; 281 1
LAYOUT | 5 (handle); 330 D; 100 AcDbPlotSettings; 1 (empty); 4 A3; 6 (empty); 40 7.5; 41 20.0; 42 7.5; 43 20.0; 44 420.0; 45 297.0; 46 0.0; 47 0.0; 48 0.0; 49 0.0; 140 0.0; 141 0.0; 142 1.0; 143 1.0; 70 (plot flags); 72 1; 73 0; 74 5; 7 (empty); 75 16; 76 0; 77 2; 78 300; 147 1.0; 148 0.0; 149 0.0; 100 AcDbLayout; 1 (name); 70 1; 71 (tab order); 10 0.0; 20 0.0; 11 420.0; 21 297.0; 12 0.0; 22 0.0; 32 0.0; 14 1e+20; 24 1e+20; 34 1e+20; 15 -1e+20; 25 -1e+20; 35 -1e+20; 146 0.0; 13 0.0; 23 0.0; 33 0.0; 16 1.0; 26 0.0; 36 0.0; 17 0.0; 27 1.0; 37 0.0; 76 1; 330 (block record)
MATERIAL | 5 (handle); 102 {ACAD_REACTORS; 330 E; 102 }; 330 E; 100 AcDbMaterial; 1 (name); 2 (empty); 70 0; 40 1.0; 71 1; 41 1.0; 91 -1023410177; 42 1.0; 72 1; 3 (empty); 73 1; 74 1; 75 1; 44 0.5; 73 0; 45 1.0; 46 1.0; 77 1; 4 (empty); 78 1; 79 1; 170 1; 48 1.0; 171 1; 6 (empty); 172 1; 173 1; 174 1; 140 1.0; 141 1.0; 175 1; 7 (empty); 176 1; 177 1; 178 1; 143 1.0; 179 1; 8 (empty); 270 1; 271 1; 272 1; 145 1.0; 146 1.0; 273 1; 9 (empty); 274 1; 275 1; 276 1; 42 1.0; 72 1; 3 (empty); 73 1; 74 1; 75 1; 94 63
MLINESTYLE | 5 22; 102 {ACAD_REACTORS; 330 10; 102 }; 330 10; 100 AcDbMlineStyle; 2 Standard; 70 0; 3 (empty); 62 256; 51 90.0; 52 90.0; 71 2; 49 0.5; 62 256; 6 BYLAYER; 49 -0.5; 62 256; 6 BYLAYER
MLEADERSTYLE | 5 2C; 102 {ACAD_REACTORS; 330 F; 102 }; 330 F; 100 AcDbMLeaderStyle; 179 2; 170 2; 171 1; 172 0; 90 2; 40 0.0; 41 0.0; 173 1; 91 -1056964608; 92 -2; 290 1; 42 2.0; 291 1; 43 8.0; 3 Standard; 44 4.0; 300 (empty); 342 29; 174 1; 175 1; 176 0; 178 1; 93 -1056964608; 45 4.0; 292 0; 297 0; 46 4.0; 94 -1056964608; 47 1.0; 49 1.0; 140 1.0; 294 1; 141 0.0; 177 0; 142 1.0; 295 0; 296 0; 143 3.75; 271 0; 272 9; 273 9
DICTIONARY | 5 2D; 330 A; 100 AcDbDictionary; 280 1; 281 1; 3 CREATED_BY_EZDXF; 350 2E; 3 WRITTEN_BY_EZDXF; 350 33
DICTIONARYVAR | 5 2E; 330 2D; 100 DictionaryVariables; 280 0; 1 1.4.3 @ 2026-11-09T21:59:10.378499+00:00
DICTIONARYVAR | 5 33; 330 2D; 100 DictionaryVariables; 280 0; 1 1.4.3 @ 2026-11-09T21:59:10.379108+00:00
`;

const REPEATED = {
  LAYOUT: [
    { handle: '1A', 'plot flags': '1024', name: 'Model', 'tab order': '0', 'block record': '17' },
    { handle: '1E', 'plot flags': '0', name: 'Layout1', 'tab order': '1', 'block record': '1B' }
  ],
  MATERIAL: [{ handle: '1F', name: 'ByBlock' }, { handle: '20', name: 'ByLayer' }, { handle: '21', name: 'Global' }]
};

const rows = (text) => text.trim().split('\n').map((line) => line.split(' | '));
const valueOf = (text) => (text === '(empty)' ? '' : text);

// "70 0; 3 (empty)" -> [[70, '0'], [3, '']]; a "(field)" value comes from `fields`.
function pairList(text, fields = {}) {
  return text.split('; ').map((pair) => {
    const blank = pair.indexOf(' ');
    const value = valueOf(pair.slice(blank + 1));
    const field = /^\((.+)\)$/.exec(value);
    return [Number(pair.slice(0, blank)), field ? fields[field[1]] : value];
  });
}

function headerPairs() {
  const out = [];
  for (const [names, codes, values] of rows(HEADER)) {
    const codeList = codes.split(' / ');
    const valueList = codeList.length > 1 ? values.split(' / ') : [values];
    for (const name of names.split(', ')) {
      out.push([9, name]);
      codeList.forEach((code, i) => out.push([Number(code), valueOf(valueList[i])]));
    }
  }
  return out;
}

// Generated layers: views from handle 1000 upward, then DIMENSIONS.
function layerPairs(names) {
  return names.flatMap((name, i) => [[0, 'LAYER'], [5, (0x1000 + i).toString(16).toUpperCase()], [330, '1'],
    [100, 'AcDbSymbolTableRecord'], [100, 'AcDbLayerTableRecord'], [2, name], [70, '0'], [62, '7'], [6, 'Continuous'],
    [370, '-3'], [390, '13']]);
}

function tablePairs(layers) {
  const out = [];
  let open = null;
  const close = () => {
    if (open === 'LAYER') out.push(...layerPairs(layers));
    if (open) out.push([0, 'ENDTAB']);
  };
  for (const [record, handle, owner, pairs] of rows(TABLES)) {
    const table = /^table (.+)$/.exec(record);
    if (table) {
      close();
      open = table[1];
      out.push([0, 'TABLE'], [2, open], [5, handle], [330, owner], [100, 'AcDbSymbolTable']);
    } else {
      out.push([0, record], [record === 'DIMSTYLE' ? 105 : 5, handle], [330, owner]);
    }
    out.push(...pairList(pairs));
  }
  close();
  return out;
}

function objectPairs() {
  return rows(OBJECTS).flatMap(([record, pairs]) =>
    (REPEATED[record] || [{}]).flatMap((fields) => [[0, record], ...pairList(pairs, fields)]));
}

// The pairs of the HEADER, TABLES and OBJECTS sections between their opening
// and their 0 ENDSEC, for a file with the given generated layer names and
// unit code; other "@NAME@" values are left for the caller.
function fixedSections(layers, insunits) {
  const fill = (pairs) => pairs.map(([code, value]) => [code, value === '@LAYER_COUNT@' ? String(2 + layers.length)
    : value === '@INSUNITS@' ? String(insunits) : value]);
  return { HEADER: fill(headerPairs()), TABLES: fill(tablePairs(layers)), OBJECTS: objectPairs() };
}

module.exports = { fixedSections };
