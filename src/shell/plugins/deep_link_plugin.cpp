#include "shell/plugins/deep_link_plugin.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/inotify.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/stat.h>
#include <unistd.h>

#include <spdlog/spdlog.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <mutex>
#include <sstream>
#include <thread>

#include "base/unique_fd.h"
#include "runtime/task_pool.h"
#include "shell/app_handle.h"
#include "shell/plugins/atomic_file.h"
#include "shell/plugins/plugin_support.h"

namespace kestrune::shell::plugins {
namespace {

namespace fs = std::filesystem;
using json = nlohmann::json;

constexpr std::size_t kMaxMessage = 64 * 1024;
constexpr std::size_t kMaxLinks = 16;
constexpr std::size_t kMaxConnections = 16;
constexpr auto kReadDeadline = std::chrono::milliseconds(500);
constexpr int kPollInterval = 100;  // ms; how soon the listener notices it should stop
constexpr auto kHandOverWait = std::chrono::seconds(2);  // for a running instance still starting

std::vector<std::string> own_arguments() {
  std::ifstream in("/proc/self/cmdline", std::ios::binary);
  std::vector<std::string> args;
  for (std::string arg; std::getline(in, arg, '\0');) args.push_back(arg);
  return args;
}

bool valid_scheme(std::string_view scheme) {
  if (scheme.empty() || !std::isalpha(static_cast<unsigned char>(scheme.front()))) return false;
  for (unsigned char c : scheme) {
    if (!std::isalnum(c) && c != '+' && c != '-' && c != '.') return false;
  }
  return true;
}

std::optional<sockaddr_un> socket_address(const fs::path& path) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  if (path.native().size() >= sizeof address.sun_path) return std::nullopt;
  std::memcpy(address.sun_path, path.c_str(), path.native().size() + 1);
  return address;
}

// Hands the links to the running instance; false when nobody answers.
bool hand_over(const fs::path& socket_path, const std::vector<std::string>& links) {
  auto address = socket_address(socket_path);
  if (!address) return false;
  base::UniqueFd fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
  if (!fd || ::connect(fd.get(), reinterpret_cast<const sockaddr*>(&*address), sizeof *address) != 0) {
    return false;
  }
  std::string message = json{{"links", links}}.dump() + "\n";
  for (std::size_t sent = 0; sent < message.size();) {
    ssize_t n = ::send(fd.get(), message.data() + sent, message.size() - sent, MSG_NOSIGNAL);
    if (n <= 0) return false;
    sent += static_cast<std::size_t>(n);
  }
  return true;
}

class DeepLinkPlugin : public Plugin, public std::enable_shared_from_this<DeepLinkPlugin> {
 public:
  explicit DeepLinkPlugin(DeepLinkOptions options) : options_(std::move(options)) {}

  ~DeepLinkPlugin() override {
    stop_ = true;
    if (listener_.joinable()) listener_.join();
    if (listening_) ::unlink(socket_path_.c_str());
  }

  std::string_view name() const override { return "deep-link"; }

  void setup(AppHandle& app) override {
    app_ = app.weak_from_this();
    product_name_ = app.context().product_name;
    identifier_ = app.context().identifier;
    schemes_ = options_.schemes.value_or(configured_schemes(app));

    std::vector<std::string> arguments = options_.arguments.value_or(own_arguments());
    std::vector<std::string> links;
    for (std::size_t i = 1; i < arguments.size(); ++i) {
      if (is_our_link(arguments[i])) links.push_back(arguments[i]);
    }
    if (!links.empty()) current_ = links;
    executable_ = arguments.empty() ? "" : arguments.front();
    if (std::error_code error; fs::exists("/proc/self/exe", error)) {
      executable_ = fs::read_symlink("/proc/self/exe", error).string();
    }

    if (auto socket = options_.socket_path ? options_.socket_path : default_socket_path(app)) {
      socket_path_ = *socket;
      claim_or_hand_over(links);
    } else {
      spdlog::warn("[deep-link] no folder for the instance socket; links reach new processes only");
    }
  }

