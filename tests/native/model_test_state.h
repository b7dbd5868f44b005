// A registered DesktopState whose output folder is <temp>/out, for the
// tests of the model commands.
#ifndef VELTO_TESTS_NATIVE_MODEL_TEST_STATE_H_
#define VELTO_TESTS_NATIVE_MODEL_TEST_STATE_H_

#include <sys/stat.h>

#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/app_handle.h"
#include "core/desktop_state.h"
#include "core/platform.h"
#include "tests/native/test_support.h"

namespace velto::testing {

class ModelStateTest : public ::testing::Test {
 protected:
  ModelStateTest() { use_folder(dir_ / "out"); }

  void use_folder(std::optional<std::string> folder) {
    ::mkdir((dir_ / "config").c_str(), 0755);
    state_ = std::make_shared<DesktopState>(dir_ / "config",
                                            DesktopState::Settings{Preferences{folder, true, std::nullopt}, false},
                                            std::vector<ErrorRecord>{}, DesktopState::History{});
    app_.manage(state_);
  }

  void poison_history() {
    try {
      auto held = state_->history.lock();
      throw std::runtime_error("failed holder");
    } catch (const std::runtime_error&) {
    }
  }

  std::vector<ErrorRecord> issues() { return state_->issues.snapshot(); }
  std::string out(const std::string& name) const { return dir_ / ("out/" + name); }

  TempDir dir_;
  AppHandle app_;
  std::shared_ptr<DesktopState> state_;
};

class RecordingOpener : public SystemOpener {
 public:
  bool open_path(const std::string& path) override {
    opened.push_back(path);
    return succeed;
  }
  bool reveal_path(const std::string& path) override {
    revealed.push_back(path);
    return succeed;
  }
  bool succeed = true;
  std::vector<std::string> opened;
  std::vector<std::string> revealed;
};

}  // namespace velto::testing

#endif  // VELTO_TESTS_NATIVE_MODEL_TEST_STATE_H_
