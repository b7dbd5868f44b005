// File names of saved models as the page sends them back.
#ifndef VELTO_DESKTOP_MODEL_OUTPUT_MODEL_NAME_H_
#define VELTO_DESKTOP_MODEL_OUTPUT_MODEL_NAME_H_

#include <optional>
#include <string>
#include <string_view>

namespace velto {

// The stem of a bare model file name ending in ".glb" in any letter case
// (a.b.glb gives a.b). Nothing for a name with a folder part ("/", "\"), a
// NUL, a drive prefix ("C:"), or a stem that is empty, "." or "..", so the
// stem can name a folder beside the model and nothing else.
std::optional<std::string> model_file_stem(std::string_view filename);

}  // namespace velto

#endif  // VELTO_DESKTOP_MODEL_OUTPUT_MODEL_NAME_H_