  // The desktop learns of our handler once the window shows its page, and only when the handler
  // file we would write differs from the installed one: xdg-mime runs dozens of short programs.
  void first_page_shown(AppHandle&) override {
    if (!options_.register_on_start || handed_over_) return;
    runtime::spawn_blocking([weak = weak_from_this(), schemes = schemes_] {
      auto self = weak.lock();
      if (!self || self->handler_file_is_current(schemes)) return;
      for (const auto& scheme : schemes) {
        if (auto done = self->register_scheme(scheme); !done) spdlog::warn("[deep-link] {}", done.error());
      }
    }, "register deep-link schemes");
  }

  bool handle(std::string_view command, Call& call) override {
    Arguments args(command, arguments(call));
    if (command == "get_current") {
      std::lock_guard lock(mutex_);
      return answer_value(call, current_ ? json(*current_) : json(nullptr)), true;
    }
    if (command != "is_registered" && command != "register" && command != "unregister") return false;
    auto scheme = args.text("protocol");
    if (!scheme) return answer_error(call, scheme.error()), true;
    if (!valid_scheme(*scheme)) return answer_error(call, "invalid URL scheme: " + *scheme), true;
    runtime::spawn_blocking([self = shared_from_this(), command = std::string(command), scheme = *scheme,
                             call = std::move(call)]() mutable {
      if (command == "is_registered") return answer_value(call, self->is_registered(scheme));
      auto done = command == "register" ? self->register_scheme(scheme) : self->unregister_scheme(scheme);
      if (!done) return answer_error(call, done.error());
      answer_value(call, nullptr);
    }, "deep-link " + std::string(command));
    return true;
  }

 private:
  static std::vector<std::string> configured_schemes(AppHandle& app) {
    std::vector<std::string> schemes;
    const json& settings = app.context().plugin_settings;
    if (auto deep_link = settings.find("deep-link"); deep_link != settings.end()) {
      const json* desktop = deep_link->contains("desktop") ? &(*deep_link)["desktop"] : nullptr;
      if (desktop && desktop->is_object() && desktop->contains("schemes")) {
        for (const auto& scheme : (*desktop)["schemes"]) {
          if (scheme.is_string()) schemes.push_back(scheme.get<std::string>());
        }
      }
    }
    return schemes;
  }

  std::optional<fs::path> default_socket_path(AppHandle& app) const {
    if (const char* runtime_dir = std::getenv("XDG_RUNTIME_DIR"); runtime_dir && *runtime_dir == '/') {
      return fs::path(runtime_dir) / (identifier_ + ".sock");
    }
    if (auto data = app.app_data_dir()) return *data / "instance.sock";
    return std::nullopt;
  }

  bool is_our_link(std::string_view text) const {
    for (const auto& scheme : schemes_) {
      if (text.size() > scheme.size() && text.starts_with(scheme) && text[scheme.size()] == ':') return true;
    }
    return false;
  }

