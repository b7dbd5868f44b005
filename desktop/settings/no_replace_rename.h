// A rename that fails with EEXIST instead of replacing its target.
#ifndef VELTO_DESKTOP_SETTINGS_NO_REPLACE_RENAME_H_
#define VELTO_DESKTOP_SETTINGS_NO_REPLACE_RENAME_H_

#include <string>

namespace velto {

// 0 on success, else the errno value.
int rename_no_replace(const std::string& from, const std::string& to);

}  // namespace velto

#endif  // VELTO_DESKTOP_SETTINGS_NO_REPLACE_RENAME_H_
