// SarnPalette.dcl - dialogs of the Velto plugin for AutoCAD.
// velto_gallery is the palette that SarnAutoCAD.lsp opens: twelve thumbnails
// a page. velto_palette is the list form of the same palette.

velto_palette : dialog {
  label = "Velto — Recent 2D DXF Outputs (Meters)";
  width = 62;
  initial_focus = "output_list";
  : text {
    label = "Select a 2D DXF output below and click Place to position it interactively in your drawing.";
  }
  : list_box {
    key = "output_list";
    label = "Recent Outputs (Newest First):";
    height = 14;
    width = 58;
    multiple_select = false;
    fixed_width_font = true;
  }
  : boxed_column {
    label = "Selected Output & Placement Options";
    : text { key = "selected_info"; label = "Dimensions: --"; }
    : text { key = "folder_info"; label = "Folder: --"; }
    : row {
      : toggle { key = "explode_toggle"; label = "Explode into editable polylines on placement"; value = "1"; }
      : toggle { key = "unit_adapt_toggle"; label = "Auto-match active DWG units (m / cm / mm)"; value = "1"; }
    }
  }
  : row {
    : button { key = "place_btn"; label = "Place in Drawing..."; width = 18; is_default = true; }
    : button { key = "refresh_btn"; label = "Refresh"; width = 12; }
    : button { key = "folder_btn"; label = "Open Folder"; width = 14; }
    : button { key = "cancel"; label = "Close"; width = 12; is_cancel = true; }
  }
}

velto_gallery : dialog {
  label = "Velto - Outputs (real-world size)";
  : text { key = "page_info"; label = ""; width = 80; }
  : column {
    : row {
      : column {
        : image_button { key = "th0"; width = 22; aspect_ratio = 1; fixed_width = true; fixed_height = true; color = 0; allow_accept = true; }
        : text { key = "nm0"; label = ""; width = 22; alignment = centered; }
      }
      : column {
        : image_button { key = "th1"; width = 22; aspect_ratio = 1; fixed_width = true; fixed_height = true; color = 0; allow_accept = true; }
        : text { key = "nm1"; label = ""; width = 22; alignment = centered; }
      }
      : column {
        : image_button { key = "th2"; width = 22; aspect_ratio = 1; fixed_width = true; fixed_height = true; color = 0; allow_accept = true; }
        : text { key = "nm2"; label = ""; width = 22; alignment = centered; }
      }
      : column {
        : image_button { key = "th3"; width = 22; aspect_ratio = 1; fixed_width = true; fixed_height = true; color = 0; allow_accept = true; }
        : text { key = "nm3"; label = ""; width = 22; alignment = centered; }
      }
    }
    : row {
      : column {
        : image_button { key = "th4"; width = 22; aspect_ratio = 1; fixed_width = true; fixed_height = true; color = 0; allow_accept = true; }
        : text { key = "nm4"; label = ""; width = 22; alignment = centered; }
      }
      : column {
        : image_button { key = "th5"; width = 22; aspect_ratio = 1; fixed_width = true; fixed_height = true; color = 0; allow_accept = true; }
        : text { key = "nm5"; label = ""; width = 22; alignment = centered; }
      }
      : column {
        : image_button { key = "th6"; width = 22; aspect_ratio = 1; fixed_width = true; fixed_height = true; color = 0; allow_accept = true; }
        : text { key = "nm6"; label = ""; width = 22; alignment = centered; }
      }
      : column {
        : image_button { key = "th7"; width = 22; aspect_ratio = 1; fixed_width = true; fixed_height = true; color = 0; allow_accept = true; }
        : text { key = "nm7"; label = ""; width = 22; alignment = centered; }
      }
    }
    : row {
      : column {
        : image_button { key = "th8"; width = 22; aspect_ratio = 1; fixed_width = true; fixed_height = true; color = 0; allow_accept = true; }
        : text { key = "nm8"; label = ""; width = 22; alignment = centered; }
      }
      : column {
        : image_button { key = "th9"; width = 22; aspect_ratio = 1; fixed_width = true; fixed_height = true; color = 0; allow_accept = true; }
        : text { key = "nm9"; label = ""; width = 22; alignment = centered; }
      }
      : column {
        : image_button { key = "th10"; width = 22; aspect_ratio = 1; fixed_width = true; fixed_height = true; color = 0; allow_accept = true; }
        : text { key = "nm10"; label = ""; width = 22; alignment = centered; }
      }
      : column {
        : image_button { key = "th11"; width = 22; aspect_ratio = 1; fixed_width = true; fixed_height = true; color = 0; allow_accept = true; }
        : text { key = "nm11"; label = ""; width = 22; alignment = centered; }
      }
    }
  }
  : row {
    : button { key = "prev_btn"; label = "< Previous"; width = 14; }
    : button { key = "next_btn"; label = "Next >"; width = 14; }
    : button { key = "refresh_btn"; label = "Refresh"; width = 12; }
    : button { key = "folder_btn"; label = "Open Folder"; width = 14; }
    : button { key = "cancel"; label = "Close"; width = 12; is_cancel = true; }
  }
  : row {
    : toggle { key = "explode_toggle"; label = "Explode into editable polylines"; value = "1"; }
    : toggle { key = "unit_adapt_toggle"; label = "Auto-match drawing units"; value = "1"; }
  }
  : text { key = "folder_info"; label = ""; width = 80; }
}