  // The lock file decides who is the running instance; its holder keeps it for life.
  void claim_or_hand_over(const std::vector<std::string>& links) {
    std::error_code error;
    fs::create_directories(socket_path_.parent_path(), error);
    fs::path lock_path = socket_path_;
    lock_path += ".lock";
    lock_fd_.reset(::open(lock_path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600));
    if (!lock_fd_) {
      spdlog::warn("[deep-link] cannot open {}: {}", lock_path.string(), std::strerror(errno));
      return;
    }
    if (::flock(lock_fd_.get(), LOCK_EX | LOCK_NB) == 0) return listen_for_links();

    lock_fd_.reset();
    // The running instance may not have put its socket in place yet: try again each time
    // something appears in the socket's folder, for a while.
    base::UniqueFd folder_events(::inotify_init1(IN_CLOEXEC | IN_NONBLOCK));
    if (folder_events &&
        ::inotify_add_watch(folder_events.get(), socket_path_.parent_path().c_str(), IN_CREATE | IN_MOVED_TO) < 0) {
      folder_events.reset();
    }
    const auto deadline = std::chrono::steady_clock::now() + kHandOverWait;
    while (true) {
      if (hand_over(socket_path_, links)) {
        handed_over_ = true;
        spdlog::info("[deep-link] handed {} link(s) to the running instance", links.size());
        if (options_.on_handed_over) {
          options_.on_handed_over();
        } else {
          // Nothing of this process is worth keeping; end before any window opens.
          spdlog::default_logger()->flush();
          std::_Exit(0);
        }
        return;
      }
      const auto left =
          std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count();
      if (left <= 0) break;
      // Without folder events (no inotify) the socket is looked for in short steps.
      pollfd appeared{folder_events.get(), POLLIN, 0};
      ::poll(&appeared, folder_events ? 1 : 0, static_cast<int>(folder_events ? left : std::min<long long>(left, 50)));
      char drained[4096];
      while (folder_events && ::read(folder_events.get(), drained, sizeof drained) > 0) {
      }
    }
    spdlog::warn("[deep-link] the running instance does not answer; continuing alone");
  }

