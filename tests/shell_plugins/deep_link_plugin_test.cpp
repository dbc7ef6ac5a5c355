/*
 * A second start of the program passes its links to the first through a socket, and the plugin
 * also writes the desktop file that makes the program the handler of a link scheme. The tests play
 * both starts in one process, as plugin shells sharing a socket path, with a fake launcher in
 * place of the desktop's commands. The hand-over ends while the second shell is being built, so
 * its callback can be checked at once, but the running side has to be waited for. The last tests
 * read the desktop entry back through GLib.
 */
#include <gtest/gtest.h>

#include <glib.h>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <thread>

#include "db/support/log_capture.h"
#include "fake_launcher.h"
#include "minisign_keys.h"
#include "plugin_shell.h"
#include "runtime/task_pool.h"
#include "shell/plugins/deep_link_plugin.h"

namespace kestrune::shell::plugins {
namespace {

using json = nlohmann::json;
using testing::error_of;
using testing::value_of;

// Registration at start is off and the launcher is a fake one, so a test that wants either has to
// set it itself. Two shells given the same socket path act as two starts of the program.
DeepLinkOptions options_for(const std::filesystem::path& socket, std::vector<std::string> arguments) {
  DeepLinkOptions options;
  options.arguments = std::move(arguments);
  options.socket_path = socket;
  options.register_on_start = false;
  options.launcher = std::make_shared<testing::FakeLauncher>();
  return options;
}

TEST(DeepLinkPlugin, LinksReachTheRunningInstance) {
  testing::TempDir dir;
  auto socket = dir.path() / "kestrune.sock";
  // The shell is built without the authority because the page is refused this plugin's commands,
  // and the test calls them through invoke.
  auto running = testing::plugin_shell({make_deep_link_plugin(options_for(socket, {"kestrune"}))},
                                       /*with_authority=*/false);
  ASSERT_TRUE(running);
  EXPECT_EQ(value_of(running->invoke("plugin:deep-link|get_current")), nullptr);

  // A second start, as the desktop makes it for a clicked link, hands its links over.
  bool handed_over = false;
  // Only the first of the extra arguments is a link for the program. "kestruneappx:nope" begins
  // with the same letters but has another scheme, so the scheme has to be compared up to its
  // colon.
  auto second = options_for(socket, {"kestrune", "kestruneapp://chat/42?x=1", "https://elsewhere.example",
                                     "--flag", "kestruneappx:nope"});
  second.on_handed_over = [&] { handed_over = true; };
  auto second_app = testing::plugin_shell({make_deep_link_plugin(std::move(second))}, false);
  EXPECT_TRUE(handed_over);

  auto event = running->wait_for_event("deep-link-open", std::chrono::seconds(5));
  ASSERT_TRUE(event);
  EXPECT_EQ(json::parse(event->payload_json), json::array({"kestruneapp://chat/42?x=1"}));
  EXPECT_EQ(value_of(running->invoke("plugin:deep-link|get_current")), json::array({"kestruneapp://chat/42?x=1"}));

  // A start without links only activates the running instance: no event.
  running->clear_events();
  db::testing::LogCapture log;
  bool activated = false;
  auto plain = options_for(socket, {"kestrune"});
  plain.on_handed_over = [&] { activated = true; };
  auto plain_app = testing::plugin_shell({make_deep_link_plugin(std::move(plain))}, false);
  EXPECT_TRUE(activated);
  // The log line shows that the running instance has read the hand-over. Without this wait the
  // loop below could pass merely because nothing had arrived yet.
  ASSERT_TRUE(log.wait_for("another start handed over 0 link(s)", std::chrono::seconds(10)));
  for (const auto& event : running->events()) EXPECT_NE(event.name, "deep-link-open");
}

// Connections that never send anything, more of them than the listener keeps open, neither
// delay a hand-over nor keep it from connecting.
TEST(DeepLinkPlugin, IdleConnectionsDoNotHoldUpAHandOver) {
  testing::TempDir dir;
  auto socket_path = dir.path() / "kestrune.sock";
  auto running = testing::plugin_shell({make_deep_link_plugin(options_for(socket_path, {"kestrune"}))}, false);
  ASSERT_TRUE(running);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  // sun_path is a fixed array of 108 bytes on Linux, so the temporary folder's path must be short
  // enough to fit with its closing null.
  std::strcpy(address.sun_path, socket_path.c_str());
  std::vector<int> idle;
  for (int i = 0; i < 20; ++i) {
    // The sockets do not block, so once the listener's queue is full a connect returns at once
    // instead of stopping the test. Its result is ignored, since not all 20 need to get through.
    int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    ASSERT_GE(fd, 0);
    (void)::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address);
    idle.push_back(fd);
  }

