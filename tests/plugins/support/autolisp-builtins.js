// The AutoLISP, Visual LISP and DCL functions our AutoCAD program may call
// (the last lines: more built-ins, listed so that no local variable hides
// one), and the symbols AutoCAD binds for it. A name missing here is a typo or a
// function AutoCAD does not have, and the checker says so.
'use strict';

const FUNCTIONS = `
  + - * / = /= < > <= >= 1+ 1- abs min max rem fix float atoi atof itoa rtos cos sin
  and or not null if cond while repeat progn foreach setq quote function lambda defun
  car cdr cadr caddr cadddr cons list append reverse length nth member assoc mapcar apply eq equal
  strcat strcase strlen substr wcmatch chr princ
  open close read-line findfile getfiled getenv setenv getvar setvar startapp
  command vl-cmdf entlast entnext entget tblsearch
  vl-load-com vl-catch-all-apply vl-catch-all-error-p vl-sort
  vl-string-trim vl-string-search vl-string-subst vl-string-translate
  vl-file-directory-p vl-filename-directory vl-filename-base vl-directory-files
  vl-file-systime vl-file-size vl-file-copy vl-file-delete vl-mkdir
  vlax-get-acad-object vlax-for vlax-ename->vla-object vlax-safearray->list vlax-3d-point
  vla-item vla-get-menugroups vla-get-menus vla-get-namenomnemonic vla-get-onmenubar vla-removefrommenubar
  vla-get-count vla-delete vla-add vla-addmenuitem vla-addseparator vla-insertinmenubar vla-get-menubar
  vla-getboundingbox vla-scaleentity vla-get-effectivename vla-get-name vla-put-explodable
  vla-get-blocks vla-get-activedocument vla-explode
  load_dialog unload_dialog new_dialog start_dialog done_dialog set_tile mode_tile action_tile
  dimx_tile dimy_tile start_image fill_image vector_image end_image

  last angle distance polar inters trans osnap type read eval set atom listp numberp zerop minusp boole
  exp expt log sqrt gcd ver alert prompt print prin1 terpri write-line read-char write-char quit exit
  ssget ssname sslength ssadd handent entdel entmod entmake menucmd initget getpoint getstring getint getreal
  getkword getdist getangle getcorner getorient textscr graphscr redraw vports acad_strlsort
`.trim().split(/\s+/);

// How many arguments the built-ins take that are easy to get wrong:
// [least, most]; the others are not counted.
const ARITY = {
  'vl-catch-all-apply': [2, 2], apply: [2, 2], mapcar: [2, Infinity], 'vl-sort': [2, 2],
  nth: [2, 2], assoc: [2, 2], member: [2, 2], cons: [2, 2], substr: [2, 3], itoa: [1, 1], atoi: [1, 1], atof: [1, 1],
  rtos: [1, 3], strcase: [1, 2], wcmatch: [2, 2], 'vl-string-search': [2, 3], 'vl-string-subst': [3, 4],
  'vl-string-trim': [2, 2], 'vl-string-translate': [3, 3], open: [2, 3], 'read-line': [0, 1], getvar: [1, 1],
  setvar: [2, 2], getenv: [1, 1], setenv: [2, 2], startapp: [1, 2], getfiled: [4, 4], 'vl-directory-files': [0, 3],
  'vl-file-copy': [2, 3], load_dialog: [1, 1], new_dialog: [2, 4], set_tile: [2, 2], mode_tile: [2, 2],
  action_tile: [2, 2], fill_image: [5, 5], vector_image: [5, 5], done_dialog: [0, 1], tblsearch: [2, 3]
};

// Special forms: their arguments are not all evaluated as calls.
const SPECIAL = new Set(['quote', 'function', 'lambda', 'defun', 'setq', 'foreach', 'vlax-for', 'cond']);

const VARIABLES = ['t', 'nil', 'pi', 'pause', ':vlax-true', ':vlax-false'];

// Bound by AutoCAD while a DCL action string runs.
const ACTION_VARIABLES = ['$key', '$value', '$reason', '$data', '$x', '$y'];

// Tile functions and which argument names a DCL key.
const TILE_KEY_FUNCTIONS = new Set(['set_tile', 'mode_tile', 'action_tile', 'dimx_tile', 'dimy_tile', 'start_image', 'get_tile']);

module.exports = { FUNCTIONS: new Set(FUNCTIONS), ARITY, SPECIAL, VARIABLES, ACTION_VARIABLES, TILE_KEY_FUNCTIONS };
