;;; SarnAutoCAD.lsp - Velto for AutoCAD
;;;
;;; Lists the 2D drawings that Velto saved (newest first) in a palette of
;;; thumbnails and places the one picked at its real-world size: the user
;;; clicks the insertion point, the block is then exploded into editable
;;; entities. Commands: VELTO, VELTOPALETTE, VELTOLAST, VELTOPLACE,
;;; VELTOFOLDER, and the older names SARN, SARNPALETTE, SARNLAST, SARNPLACE,
;;; SARNFOLDER. Loaded into every drawing by the bundle and by acaddoc.lsp;
;;; every load starts from the default settings below.
;;;
;;; This file is ASCII with CR LF line ends.

(vl-load-com)

;;; ---------------------------------------------------------------- settings

(setq *velto-version* "0.1.50")
(setq *velto-explode-mode* "1")
(setq *velto-unit-adapt* "1")
(setq *velto-page* 0)
(setq *velto-pick* nil)
(setq *velto-info-cache* nil)

;;; ------------------------------------------------------------ text, folders

(defun velto:trim (text)
  (if text (vl-string-trim " \t\r\n\"" text) ""))

(defun velto:env (name)
  (velto:trim (getenv name)))

(defun velto:appdata-dir ()
  (velto:env "APPDATA"))

(defun velto:userprofile-dir ()
  (velto:env "USERPROFILE"))

(defun velto:bundle-contents-dir (/ tail appdata allusers dcl)
  (setq tail "\\Autodesk\\ApplicationPlugins\\SarnAutoCAD.bundle\\Contents"
        appdata (strcat (velto:appdata-dir) tail)
        allusers (strcat (velto:env "ALLUSERSPROFILE") tail))
  (cond ((vl-file-directory-p appdata) appdata)
        ((vl-file-directory-p allusers) allusers)
        ((setq dcl (findfile "SarnPalette.dcl")) (vl-filename-directory dcl))
        (T appdata)))

;; Case-insensitive: TRUE when the list text already names the folder.
(defun velto:mentions-p (list-text folder)
  (and list-text (vl-string-search (strcase folder) (strcase list-text))))

(defun velto:ensure-support-and-trusted-paths (/ dir support trusted)
  (setq dir (velto:bundle-contents-dir))
  (if (vl-file-directory-p dir)
    (progn
      (setq support (getenv "ACAD"))
      (if (not (velto:mentions-p support dir))
        (setenv "ACAD" (strcat (if support support "") ";" dir)))
      (setq trusted (getvar "TRUSTEDPATHS"))
      (if (not (velto:mentions-p trusted dir))
        (setvar "TRUSTEDPATHS"
                (if (or (null trusted) (= trusted "")) dir (strcat trusted ";" dir))))))
  (princ))

;;; -------------------------------------------------------------------- menu

;; Each item reloads the program first, so a menu command always starts from
;; the default settings.
(defun velto:menu-macro (command-name)
  (strcat (chr 3) (chr 3)
          "(if (findfile \"SarnAutoCAD.lsp\") (load (findfile \"SarnAutoCAD.lsp\")))"
          command-name " "))

(defun velto:install-menubar ()
  (vl-catch-all-apply
    (function
      (lambda (/ acad menus menu name)
        (if (= (getvar "MENUBAR") 0) (setvar "MENUBAR" 1))
        (setq acad (vlax-get-acad-object)
              menus (vla-get-menus (vla-item (vla-get-menugroups acad) 0)))
        (vlax-for popup menus
          (setq name (strcase (vla-get-namenomnemonic popup)))
          (cond ((= name "VELTO") (setq menu popup))
                ((and (= name "SARN") (= (vla-get-onmenubar popup) :vlax-true))
                 (vla-removefrommenubar popup))))
        (if menu
          (repeat (vla-get-count menu) (vla-delete (vla-item menu 0)))
          (setq menu (vla-add menus "Velto")))
        (vla-addmenuitem menu 0 "Open Velto Drawings..." (velto:menu-macro "VELTO"))
        (vla-addmenuitem menu 1 "Place Latest Velto DXF" (velto:menu-macro "VELTOLAST"))
        (vla-addmenuitem menu 2 "Place DXF from File..." (velto:menu-macro "VELTOPLACE"))
        (vla-addseparator menu 3)
        (vla-addmenuitem menu 4 "Open Velto Outputs Folder" (velto:menu-macro "VELTOFOLDER"))
        (vla-insertinmenubar menu (vla-get-count (vla-get-menubar acad)))))
    nil)
  (princ))

