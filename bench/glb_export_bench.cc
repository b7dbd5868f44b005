// Our GLB to OBJ export against `assimp export` on a generated model of
// 1,000,000 triangles (positions, UVs, normals, 32-bit indices): wall time
// and peak memory of each, best of three runs, and their ratios.
// Usage: glb_export_bench [output folder, default bench/output]
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "desktop/glb_to_obj/glb_to_obj.h"
#include "desktop/model_output/find_install.h"
#include "tests/native/glb_fixture.h"

extern char** environ;

namespace {

struct Run {
  double seconds = 0;
  double peak_mb = 0;
  bool ok = false;
};

// One run of a separate process, so its peak memory is its own.
Run measure(const std::vector<std::string>& argv) {
  std::vector<char*> args;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  const auto start = std::chrono::steady_clock::now();
  pid_t pid;
  Run run;
  if (posix_spawn(&pid, args[0], &actions, nullptr, args.data(), environ) == 0) {
    int status = 0;
    struct rusage usage{};
    if (::wait4(pid, &status, 0, &usage) == pid) {
      run.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
      run.peak_mb = static_cast<double>(usage.ru_maxrss) / 1024.0;
      run.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    }
  }
  posix_spawn_file_actions_destroy(&actions);
  return run;
}

Run best_of_three(const std::vector<std::string>& argv) {
  Run best;
  for (int i = 0; i < 3; ++i) {
    Run run = measure(argv);
    if (!run.ok) return run;
    if (!best.ok || run.seconds < best.seconds) best = run;
  }
  return best;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 5 && std::string(argv[1]) == "--convert") {
    velto::ObjExport exported = velto::convert_glb_to_obj(argv[2], argv[3], argv[4]);
    if (!exported.ok()) std::fprintf(stderr, "%s\n", exported.failure.c_str());
    return exported.ok() ? 0 : 1;
  }
  if (argc == 3 && std::string(argv[1]) == "--generate") {
    std::ofstream out(argv[2], std::ios::binary);
    out << velto::testing::grid_glb(1000, 500, true);
    return out ? 0 : 1;
  }
  const std::string folder = argc > 1 ? argv[1] : "bench/output";
  std::filesystem::create_directories(folder);
  const std::string glb = folder + "/grid-1m.glb";
  // Every step runs in its own process: a child's peak memory starts from
  // its parent's size, so this process stays small.
  const std::string self = std::filesystem::read_symlink("/proc/self/exe");
  if (!measure({self, "--generate", glb}).ok) {
    std::printf("could not write %s\n", glb.c_str());
    return 1;
  }
  std::printf("model: 1000000 triangles, 501501 vertices, %.1f MB GLB\n",
              static_cast<double>(std::filesystem::file_size(glb)) / 1e6);

  Run ours = best_of_three({self, "--convert", glb, folder + "/ours", "grid-1m"});
  std::printf("velto:  %.3f s, %.1f MB peak%s\n", ours.seconds, ours.peak_mb, ours.ok ? "" : " (FAILED)");
  const char* path = std::getenv("PATH");
  auto assimp = velto::find_on_path(path ? path : "", "assimp");
  if (!assimp) {
    std::printf("assimp: not installed (install assimp-utils for the comparison)\n");
    return 0;
  }
  Run theirs = best_of_three({*assimp, "export", glb, folder + "/assimp-grid-1m.obj"});
  std::printf("assimp: %.3f s, %.1f MB peak%s\n", theirs.seconds, theirs.peak_mb, theirs.ok ? "" : " (FAILED)");
  if (ours.ok && theirs.ok)
    std::printf("ratio velto/assimp: time %.2f, peak memory %.2f\n", ours.seconds / theirs.seconds,
                ours.peak_mb / theirs.peak_mb);
  return 0;
}
