// The application context: the configuration and the embedded page files,
// built once at start (on a thread of its own) and read-only afterwards.
#ifndef VELTO_CONFIG_APP_CONTEXT_H_
#define VELTO_CONFIG_APP_CONTEXT_H_

#include "config/app_config.h"
#include "config/file_table.h"

namespace velto::config {

struct AppContext {
  AppConfig config;
  const FileTable* files = nullptr;
};

// Throws std::runtime_error when the configuration is not valid.
AppContext build_app_context(const FileTable& files);

}  // namespace velto::config

#endif  // VELTO_CONFIG_APP_CONTEXT_H_
