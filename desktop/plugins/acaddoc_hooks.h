// The marked block in every AutoCAD Support folder's acaddoc.lsp that loads
// the plugin for each drawing: planned first (every refusal happens before
// any write), then applied with a put-back of what was written on failure.
#ifndef VELTO_DESKTOP_PLUGINS_ACADDOC_HOOKS_H_
#define VELTO_DESKTOP_PLUGINS_ACADDOC_HOOKS_H_

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "desktop/plugins/file_ops.h"

namespace velto::plugins {

inline constexpr std::string_view kHookBegin = ";;; BEGIN SARN AUTOCAD PLUGIN";
inline constexpr std::string_view kHookEnd = ";;; END SARN AUTOCAD PLUGIN";

struct StartupHookEdit {
  std::string path;                     // the acaddoc.lsp file
  std::optional<std::string> original;  // nothing: the file did not exist
  std::string content;
};

// Why an install refuses a plugins folder whose path is not UTF-8 text.
inline constexpr std::string_view kHookPathNotText =
    "The Autodesk ApplicationPlugins path is not valid Unicode text, so AutoCAD could not be set to load the plugin "
    "from it. Nothing was changed.";

// "\n" begin marker "\n" (if (findfile "P") (load "P")) "\n" end marker "\n",
// P being the AutoLISP file's path as an AutoLISP string: every backslash
// and double quote escaped, and control characters and ";" as octal
// escapes, so that any folder name gives one load line and no marker.
// None when the path is not UTF-8 text: the line is UTF-8 (other paths go
// in as they are), so a byte that is not UTF-8, raw or as an octal escape,
// would read as another character and the block would load another file.
std::optional<std::string> hook_block(const std::string& plugins_folder);

// The file's content with the block added (when missing) or the first
// block cut (when removing); refuses UTF-16 files and incomplete blocks.
FsResult<std::string> edited_content(std::string_view content, std::string_view block, bool removing);

// One edit per acaddoc.lsp that would change; writes nothing. Adding
// refuses a plugins folder that no block can name.
FsResult<std::vector<StartupHookEdit>> plan_startup_hook_edits(FileOps& ops, const std::string& plugins_folder,
                                                               bool removing);

// Writes the edits in order; on a failure puts back those already written,
// last first, and says whether that worked.
FsStatus apply_startup_hook_edits(FileOps& ops, const std::vector<StartupHookEdit>& edits);

}  // namespace velto::plugins

#endif  // VELTO_DESKTOP_PLUGINS_ACADDOC_HOOKS_H_