;;; ----------------------------------------------------------- output folder

;; The "folder" text of the settings JSON, or nil. One left-to-right pass
;; turns each escaped backslash into one, so "\\\\server\\share" keeps its
;; two leading backslashes.
(defun velto:extract-json-folder (json / at start end value)
  (if (and json (setq at (vl-string-search "\"folder\"" json)))
    (progn
      (setq at (vl-string-search ":" json (+ at 8)))
      (if at (setq start (vl-string-search "\"" json (1+ at))))
      (if (and start
               (= (velto:trim (substr json (+ at 2) (- start at 1))) "")
               (setq end (vl-string-search "\"" json (1+ start))))
        (progn
          (setq value (substr json (+ start 2) (- end start 1))
                at (vl-string-search "\\\\" value))
          (while at
            (setq value (vl-string-subst "\\" "\\\\" value at)
                  at (vl-string-search "\\\\" value (1+ at))))
          (vl-string-translate "/" "\\" value))))))

;; All lines of a text file joined without separators, or nil.
(defun velto:read-text (path / file line text)
  (if (setq file (open path "r"))
    (progn
      (setq text "")
      (while (setq line (read-line file))
        (setq text (strcat text line)))
      (close file)
      text)))

(defun velto:resolve-outputs-folder (/ home default settings value folder)
  (setq home (velto:userprofile-dir)
        default (strcat home "\\Documents\\Sarn\\Outputs"))
  (if (not (vl-file-directory-p default))
    (setq default (strcat home "\\Documents\\Velto\\Outputs")))
  (setq settings (strcat (velto:appdata-dir) "\\com.sarn.desktop\\desktop-settings.json"))
  (if (findfile settings)
    (setq value (velto:extract-json-folder (velto:read-text settings))))
  (setq folder (if (and value (> (strlen value) 2) (vl-file-directory-p value)) value default))
  (if (vl-file-directory-p (strcat folder "\\2D"))
    (strcat folder "\\2D")
    folder))

;;; --------------------------------------------------------------- DXF facts

;; The next group code and value of a DXF file, trimmed: (code . value), or
;; nil at the end.
(defun velto:read-pair (file / code value)
  (if (and (setq code (read-line file)) (setq value (read-line file)))
    (cons (atoi (velto:trim code)) (velto:trim value))))

;; A range is (low high), nil while empty.
(defun velto:range-add (range value)
  (if range
    (list (min (car range) value) (max (cadr range) value))
    (list value value)))

(defun velto:range-proper-p (range)
  (and range (< (car range) (cadr range))))

(defun velto:range-span (range)
  (- (cadr range) (car range)))

;; (width height minX minY maxX maxY) of the ENTITIES section; width and
;; height are VIEW_1's when it has proper ranges.
(defun velto:measure-dxf-bounds (path / file pair in-entities done layer xs ys view-xs view-ys)
  (if (setq file (open path "r"))
    (progn
      (while (and (not done) (setq pair (velto:read-pair file)))
        (cond ((not in-entities)
               (setq in-entities (and (= (car pair) 2) (= (strcase (cdr pair)) "ENTITIES"))))
              ((= (car pair) 0)
               (setq layer nil
                     done (= (strcase (cdr pair)) "ENDSEC")))
              ((= (car pair) 8) (setq layer (strcase (cdr pair))))
              ((= (car pair) 10)
               (setq xs (velto:range-add xs (atof (cdr pair))))
               (if (equal layer "VIEW_1") (setq view-xs (velto:range-add view-xs (atof (cdr pair))))))
              ((= (car pair) 20)
               (setq ys (velto:range-add ys (atof (cdr pair))))
               (if (equal layer "VIEW_1") (setq view-ys (velto:range-add view-ys (atof (cdr pair))))))))
      (close file)))
  (cond ((not (and xs ys)) (list 1.0 1.0 0.0 0.0 0.0 0.0))
        ((and (velto:range-proper-p view-xs) (velto:range-proper-p view-ys))
         (list (velto:range-span view-xs) (velto:range-span view-ys) (car xs) (car ys) (cadr xs) (cadr ys)))
        (T (list (velto:range-span xs) (velto:range-span ys) (car xs) (car ys) (cadr xs) (cadr ys)))))