  bool handed_over = false;
  auto second = options_for(socket_path, {"kestrune", "kestruneapp://open/1"});
  second.on_handed_over = [&] { handed_over = true; };
  auto second_app = testing::plugin_shell({make_deep_link_plugin(std::move(second))}, false);
  EXPECT_TRUE(handed_over);
  auto event = running->wait_for_event("deep-link-open", std::chrono::seconds(20));
  ASSERT_TRUE(event);
  EXPECT_EQ(json::parse(event->payload_json), json::array({"kestruneapp://open/1"}));
  // The idle sockets are closed only now, so they were open during the whole hand-over.
  for (int fd : idle) ::close(fd);
}

// The running instance holds the lock but has no socket in place yet (a stale one from a crash
// sits at its name): the second start waits for the socket to appear and hands its link over.
TEST(DeepLinkPlugin, ASecondStartWaitsForTheRunningInstancesSocket) {
  testing::TempDir dir;
  const auto socket_path = dir.path() / "kestrune.sock";
  // An ordinary file at the socket's name cannot be connected to, so the second start finds the
  // name present but no listener behind it.
  std::ofstream(socket_path) << "stale";
  const auto lock_path = dir.path() / "kestrune.sock.lock";
  const int lock = ::open(lock_path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  ASSERT_GE(lock, 0);
  // A flock lock belongs to the open file, not to the process. The second start opens the lock
  // file for itself and so finds it taken, although it runs in a thread of this same process.
  ASSERT_EQ(::flock(lock, LOCK_EX | LOCK_NB), 0);

  std::atomic<bool> handed_over = false;
  std::thread second([&] {
    auto options = options_for(socket_path, {"kestrune", "kestruneapp://open/7"});
    options.on_handed_over = [&] { handed_over = true; };
    auto app = testing::plugin_shell({make_deep_link_plugin(std::move(options))}, false);
  });

  // The running instance's listener, put in place as the plugin does it: bound under another
  // name, then renamed over the stale file.
  const auto staging = dir.path() / "staging.sock";
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::strcpy(address.sun_path, staging.c_str());
  const int server = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  ASSERT_GE(server, 0);
  ASSERT_EQ(::bind(server, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
  // Listening starts before the rename, so whoever finds the socket under its final name can
  // connect to it at once.
  ASSERT_EQ(::listen(server, 4), 0);
  // rename replaces the stale file in one step, and the socket stays reachable under the new name
  // because the binding follows the file.
  ASSERT_EQ(::rename(staging.c_str(), socket_path.c_str()), 0);
  const int client = ::accept4(server, nullptr, nullptr, SOCK_CLOEXEC);
  ASSERT_GE(client, 0);
  std::string received;
  char buffer[256];
  // read returns 0 when the other side closes, which marks the end of the message. The text may
  // come in several pieces, so they are joined before parsing.
  for (ssize_t n; (n = ::read(client, buffer, sizeof buffer)) > 0;) received.append(buffer, static_cast<std::size_t>(n));
  // The thread's options refer to handed_over on this stack, and the flag is final only once the
  // thread has ended, so the join comes before the check.
  second.join();
  EXPECT_TRUE(handed_over);
  EXPECT_EQ(json::parse(received), json({{"links", {"kestruneapp://open/7"}}}));
  ::close(client);
  ::close(server);
  ::close(lock);
}

// With no running instance to take them, the links stay with this start and get_current returns
// them.
TEST(DeepLinkPlugin, TheFirstStartKeepsItsOwnLinks) {
  testing::TempDir dir;
  auto app = testing::plugin_shell(
      {make_deep_link_plugin(options_for(dir.path() / "k.sock", {"kestrune", "kestruneapp://open"}))}, false);
  EXPECT_EQ(value_of(app->invoke("plugin:deep-link|get_current")), json::array({"kestruneapp://open"}));
}

TEST(DeepLinkPlugin, RegistersTheSchemeHandler) {
  testing::TempDir dir;
  ::setenv("XDG_DATA_HOME", dir.path().c_str(), 1);
  auto options = options_for(dir.path() / "k.sock", {"kestrune"});
  auto launcher = std::make_shared<testing::FakeLauncher>();
  options.launcher = launcher;
  auto app = testing::plugin_shell({make_deep_link_plugin(std::move(options))}, false);

  auto entry = dir.path() / "applications" / "com.trellion.kestrune.handler.desktop";
  EXPECT_EQ(value_of(app->invoke("plugin:deep-link|is_registered", json{{"protocol", "kestruneapp"}})), false);
  EXPECT_EQ(value_of(app->invoke("plugin:deep-link|register", json{{"protocol", "kestruneapp"}})), nullptr);
  ASSERT_TRUE(std::filesystem::exists(entry));
  std::string text = testing::MinisignKeys::read(entry);
  EXPECT_NE(text.find("MimeType=x-scheme-handler/kestruneapp;\n"), std::string::npos) << text;
  bool made_default = false;
  // The whole argument list is compared, so a command with the right program but another file or
  // scheme does not count.
  for (const auto& argv : launcher->ran()) {
    if (argv == std::vector<std::string>{"xdg-mime", "default", "com.trellion.kestrune.handler.desktop",
                                         "x-scheme-handler/kestruneapp"}) {
      made_default = true;
    }
  }
  EXPECT_TRUE(made_default);

  // is_registered goes by what the launched command prints. The desktop file already exists here,
  // and the answer turns true once the fake output names it as the handler.
  launcher->run_output = "com.trellion.kestrune.handler.desktop\n";
  EXPECT_EQ(value_of(app->invoke("plugin:deep-link|is_registered", json{{"protocol", "kestruneapp"}})), true);
  EXPECT_EQ(value_of(app->invoke("plugin:deep-link|unregister", json{{"protocol", "kestruneapp"}})), nullptr);
  EXPECT_FALSE(std::filesystem::exists(entry));
  // The scheme is written into the MimeType line, where a semicolon ends an entry, so a name with
  // a space or semicolon is refused.
  EXPECT_EQ(error_of(app->invoke("plugin:deep-link|register", json{{"protocol", "bad scheme;rm"}})),
            "invalid URL scheme: bad scheme;rm");
}

TEST(DeepLinkPlugin, TheFirstPageShownRegistersOnlyWhenTheHandlerFileDiffers) {
  testing::TempDir dir;
  ::setenv("XDG_DATA_HOME", dir.path().c_str(), 1);
  auto entry = dir.path() / "applications" / "com.trellion.kestrune.handler.desktop";
  // Both rounds share the data folder, so the second finds the desktop file left by the first. The
  // socket names differ, k0.sock and k1.sock, which makes each round a first start of its own.
  for (const bool installed_before : {false, true}) {
    auto options = options_for(dir.path() / ("k" + std::to_string(installed_before) + ".sock"), {"kestrune"});
    options.register_on_start = true;
    options.schemes = std::vector<std::string>{"kestruneapp"};
    auto launcher = std::make_shared<testing::FakeLauncher>();
    options.launcher = launcher;
    auto plugin = make_deep_link_plugin(std::move(options));
    auto app = testing::plugin_shell({plugin}, false);
    // Registration may run on the task pool, so the pool has to be idle before an empty list of
    // commands means anything.
    runtime::wait_idle();
    EXPECT_TRUE(launcher->ran().empty()) << "nothing runs before the page is shown";

    plugin->first_page_shown(app->app());
    runtime::wait_idle();
    EXPECT_TRUE(std::filesystem::exists(entry));
    // The second start finds the file it would write and leaves the desktop alone.
    EXPECT_EQ(launcher->ran().empty(), installed_before) << installed_before;
  }
}

TEST(DeepLinkPlugin, ThePageMayNotCallIt) {
  testing::TempDir dir;
  // The second argument is left out here, so the authority is in place and refuses the command
  // before the plugin sees it.
  auto app = testing::plugin_shell({make_deep_link_plugin(options_for(dir.path() / "k.sock", {"kestrune"}))});
  EXPECT_EQ(error_of(app->invoke("plugin:deep-link|get_current")),
            "Command plugin:deep-link|get_current not allowed by ACL");
}

TEST(DeepLinkPlugin, DesktopEntryQuoting) {
  // The path is escaped twice: a quote becomes \" for the command line, and the key file doubles
  // that backslash, giving \\". The dollar sign likewise becomes \\$, and % becomes %% so that it
  // is not read as a field code. The real %u stands outside the quotes, as an argument of its own.
  std::string entry = handler_desktop_entry("Kestrune", "/opt/My Apps/kest\"rune$1%", {"kestruneapp", "kst"});
  EXPECT_NE(entry.find("Exec=\"/opt/My Apps/kest\\\\\"rune\\\\$1%%\" %u\n"), std::string::npos) << entry;
  EXPECT_NE(entry.find("MimeType=x-scheme-handler/kestruneapp;x-scheme-handler/kst;\n"), std::string::npos);
  EXPECT_TRUE(entry.starts_with("[Desktop Entry]\nType=Application\nName=Kestrune\n"));
}

// What the desktop makes of an entry: GLib reads the key file, expands the field codes as a
// launch with one URL does, and splits the Exec line as a command line.
struct LaunchedEntry {
  // Empty means that the entry was read and split without an error; otherwise it holds GLib's
  // message.
  std::string error;
  std::string name;
  std::vector<std::string> argv;
};
LaunchedEntry launch_of(const std::string& entry) {
  LaunchedEntry out;
  std::unique_ptr<GKeyFile, decltype(&g_key_file_free)> file(g_key_file_new(), &g_key_file_free);
  GError* error = nullptr;
  // The message is copied before g_clear_error frees it, and that call also sets the pointer back
  // to null.
  const auto take_error = [&] {
    out.error = error ? error->message : "failed";
    g_clear_error(&error);
    return out;
  };
  if (!g_key_file_load_from_data(file.get(), entry.data(), entry.size(), G_KEY_FILE_NONE, &error)) return take_error();
  gchar* name = g_key_file_get_locale_string(file.get(), "Desktop Entry", "Name", nullptr, &error);
  if (!name) return take_error();
  out.name = name;
  g_free(name);
  gchar* exec = g_key_file_get_string(file.get(), "Desktop Entry", "Exec", &error);
  if (!exec) return take_error();
  std::string expanded;
  for (const char* c = exec; *c; ++c) {
    if (*c == '%' && (c[1] == '%' || c[1] == 'u')) {
      // The step past the % also consumes the character after it, so nothing is expanded twice:
      // "%%u" gives a literal "%u" and not the URL.
      expanded += *++c == 'u' ? "kestrune://x" : "%";
    } else {
      expanded += *c;
    }
  }
  g_free(exec);
  gint argc = 0;
  gchar** argv = nullptr;
  // The split comes after the expansion and removes the quoting, so a path with spaces must come
  // out as one argument.
  if (!g_shell_parse_argv(expanded.c_str(), &argc, &argv, &error)) return take_error();
  for (gint i = 0; i < argc; ++i) out.argv.emplace_back(argv[i]);
  g_strfreev(argv);
  return out;
}

TEST(DeepLinkPlugin, DesktopEntryReadsBackAsWritten) {
  // Each row holds characters that the key file, the field codes or the command line treat
  // specially. The name with a leading space is there because GLib skips spaces after the equals
  // sign, so that space must be written as an escape.
  struct Case {
    std::string name;
    std::string program;
  } cases[] = {
      {"Kestrune", "/opt/My Apps/kest\"rune$1%"},
      {"Kestrune", "/opt/back\\slash/kestrune"},
      {"Kestrune", "/opt/two\\\\back\\\"slashes/k"},
      {"Kestrune", "/opt/line\nbreak/k\r"},
      {"Kestrune", "/opt/tab\there/`k`"},
      {"Kestrune", "/opt/%u and %%/k"},
      {"Kes\\trune", "/opt/k"},
      {"Two\nLines", "/opt/k"},
      {"Tab\tand\rreturn", "/opt/k"},
      {" leading space", "/opt/k"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name + " | " + c.program);
    auto launched = launch_of(handler_desktop_entry(c.name, c.program, {"kestruneapp"}));
    EXPECT_EQ(launched.error, "");
    EXPECT_EQ(launched.name, c.name);
    // Exactly two arguments are expected, the program's path byte for byte and the URL. An escape
    // too few or too many changes the path or splits it.
    EXPECT_EQ(launched.argv, (std::vector<std::string>{c.program, "kestrune://x"}));
  }
}

}  // namespace
}  // namespace kestrune::shell::plugins
