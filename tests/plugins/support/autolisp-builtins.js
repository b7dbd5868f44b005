// The AutoLISP, Visual LISP and DCL functions our AutoCAD program may call,
// and the symbols AutoCAD binds for it. A name missing here is a typo or a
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
`.trim().split(/\s+/);

// Special forms: their arguments are not all evaluated as calls.
const SPECIAL = new Set(['quote', 'function', 'lambda', 'defun', 'setq', 'foreach', 'vlax-for', 'cond']);

const VARIABLES = ['t', 'nil', 'pi', 'pause', ':vlax-true', ':vlax-false'];

// Bound by AutoCAD while a DCL action string runs.
const ACTION_VARIABLES = ['$key', '$value', '$reason', '$data', '$x', '$y'];

// Tile functions and which argument names a DCL key.
const TILE_KEY_FUNCTIONS = new Set(['set_tile', 'mode_tile', 'action_tile', 'dimx_tile', 'dimy_tile', 'start_image', 'get_tile']);

module.exports = { FUNCTIONS: new Set(FUNCTIONS), SPECIAL, VARIABLES, ACTION_VARIABLES, TILE_KEY_FUNCTIONS };