;; The $INSUNITS code of a DXF, or nil when the header has none.
(defun velto:dxf-insunits (path / file pair found units done)
  (if (setq file (open path "r"))
    (progn
      (while (and (not done) (setq pair (velto:read-pair file)))
        (cond (found (setq units (atoi (cdr pair)) done T))
              ((and (= (car pair) 9) (= (strcase (cdr pair)) "$INSUNITS")) (setq found T))
              ((and (= (car pair) 2) (= (strcase (cdr pair)) "ENTITIES")) (setq done T))))
      (close file)))
  units)

;; Metres per drawing unit for placement; nil for a unitless drawing.
(defun velto:dxf-unit-in-meters (code)
  (cdr (assoc code '((6 . 1.0) (5 . 0.01) (4 . 0.001) (1 . 0.0254) (2 . 0.3048)))))

;; (width-m height-m legacy-scale unit-size) from the bounds and unit code. A
;; unitless drawing larger than 25 units is an older one in pixels: it is
;; scaled so that its height becomes 0.80 m.
(defun velto:dxf-size-meters (bounds code / unit legacy)
  (setq unit (velto:dxf-unit-in-meters code))
  (cond (unit
         (list (* (car bounds) unit) (* (cadr bounds) unit) 1.0 unit))
        ((> (max (car bounds) (cadr bounds)) 25.0)
         (setq legacy (/ 0.80 (max (cadr bounds) 1.0)))
         (list (* (car bounds) legacy) (* (cadr bounds) legacy) legacy 1.0))
        (T (list (car bounds) (cadr bounds) 1.0 1.0))))

;; Open-drawing units per metre, from the drawing's INSUNITS.
(defun velto:dwg-meter-conversion-factor (insunits)
  (cond ((/= *velto-unit-adapt* "1") 1.0)
        ((cdr (assoc insunits '((4 . 1000.0) (5 . 100.0) (6 . 1.0) (1 . 39.37007874) (2 . 3.2808399)))))
        (T 1.0)))

;;; ------------------------------------------------------------------ listing

;; Orders files by modification time. Reals: the key passes 2^31 within the
;; first month after its epoch.
(defun velto:file-time-key (path / tm)
  (setq tm (vl-catch-all-apply 'vl-file-systime (list path)))
  (if (and tm (not (vl-catch-all-error-p tm)))
    (+ (* (+ (* (+ (* (+ (* (+ (* (float (- (nth 0 tm) 2020)) 12.0) (nth 1 tm)) 31.0) (nth 3 tm)) 24.0)
                   (nth 4 tm))
                60.0)
             (nth 5 tm))
          60000.0)
       (* (nth 6 tm) 1000.0)
       (if (nth 7 tm) (nth 7 tm) 0))
    0.0))

;; Full paths of the folder's DXF files, newest first.
(defun velto:list-dxf-files (folder / keyed)
  (setq keyed (mapcar (function (lambda (name / path)
                                  (setq path (strcat folder "\\" name))
                                  (cons (velto:file-time-key path) path)))
                      (vl-directory-files folder "*.dxf" 1)))
  (mapcar 'cdr (vl-sort keyed (function (lambda (a b) (> (car a) (car b)))))))

;;; ---------------------------------------------------------------- placement

;; (entities low-corner high-corner) of everything drawn after MARKER.
(defun velto:new-entities-bbox (marker / ent entities low high box minp maxp)
  (setq ent (if marker (entnext marker) (entnext)))
  (while ent
    (setq entities (cons ent entities)
          box (vl-catch-all-apply 'vla-getboundingbox (list (vlax-ename->vla-object ent) 'minp 'maxp)))
    (if (not (vl-catch-all-error-p box))
      (setq minp (vlax-safearray->list minp)
            maxp (vlax-safearray->list maxp)
            low (if low (mapcar 'min low minp) minp)
            high (if high (mapcar 'max high maxp) maxp)))
    (setq ent (entnext ent)))
  (list entities low high))

;; Scales a legacy drawing to its expected width when AutoCAD placed it more
;; than 2% off.
(defun velto:verify-placed-size (marker expected-width / info low high width ratio)
  (setq info (velto:new-entities-bbox marker)
        low (cadr info)
        high (caddr info))
  (if (and low high (> expected-width 0.0))
    (progn
      (setq width (- (car high) (car low)))
      (if (> width 0.0)
        (progn
          (setq ratio (/ expected-width width))
          (if (> (abs (- ratio 1.0)) 0.02)
            (progn
              (foreach ent (car info)
                (vl-catch-all-apply 'vla-scaleentity
                                    (list (vlax-ename->vla-object ent) (vlax-3d-point low) ratio)))
              (princ (strcat "\n[Velto] Corrected placed size (x" (rtos ratio 2 4)
                             ") for the legacy unitless drawing."))))))))
  (princ))

;; The block reference becomes separate entities: through ActiveX first, the
;; EXPLODE command when that left the reference in place.
(defun velto:explode-entity (ent / old-explmode)
  (setq old-explmode (getvar "EXPLMODE"))
  (setvar "EXPLMODE" 1)
  (vl-catch-all-apply
    (function
      (lambda (/ obj name result)
        (setq obj (vlax-ename->vla-object ent)
              name (vl-catch-all-apply 'vla-get-effectivename (list obj)))
        (if (vl-catch-all-error-p name) (setq name (vla-get-name obj)))
        (vl-catch-all-apply
          (function
            (lambda ()
              (vla-put-explodable
                (vla-item (vla-get-blocks (vla-get-activedocument (vlax-get-acad-object))) name)
                :vlax-true)))
          nil)
        (setq result (vl-catch-all-apply 'vla-explode (list obj)))
        (if (not (vl-catch-all-error-p result))
          (vl-catch-all-apply 'vla-delete (list obj)))
        (if (entget ent)
          (vl-catch-all-apply 'vl-cmdf (list "_.EXPLODE" ent)))))
    nil)
  (setvar "EXPLMODE" old-explmode)
  (if (not (entget ent))
    (princ "\n[Velto] Placed model exploded into separate editable entities."))
  (princ))

;; A copy of the DXF in TEMP\VeltoPlace under a block name the drawing does
;; not have yet, so INSERT never asks to redefine a block and a sync tool's
;; lock on the saved file does not matter. The saved file itself when the
;; copy cannot be made.
(defun velto:safe-copy (path / temp folder base name n target)
  (setq temp (getenv "TEMP"))
  (if (and temp (> (strlen temp) 1))
    (progn
      (setq folder (strcat temp "\\VeltoPlace"))
      (if (not (vl-file-directory-p folder)) (vl-mkdir folder))
      (setq base (vl-filename-base path)
            name base
            n 1)
      (while (tblsearch "BLOCK" name)
        (setq n (1+ n)
              name (strcat base "_" (itoa n))))
      (setq target (strcat folder "\\" name ".dxf"))
      (if (findfile target) (vl-file-delete target))
      (if (vl-file-copy path target) target path))
    path))

(defun velto:restore-sysvars (saved)
  (foreach pair saved
    (vl-catch-all-apply 'setvar (list (car pair) (cdr pair)))))

;; Places a DXF where the user clicks, at its real-world size in the open
;; drawing's units. *error* is local, so the caller's handler is back on every
;; way out; the system variables are restored on every way out too.
(defun velto:place-dxf-interactive (path explode / *error* saved bounds code size factor
                                     expected-scale expected-width insert-scale copy marker ent)
  (defun *error* (msg)
    (velto:restore-sysvars saved)
    (if (and msg (not (wcmatch (strcase msg) "*CANCEL*,*QUIT*,*BREAK*")))
      (princ (strcat "\n[Velto] Placement stopped: " msg)))
    (princ))
  (if (not (findfile path))
    (princ (strcat "\n[Velto] File not found: " path))
    (progn
      (setq bounds (velto:measure-dxf-bounds path)
            code (velto:dxf-insunits path)
            size (velto:dxf-size-meters bounds code)
            factor (velto:dwg-meter-conversion-factor (getvar "INSUNITS"))
            expected-scale (* (caddr size) (cadddr size) factor)
            expected-width (* (- (nth 4 bounds) (nth 2 bounds)) expected-scale)
            insert-scale (if (and code (> code 0) (> (getvar "INSUNITS") 0)) (caddr size) expected-scale))
      (princ (strcat "\n[Velto] Interactive placement for '" (vl-filename-base path) ".dxf' ["
                     (rtos (car size) 2 2) "m x " (rtos (cadr size) 2 2)
                     "m]. Click in viewport to place or press Esc to cancel..."))
      (setq saved (list (cons "ATTREQ" (getvar "ATTREQ")) (cons "CMDECHO" (getvar "CMDECHO"))))
      (setvar "ATTREQ" 0)
      (setvar "CMDECHO" 0)
      (setq copy (vl-catch-all-apply 'velto:safe-copy (list path)))
      (if (or (null copy) (vl-catch-all-error-p copy)) (setq copy path))
      (setq marker (entlast))
      (command "_.-INSERT" copy "_S" insert-scale "_R" 0 pause)
      (setq ent (entlast))
      (if (and ent (not (equal ent marker)))
        (progn
          (if (and (= *velto-unit-adapt* "1") (not (member code '(1 4 5 6))))
            (velto:verify-placed-size marker expected-width))
          (if (= explode "1") (velto:explode-entity ent))))
      (velto:restore-sysvars saved)
      (princ "\n[Velto] Placement finished.")))
  (princ))

;;; ------------------------------------------------------------------ palette

(defun velto:field (code fields default)
  (if (assoc code fields) (cdr (assoc code fields)) default))

;; 17 points of an arc, counter-clockwise in 16 equal steps (degrees).
(defun velto:arc-points (centre radius start end / step i a points)
  (if (< end start) (setq end (+ end 360.0)))
  (setq step (/ (- end start) 16.0)
        i 0)
  (repeat 17
    (setq a (* (+ start (* i step)) (/ pi 180.0))
          points (cons (list (+ (car centre) (* radius (cos a))) (+ (cadr centre) (* radius (sin a))))
                       points)
          i (1+ i)))
  (reverse points))

;; The thumbnail polyline of one entity, or nil. POINTS are its 10/20 pairs,
;; newest first; FIELDS its other values by group code.
(defun velto:entity-shape (etype points fields / radius)
  (cond ((equal etype "LWPOLYLINE")
         (if (cdr points) (reverse points)))
        ((equal etype "LINE")
         (if (and points (assoc 11 fields) (assoc 21 fields))
           (list (car points) (list (cdr (assoc 11 fields)) (cdr (assoc 21 fields))))))
        ((member etype '("CIRCLE" "ARC"))
         (setq radius (velto:field 40 fields 0.0))
         (if (and points (> radius 0.0))
           (if (= etype "CIRCLE")
             (velto:arc-points (car points) radius 0.0 360.0)
             (velto:arc-points (car points) radius (velto:field 50 fields 0.0) (velto:field 51 fields 360.0)))))))

;; (polylines width-m height-m) for the palette, in one pass over the file.
(defun velto:read-dxf-info (path / file pair code in-entities done insunits-next units
                              etype points fields shape x polylines xs ys unit)
  (if (setq file (open path "r"))
    (progn
      (while (and (not done) (setq pair (velto:read-pair file)))
        (setq code (car pair))
        (cond ((not in-entities)
               (if insunits-next (setq units (atoi (cdr pair))))
               (setq insunits-next (and (= code 9) (= (strcase (cdr pair)) "$INSUNITS"))
                     in-entities (and (= code 2) (= (strcase (cdr pair)) "ENTITIES"))))
              ((= code 0)
               (if (setq shape (velto:entity-shape etype points fields))
                 (setq polylines (cons shape polylines)))
               (setq etype (strcase (cdr pair))
                     points nil
                     fields nil
                     x nil
                     done (= etype "ENDSEC")))
              ((= code 10)
               (setq x (atof (cdr pair))
                     xs (velto:range-add xs x)))
              ((= code 20)
               (setq ys (velto:range-add ys (atof (cdr pair))))
               (if x (setq points (cons (list x (atof (cdr pair))) points))))
              ((member code '(11 21 40 50 51))
               (setq fields (cons (cons code (atof (cdr pair))) fields))
               (if (and (equal etype "LINE") (= code 11)) (setq xs (velto:range-add xs (atof (cdr pair)))))
               (if (and (equal etype "LINE") (= code 21)) (setq ys (velto:range-add ys (atof (cdr pair))))))))
      (close file)))
  (setq unit (cond ((equal units 2) 1.0)
                   ((velto:dxf-unit-in-meters units))
                   (T 1.0)))
  (if (and (velto:range-proper-p xs) (velto:range-proper-p ys))
    (list (reverse polylines) (* (velto:range-span xs) unit) (* (velto:range-span ys) unit))
    (list (reverse polylines) 1.0 1.0)))

;; Palette data of a file, read again when its size changed.
(defun velto:item-info (path / size key hit info)
  (setq size (vl-file-size path)
        key (strcat path "|" (itoa (if size size 0))))
  (if (setq hit (assoc key *velto-info-cache*))
    (cdr hit)
    (progn
      (setq info (velto:read-dxf-info path)
            *velto-info-cache* (cons (cons key info) *velto-info-cache*))
      info)))

(defun velto:short-name (name)
  (if (> (strlen name) 10) (strcat (substr name 1 9) "~") name))

;; Draws the polylines into an image tile, fitted with a 4-pixel margin and y
;; turned upwards; long polylines are thinned to about 1400 points in all.
(defun velto:draw-thumb (key polylines / width height xs ys scale left top total stride n i prev q)
  (setq width (dimx_tile key)
        height (dimy_tile key)
        total 0)
  (start_image key)
  (fill_image 0 0 width height 0)
  (foreach poly polylines
    (setq total (+ total (length poly)))
    (foreach p poly
      (setq xs (velto:range-add xs (car p))
            ys (velto:range-add ys (cadr p)))))
  (if xs
    (progn
      (setq scale (min (/ (- width 8.0) (max (velto:range-span xs) 1e-9))
                       (/ (- height 8.0) (max (velto:range-span ys) 1e-9)))
            left (/ (- width (* (velto:range-span xs) scale)) 2.0)
            top (/ (- height (* (velto:range-span ys) scale)) 2.0)
            stride (max 1 (fix (/ total 1400.0))))
      (foreach poly polylines
        (setq n (length poly)
              i 0
              prev nil)
        (foreach p poly
          (if (or (<= n 8) (= (rem i stride) 0) (= i (1- n)))
            (progn
              (setq q (list (fix (+ left (* (- (car p) (car xs)) scale)))
                            (fix (- height top (* (- (cadr p) (car ys)) scale)))))
              (if prev (vector_image (car prev) (cadr prev) (car q) (cadr q) 7))
              (setq prev q)))
          (setq i (1+ i))))))
  (end_image))

(defun velto:show-folder (folder)
  (startapp "explorer.exe" (strcat "\"" folder "\"")))

;; One slot of the open dialog: thumbnail and label, or disabled when empty.
(defun velto:fill-slot (slot files / index path info)
  (setq index (+ (* *velto-page* 12) slot))
  (if (setq path (nth index files))
    (progn
      (setq info (velto:item-info path))
      (velto:draw-thumb (strcat "th" (itoa slot)) (car info))
      (set_tile (strcat "nm" (itoa slot))
                (strcat (velto:short-name (vl-filename-base path)) "  "
                        (rtos (cadr info) 2 2) "x" (rtos (caddr info) 2 2) "m"))
      (action_tile (strcat "th" (itoa slot))
                   (strcat "(setq *velto-pick* " (itoa index) ")(done_dialog 1)")))
    (progn
      (mode_tile (strcat "th" (itoa slot)) 1)
      (set_tile (strcat "nm" (itoa slot)) ""))))

(defun velto:fill-palette (folder files pages / slot)
  (setq slot 0)
  (repeat 12
    (velto:fill-slot slot files)
    (setq slot (1+ slot)))
  (set_tile "page_info"
            (if files
              (strcat "Page " (itoa (1+ *velto-page*)) " / " (itoa pages) "   -   "
                      (itoa (length files)) " outputs. Click a drawing to place it.")
              "No .dxf outputs yet. Generate one in Velto, then click Refresh."))
  (set_tile "folder_info" (strcat "Folder: " folder))
  (set_tile "explode_toggle" *velto-explode-mode*)
  (set_tile "unit_adapt_toggle" *velto-unit-adapt*)
  (action_tile "explode_toggle" "(setq *velto-explode-mode* $value)")
  (action_tile "unit_adapt_toggle" "(setq *velto-unit-adapt* $value)")
  (mode_tile "prev_btn" (if (= *velto-page* 0) 1 0))
  (mode_tile "next_btn" (if (>= *velto-page* (1- pages)) 1 0))
  (action_tile "prev_btn" "(done_dialog 4)")
  (action_tile "next_btn" "(done_dialog 5)")
  (action_tile "refresh_btn" "(done_dialog 2)")
  (action_tile "folder_btn" "(done_dialog 3)")
  (action_tile "cancel" "(done_dialog 0)"))

(defun velto:open-palette (/ dcl dcl-id folder files pages result done)
  (setq dcl (strcat (velto:bundle-contents-dir) "\\SarnPalette.dcl"))
  (if (not (findfile dcl)) (setq dcl (findfile "SarnPalette.dcl")))
  (if (not dcl)
    (progn
      (princ "\n[Velto] Dialog definition not found in bundle. Opening file selector...")
      (c:VELTOPLACE))
    (progn
      (setq dcl-id (load_dialog dcl))
      (while (not done)
        (setq folder (velto:resolve-outputs-folder)
              files (velto:list-dxf-files folder)
              pages (max 1 (/ (+ (length files) 11) 12))
              *velto-page* (max 0 (min *velto-page* (1- pages)))
              *velto-pick* nil)
        (if (or (< dcl-id 0) (not (new_dialog "velto_gallery" dcl-id)))
          (progn
            (princ "\n[Velto] Could not open Velto dialog.")
            (setq done T))
          (progn
            (velto:fill-palette folder files pages)
            (setq result (start_dialog))
            (cond ((= result 1) (setq done T))
                  ((= result 2) (setq *velto-info-cache* nil))
                  ((= result 3) (velto:show-folder folder))
                  ((= result 4) (setq *velto-page* (1- *velto-page*)))
                  ((= result 5) (setq *velto-page* (1+ *velto-page*)))
                  (T (setq done T))))))
      (if (>= dcl-id 0) (unload_dialog dcl-id))
      (if (and (equal result 1) *velto-pick*)
        (velto:place-dxf-interactive (nth *velto-pick* files) *velto-explode-mode*))))
  (princ))

;;; ----------------------------------------------------------------- commands

(defun c:VELTO () (velto:open-palette) (princ))
(defun c:VELTOPALETTE () (velto:open-palette) (princ))

(defun c:VELTOLAST (/ folder files)
  (setq folder (velto:resolve-outputs-folder)
        files (velto:list-dxf-files folder))
  (if files
    (velto:place-dxf-interactive (car files) *velto-explode-mode*)
    (princ (strcat "\n[Velto] No .dxf files found in " folder)))
  (princ))

(defun c:VELTOPLACE (/ path)
  (setq path (getfiled "Select Velto 2D DXF Output to Place"
                       (strcat (velto:resolve-outputs-folder) "\\") "dxf" 8))
  (if path (velto:place-dxf-interactive path *velto-explode-mode*))
  (princ))

(defun c:VELTOFOLDER () (velto:show-folder (velto:resolve-outputs-folder)) (princ))

(defun c:SARN () (c:VELTO))
(defun c:SARNPALETTE () (c:VELTOPALETTE))
(defun c:SARNLAST () (c:VELTOLAST))
(defun c:SARNPLACE () (c:VELTOPLACE))
(defun c:SARNFOLDER () (c:VELTOFOLDER))

;;; -------------------------------------------------------------------- load

(vl-catch-all-apply 'velto:ensure-support-and-trusted-paths nil)
(velto:install-menubar)
(princ (strcat "\n[Velto " *velto-version* "] AutoCAD Plugin loaded. Use the 'Velto' menu at the top.\n"))
(princ)