  // The socket is bound and listening under a staging name before it takes its real name, so a
  // later start that sees the name can connect at once; the rename also replaces a socket left
  // by an instance that crashed.
  void listen_for_links() {
    fs::path staging = socket_path_;
    staging += ".new";
    ::unlink(staging.c_str());
    auto address = socket_address(staging);
    if (!address) {
      spdlog::warn("[deep-link] socket path too long: {}", socket_path_.string());
      return;
    }
    base::UniqueFd server(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
    mode_t old_mask = ::umask(0077);  // only this user may connect
    bool bound = server && ::bind(server.get(), reinterpret_cast<const sockaddr*>(&*address), sizeof *address) == 0;
    ::umask(old_mask);
    if (!bound || ::listen(server.get(), 64) != 0 || ::rename(staging.c_str(), socket_path_.c_str()) != 0) {
      spdlog::warn("[deep-link] cannot listen on {}: {}", socket_path_.string(), std::strerror(errno));
      ::unlink(staging.c_str());
      return;
    }
    listening_ = true;
    listener_ = std::thread([this, server = std::move(server)]() mutable { accept_loop(server.get()); });
  }

  // Serves every connection at once, so that idle ones cannot hold up a hand-over: each gets a
  // short deadline, and at the cap the oldest makes room for a new one.
  void accept_loop(int server) {
    struct Connection {
      base::UniqueFd fd;
      std::string received;
      std::chrono::steady_clock::time_point deadline;
    };
    std::vector<Connection> open;
    while (!stop_) {
      std::vector<pollfd> watched{{server, POLLIN, 0}};
      for (const auto& connection : open) watched.push_back({connection.fd.get(), POLLIN, 0});
      if (::poll(watched.data(), watched.size(), kPollInterval) < 0) continue;
      const auto now = std::chrono::steady_clock::now();
      for (std::size_t i = 0; i < open.size(); ++i) {
        if (watched[i + 1].revents == 0) continue;
        if (read_available(open[i].fd.get(), open[i].received)) continue;
        receive(open[i].received);
        open[i].fd.reset();
      }
      std::erase_if(open, [&](const Connection& connection) {
        if (!connection.fd) return true;
        if (now < connection.deadline) return false;
        if (!connection.received.empty()) receive(connection.received);  // cut short: read what came
        return true;
      });
      if (!(watched[0].revents & POLLIN)) continue;
      while (base::UniqueFd client{::accept4(server, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK)}) {
        ucred peer{};
        socklen_t size = sizeof peer;
        if (::getsockopt(client.get(), SOL_SOCKET, SO_PEERCRED, &peer, &size) != 0 || peer.uid != ::getuid()) {
          spdlog::warn("[deep-link] refused a connection from another user");
          continue;
        }
        if (open.size() >= kMaxConnections) open.erase(open.begin());
        open.push_back({std::move(client), {}, now + kReadDeadline});
      }
    }
  }

  // Reads what has arrived; false once the message is complete (a line feed, the end of the
  // stream or the size limit) or the connection failed.
  static bool read_available(int client, std::string& received) {
    char buffer[4096];
    for (;;) {
      ssize_t n = ::recv(client, buffer, sizeof buffer, 0);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return true;
      if (n <= 0) return false;
      received.append(buffer, static_cast<std::size_t>(n));
      if (received.size() >= kMaxMessage || received.find('\n') != std::string::npos) return false;
    }
  }

  void receive(const std::string& message) {
    json parsed = json::parse(message.substr(0, message.find('\n')), nullptr, false);
    if (!parsed.is_object() || !parsed.contains("links") || !parsed["links"].is_array()) {
      spdlog::warn("[deep-link] ignored a malformed hand-over");
      return;
    }
    std::vector<std::string> links;
    for (const auto& link : parsed["links"]) {
      if (link.is_string() && is_our_link(link.get<std::string>()) && links.size() < kMaxLinks) {
        links.push_back(link.get<std::string>());
      }
    }
    spdlog::info("[deep-link] another start handed over {} link(s)", links.size());
    if (links.empty()) return;
    {
      std::lock_guard lock(mutex_);
      current_ = links;
    }
    if (auto app = app_.lock()) emit(*app, kDeepLinkOpen, links);
  }

  fs::path desktop_file() const {
    const char* data_home = std::getenv("XDG_DATA_HOME");
    fs::path base = data_home && *data_home == '/'
                        ? fs::path(data_home)
                        : fs::path(std::getenv("HOME") ? std::getenv("HOME") : "/") / ".local" / "share";
    return base / "applications" / (identifier_ + ".handler.desktop");
  }

  std::vector<std::string> registered_schemes() const {
    std::ifstream in(desktop_file());
    std::vector<std::string> schemes;
    for (std::string line; std::getline(in, line);) {
      if (!line.starts_with("MimeType=")) continue;
      std::stringstream types(line.substr(9));
      for (std::string type; std::getline(types, type, ';');) {
        if (type.starts_with("x-scheme-handler/")) schemes.push_back(type.substr(17));
      }
    }
    return schemes;
  }

  bool is_registered(const std::string& scheme) {
    auto schemes = registered_schemes();
    if (std::ranges::find(schemes, scheme) == schemes.end()) return false;
    auto answer = query_default(scheme);
    return !answer || *answer == desktop_file().filename().string();
  }

  // The desktop's current handler of the scheme, when xdg-mime can tell.
  std::optional<std::string> query_default(const std::string& scheme) {
    auto answer = options_.launcher->run({"xdg-mime", "query", "default", "x-scheme-handler/" + scheme},
                                         std::chrono::seconds(10));
    if (!answer || answer->status != 0) return std::nullopt;
    std::string handler = answer->output.substr(0, answer->output.find('\n'));
    return handler;
  }

  std::expected<void, std::string> write_entry(std::vector<std::string> schemes) {
    fs::path file = desktop_file();
    std::error_code error;
    if (schemes.empty()) {
      fs::remove(file, error);
      return {};
    }
    fs::create_directories(file.parent_path(), error);
    if (error) return std::unexpected("cannot create " + file.parent_path().string() + ": " + error.message());
    return write_file_atomically(file, handler_desktop_entry(product_name_, executable_, schemes),
                                 fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read |
                                     fs::perms::others_read);
  }

  std::string installed_handler_file() const {
    std::ifstream in(desktop_file());
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }

  // True when the installed file already names this program for every scheme of `wanted`.
  bool handler_file_is_current(const std::vector<std::string>& wanted) const {
    auto schemes = registered_schemes();
    for (const auto& scheme : wanted) {
      if (std::ranges::find(schemes, scheme) == schemes.end()) schemes.push_back(scheme);
    }
    return installed_handler_file() == handler_desktop_entry(product_name_, executable_, schemes);
  }

  std::expected<void, std::string> register_scheme(const std::string& scheme) {
    auto schemes = registered_schemes();
    const std::string current = installed_handler_file();
    if (std::ranges::find(schemes, scheme) == schemes.end()) schemes.push_back(scheme);
    if (current != handler_desktop_entry(product_name_, executable_, schemes)) {
      if (auto written = write_entry(schemes); !written) return written;
    }
    if (auto handler = query_default(scheme); handler && *handler == desktop_file().filename().string()) {
      return {};
    }
    auto set = options_.launcher->run({"xdg-mime", "default", desktop_file().filename().string(),
                                       "x-scheme-handler/" + scheme},
                                      std::chrono::seconds(10));
    if (!set) return std::unexpected("cannot make Kestrune the handler of " + scheme + ": " + set.error());
    if (set->status != 0) return std::unexpected("xdg-mime refused to make Kestrune the handler of " + scheme);
    options_.launcher->run({"update-desktop-database", desktop_file().parent_path().string()},
                           std::chrono::seconds(10));
    return {};
  }

  std::expected<void, std::string> unregister_scheme(const std::string& scheme) {
    auto schemes = registered_schemes();
    std::erase(schemes, scheme);
    return write_entry(schemes);
  }

  DeepLinkOptions options_;
  std::weak_ptr<AppHandle> app_;
  std::string product_name_, identifier_, executable_;
  std::vector<std::string> schemes_;
  fs::path socket_path_;
  base::UniqueFd lock_fd_;
  std::thread listener_;
  std::atomic<bool> stop_{false};
  bool listening_ = false;
  bool handed_over_ = false;
  std::mutex mutex_;
  std::optional<std::vector<std::string>> current_;
};

// A string value of the key-file format: backslash, line breaks and tabs escaped, and a
// leading space written "\s" so that it is kept.
std::string key_file_escaped(std::string_view value) {
  std::string out;
  for (std::size_t i = 0; i < value.size(); ++i) {
    const char c = value[i];
    if (c == '\\') out += "\\\\";
    else if (c == '\n') out += "\\n";
    else if (c == '\r') out += "\\r";
    else if (c == '\t') out += "\\t";
    else if (c == ' ' && i == 0) out += "\\s";
    else out += c;
  }
  return out;
}

// The Exec key's quoting: inside double quotes, a backslash before `"`, `` ` ``, `$` and `\`;
// a literal "%" is written "%%". The key-file escaping then applies to the whole value, so a
// backslash of the path ends up as four.
std::string exec_quoted(const std::string& path) {
  std::string out = "\"";
  for (char c : path) {
    if (c == '"' || c == '`' || c == '$' || c == '\\') out += '\\';
    if (c == '%') out += '%';
    out += c;
  }
  return key_file_escaped(out + "\"");
}

}  // namespace

std::string handler_desktop_entry(const std::string& product_name, const std::string& executable,
                                  const std::vector<std::string>& schemes) {
  std::string types;
  for (const auto& scheme : schemes) types += "x-scheme-handler/" + scheme + ";";
  return "[Desktop Entry]\n"
         "Type=Application\n"
         "Name=" + key_file_escaped(product_name) + "\n"
         "Exec=" + exec_quoted(executable) + " %u\n"
         "Terminal=false\n"
         "NoDisplay=true\n"
         "MimeType=" + types + "\n";
}

std::shared_ptr<Plugin> make_deep_link_plugin(DeepLinkOptions options) {
  return std::make_shared<DeepLinkPlugin>(std::move(options));
}

}  // namespace kestrune::shell::plugins
