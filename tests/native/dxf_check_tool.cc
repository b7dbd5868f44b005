// velto_dxf_check FILE...: the native save's DXF check on files, so the
// engine suites can hold every drawing they make to it. Prints one line
// per file; exits 1 when any file is refused or unreadable.
#include <cstdio>
#include <string>

#include "desktop/drawings/dxf_check.h"
#include "desktop/settings/state_file.h"

int main(int argc, char** argv) {
  int status = 0;
  for (int i = 1; i < argc; ++i) {
    velto::FileRead read = velto::read_whole_file(argv[i]);
    const char* verdict = "unreadable";
    if (read.outcome == velto::FileRead::Outcome::kRead) verdict = velto::is_valid_dxf(read.bytes) ? "ok" : "refused";
    if (verdict[0] != 'o') status = 1;
    std::printf("%s %s\n", verdict, argv[i]);
  }
  return argc < 2 ? 2 : status;
}
