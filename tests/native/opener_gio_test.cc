// The real GIO opener, against a test handler registered in temporary XDG
// folders. Its own program: GIO reads the XDG variables once per process,
// so they are set in main() before any GIO call and leak nowhere else.
#include <stdlib.h>
#include <sys/stat.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <thread>

#include <fcntl.h>
#include <gio/gio.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "core/app_handle.h"
#include "core/desktop_state.h"
#include "core/program_launcher.h"
#include "desktop/drawings/open_saved_output.h"
#include "shell/opener_gio.h"
#include "tests/native/test_support.h"

namespace velto {
namespace {

std::string g_root;

std::string opened_log() { return g_root + "/opened"; }

// Registers a handler for DXF drawings and folders that writes each path
// it is given to the log, and hides every handler of the system.
void register_test_handler() {
  namespace fs = std::filesystem;
  fs::create_directories(g_root + "/data/applications");
  fs::create_directories(g_root + "/config");
  fs::create_directories(g_root + "/system");
  fs::create_directories(g_root + "/system-config");
  fs::create_symlink("/usr/share/mime", g_root + "/system/mime");
  const std::string script = g_root + "/record-open";
  testing::write_file(script, "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done >> '" + opened_log() + "'\n");
  ::chmod(script.c_str(), 0755);
  testing::write_file(g_root + "/data/applications/velto-test-open.desktop",
                      "[Desktop Entry]\nType=Application\nName=Velto test opener\nExec=" + script +
                          " %f\nMimeType=image/vnd.dxf;inode/directory;\nNoDisplay=true\n");
  // A type whose only handler is named by its desktop file: no default, no
  // mimeinfo.cache (as after installing a program without its triggers).
  testing::write_file(g_root + "/data/applications/velto-test-listed.desktop",
                      "[Desktop Entry]\nType=Application\nName=Velto listed opener\nExec=" + script +
                          " %f\nMimeType=text/csv;\nNoDisplay=true\n");
  testing::write_file(g_root + "/config/mimeapps.list",
                      "[Default Applications]\nimage/vnd.dxf=velto-test-open.desktop\n"
                      "inode/directory=velto-test-open.desktop\n");
  ::setenv("XDG_DATA_HOME", (g_root + "/data").c_str(), 1);
  ::setenv("XDG_CONFIG_HOME", (g_root + "/config").c_str(), 1);
  ::setenv("XDG_DATA_DIRS", (g_root + "/system").c_str(), 1);
  ::setenv("XDG_CONFIG_DIRS", (g_root + "/system-config").c_str(), 1);
  ::unsetenv("XDG_CURRENT_DESKTOP");
  // No file manager to ask: reveal falls back to opening the folder.
  ::setenv("DBUS_SESSION_BUS_ADDRESS", "disabled:", 1);
}

// True once the handler logged `path` (it runs detached; wait up to 10 s).
bool handler_got(const std::string& path) {
  for (int i = 0; i < 1000; ++i) {
    std::string log = testing::read_file(opened_log());
    if (log.find(path + "\n") != std::string::npos) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return false;
}

TEST(GioOpener, OpensADrawingWithTheDefaultHandler) {
  const std::string path = g_root + "/drawings/chair 'a'; $(x) \"b\".dxf";
  std::filesystem::create_directories(g_root + "/drawings");
  testing::write_file(path, "0\nEOF\n");
  GioSystemOpener opener;
  ASSERT_TRUE(opener.open_path(path));
  EXPECT_TRUE(handler_got(path));
}

TEST(GioOpener, RevealWithoutAFileManagerOpensTheFolder) {
  const std::string folder = g_root + "/reveal me";
  std::filesystem::create_directories(folder);
  testing::write_file(folder + "/chair.dxf", "");
  GioSystemOpener opener;
  ASSERT_TRUE(opener.reveal_path(folder + "/chair.dxf"));
  EXPECT_TRUE(handler_got(folder));
}

TEST(GioOpener, WithoutADefaultTheFirstListedHandlerOpens) {
  ASSERT_FALSE(testing::exists(g_root + "/data/applications/mimeinfo.cache"));
  const std::string path = g_root + "/table data.csv";
  testing::write_file(path, "a,b\n1,2\n");
  GioSystemOpener opener;
  ASSERT_TRUE(opener.open_path(path));
  EXPECT_TRUE(handler_got(path));
}

TEST(GioOpener, NoHandlerForTheTypeFails) {
  const std::string path = g_root + "/notes.velto-unknown";
  testing::write_file(path, std::string("\x01\x02\x03", 3));
  GioSystemOpener opener;
  EXPECT_FALSE(opener.open_path(path));
  EXPECT_FALSE(opener.open_path(g_root + "/absent.dxf"));
}

// A session bus of the test's own (dbus-daemon), made the process's
// session bus before GIO first looks for one.
class SessionBus {
 public:
  SessionBus() {
    int fds[2];
    if (pipe(fds) != 0) return;
    pid_ = fork();
    if (pid_ == 0) {
      close(fds[0]);
      int quiet = open("/dev/null", O_WRONLY);
      dup2(quiet, 1);
      dup2(quiet, 2);
      std::string print = "--print-address=" + std::to_string(fds[1]);
      execlp("dbus-daemon", "dbus-daemon", "--session", "--nofork", "--nopidfile", print.c_str(),
             static_cast<char*>(nullptr));
      _exit(127);
    }
    close(fds[1]);
    char c;
    while (read(fds[0], &c, 1) == 1 && c != '\n') address_ += c;
    close(fds[0]);
    if (!address_.empty()) ::setenv("DBUS_SESSION_BUS_ADDRESS", address_.c_str(), 1);
  }
  ~SessionBus() {
    if (pid_ > 0) {
      kill(pid_, SIGTERM);
      waitpid(pid_, nullptr, 0);
    }
  }
  const std::string& address() const { return address_; }

 private:
  pid_t pid_ = -1;
  std::string address_;
};

constexpr const char* kFileManagerXml =
    "<node><interface name='org.freedesktop.FileManager1'><method name='ShowItems'>"
    "<arg type='as' direction='in'/><arg type='s' direction='in'/></method></interface></node>";

// org.freedesktop.FileManager1 on a thread of its own. It answers nothing
// until answer() lets its loop run: a file manager that is still starting.
class SlowFileManager {
 public:
  explicit SlowFileManager(const std::string& address) : thread_([this, address] { serve(address); }) {
    while (!owned_) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  ~SlowFileManager() {
    answer();
    stop_ = true;
    g_main_context_wakeup(context_);
    thread_.join();
  }
  void answer() { go_ = true; }
  bool answered() const { return answered_; }

 private:
  static void on_call(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*, GVariant*,
                      GDBusMethodInvocation* invocation, gpointer data) {
    g_dbus_method_invocation_return_value(invocation, nullptr);
    static_cast<SlowFileManager*>(data)->answered_ = true;
  }
  static void on_name(GDBusConnection*, const gchar*, gpointer data) {
    static_cast<SlowFileManager*>(data)->acquired_ = true;
  }

  void serve(const std::string& address) {
    context_ = g_main_context_new();
    g_main_context_push_thread_default(context_);
    GDBusConnection* bus = g_dbus_connection_new_for_address_sync(
        address.c_str(),
        static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                          G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, nullptr, nullptr);
    GDBusNodeInfo* node = g_dbus_node_info_new_for_xml(kFileManagerXml, nullptr);
    static const GDBusInterfaceVTable vtable = {on_call, nullptr, nullptr, {}};
    g_dbus_connection_register_object(bus, "/org/freedesktop/FileManager1", node->interfaces[0], &vtable, this,
                                      nullptr, nullptr);
    guint name = g_bus_own_name_on_connection(bus, "org.freedesktop.FileManager1", G_BUS_NAME_OWNER_FLAGS_NONE,
                                              on_name, nullptr, this, nullptr);
    while (!acquired_) g_main_context_iteration(context_, TRUE);
    owned_ = true;
    while (!go_) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    while (!stop_) g_main_context_iteration(context_, TRUE);
    g_bus_unown_name(name);
    g_dbus_node_info_unref(node);
    g_object_unref(bus);
    g_main_context_pop_thread_default(context_);
    g_main_context_unref(context_);
  }

  GMainContext* context_ = nullptr;
  std::atomic<bool> acquired_{false}, owned_{false}, go_{false}, stop_{false}, answered_{false};
  std::thread thread_;
};

// Runs the main loop until everything the file manager sent so far has
// been handled: a round trip to it on the same connection comes back after
// its earlier answers, whose handlers are then queued on the loop.
void settle_with(const char* name) {
  GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
  GVariant* pong = g_dbus_connection_call_sync(bus, name, "/", "org.freedesktop.DBus.Peer", "Ping", nullptr, nullptr,
                                               G_DBUS_CALL_FLAGS_NONE, -1, nullptr, nullptr);
  if (pong) g_variant_unref(pong);
  g_object_unref(bus);
  while (g_main_context_iteration(nullptr, FALSE)) {
  }
}

// Reveal with a session bus: the file manager's answer arrives on the main
// loop. One bus for the whole case: GIO keeps the first session bus it
// finds for the life of the process.
TEST(GioOpener, RevealAsksTheFileManagerWithoutWaitingAndFallsBackOnlyWhenRefused) {
  SessionBus session;
  ASSERT_FALSE(session.address().empty()) << "dbus-daemon did not start";
  GioSystemOpener opener;
  auto folder_with_file = [](const std::string& name) {
    const std::string folder = g_root + "/" + name;
    std::filesystem::create_directories(folder);
    testing::write_file(folder + "/chair.dxf", "");
    return folder;
  };

  // No file manager on the bus: the folder opens instead.
  const std::string unanswered = folder_with_file("no manager");
  ASSERT_TRUE(opener.reveal_path(unanswered + "/chair.dxf"));
  settle_with("org.freedesktop.DBus");
  EXPECT_TRUE(handler_got(unanswered));

  // A file manager that answers late: the call answers before it does, and
  // no folder window follows its answer.
  const std::string slow = folder_with_file("slow manager");
  SlowFileManager manager(session.address());
  ASSERT_TRUE(opener.reveal_path(slow + "/chair.dxf"));
  manager.answer();
  while (!manager.answered()) g_main_context_iteration(nullptr, FALSE);
  settle_with("org.freedesktop.FileManager1");
  // Everything opened so far is logged before this drawing is.
  const std::string mark = g_root + "/drawings/mark.dxf";
  std::filesystem::create_directories(g_root + "/drawings");
  testing::write_file(mark, "0\nEOF\n");
  ASSERT_TRUE(opener.open_path(mark));
  ASSERT_TRUE(handler_got(mark));
  EXPECT_EQ(testing::read_file(opened_log()).find(slow + "\n"), std::string::npos);
}

TEST(GioOpener, OpenSavedOutputFallsBackToTheSystemOpener) {
  const std::string path = g_root + "/2D/table.dxf";
  std::filesystem::create_directories(g_root + "/2D");
  testing::write_file(path, "0\nEOF\n");
  auto state = std::make_shared<DesktopState>(g_root + "/state", DesktopState::Settings{}, std::vector<ErrorRecord>{},
                                              DesktopState::History{{{"1-2", "table.dxf", path, 3}}, false});
  AppHandle app;
  app.manage(state);
  GioSystemOpener opener;
  OpenPrograms programs{opener, system_program_launcher()};
  auto on_thread = [](std::function<void()> step) {
    std::thread(std::move(step)).join();
    return true;
  };
  auto answer = open_saved_output(app, *state, "1-2", programs, on_thread);
  ASSERT_TRUE(answer.ok()) << answer.error().code;
  EXPECT_TRUE(handler_got(path));
}

}  // namespace
}  // namespace velto

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  velto::testing::TempDir root;
  velto::g_root = root.path();
  velto::register_test_handler();
  return RUN_ALL_TESTS();
}
