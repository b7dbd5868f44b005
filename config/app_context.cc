#include "config/app_context.h"

namespace velto::config {

AppContext build_app_context(const FileTable& files) {
  AppContext context;
  context.config = build_app_config();
  context.files = &files;
  return context;
}

}  // namespace velto::config
