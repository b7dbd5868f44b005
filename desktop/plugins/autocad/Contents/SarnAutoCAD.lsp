;;; Placeholder until the AutoCAD plugin program lands.
(princ)
