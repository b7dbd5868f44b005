// The PNG thumbnail that the page's 3D viewer makes of a saved model.
#ifndef VELTO_DESKTOP_MODEL_OUTPUT_MODEL_THUMB_H_
#define VELTO_DESKTOP_MODEL_OUTPUT_MODEL_THUMB_H_

#include <string_view>

namespace velto {

struct DesktopState;

// The save_glb_thumb command (answers null): writes the Base64 after the
// last comma of `encoded` to 3D/<stem>/<stem>_thumb.png in the output
// folder, beside the model's OBJ export. Any failure (a name that is not a
// bare .glb name, text that is not canonical Base64 or holds no bytes, no
// output folder, a write error) writes nothing more and is not reported.
void save_glb_thumb(DesktopState& state, std::string_view filename, std::string_view encoded);

}  // namespace velto

#endif  // VELTO_DESKTOP_MODEL_OUTPUT_MODEL_THUMB_H_
