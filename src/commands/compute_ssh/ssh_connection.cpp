#include "commands/compute_ssh/ssh_connection.h"

#include <fcntl.h>
#include <libssh/callbacks.h>
#include <libssh/libssh.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <mutex>
#include <random>
#include <sstream>
#include <system_error>

#include "base/logger.h"
#include "base/os_errors.h"
#include "base/utf8.h"
#include "runtime/cell.h"
#include "runtime/task_pool.h"

namespace kestrune::commands::compute_ssh {
namespace {

constexpr const char* kLogTarget = "kestrune_lib::commands::compute_ssh";
// The most output gathered into one page message.
constexpr std::size_t kPageMessageBytes = 256 * 1024;

struct SessionFree {
  void operator()(ssh_session session) const { ssh_free(session); }
};
using SessionPtr = std::unique_ptr<ssh_session_struct, SessionFree>;
struct KeyFree {
  void operator()(ssh_key key) const { ssh_key_free(key); }
};
using KeyPtr = std::unique_ptr<ssh_key_struct, KeyFree>;
struct ChannelFree {
  void operator()(ssh_channel channel) const { ssh_channel_free(channel); }
};
using ChannelPtr = std::unique_ptr<ssh_channel_struct, ChannelFree>;

std::string library_error(ssh_session session) {
  const char* text = ssh_get_error(session);
  return text && *text ? std::string(text) : std::string("unknown error");
}

SshSettings default_ssh_settings() {
  SshSettings settings;
  if (auto port = base::utf8_env("KESTRUNE_COMPUTE_SSH_PORT"); port && !port->empty()) {
    try {
      const unsigned long value = std::stoul(*port);
      if (value > 0 && value <= 65535) settings.port = static_cast<std::uint16_t>(value);
    } catch (const std::exception&) {
    }
  }
  if (auto user = base::utf8_env("KESTRUNE_COMPUTE_SSH_USER"); user && !user->empty()) settings.user = *user;
  return settings;
}

runtime::Cell<SshSettings>& settings_cell() {
  static runtime::Cell<SshSettings> cell(default_ssh_settings());
  return cell;
}

// ---- host keys ----

// One writer at a time for every instance's stored host key.
std::mutex& host_key_mutex() {
  static std::mutex mutex;
  return mutex;
}

std::expected<std::string, std::string> shown_host_key(ssh_session session) {
  ssh_key raw = nullptr;
  if (ssh_get_server_publickey(session, &raw) != SSH_OK) return std::unexpected(library_error(session));
  KeyPtr key(raw);
  char* base64 = nullptr;
  if (ssh_pki_export_pubkey_base64(key.get(), &base64) != SSH_OK) return std::unexpected("Unreadable server key");
  std::string text = std::string(ssh_key_type_to_char(ssh_key_type(key.get()))) + " " + base64;
  ssh_string_free_char(base64);
  return text;
}

std::string fingerprint(ssh_session session) {
  ssh_key raw = nullptr;
  if (ssh_get_server_publickey(session, &raw) != SSH_OK) return {};
  KeyPtr key(raw);
  unsigned char* hash = nullptr;
  std::size_t length = 0;
  if (ssh_get_publickey_hash(key.get(), SSH_PUBLICKEY_HASH_SHA256, &hash, &length) != SSH_OK) return {};
  char* text = ssh_get_fingerprint_hash(SSH_PUBLICKEY_HASH_SHA256, hash, length);
  ssh_clean_pubkey_hash(&hash);
  std::string out = text ? text : "";
  ssh_string_free_char(text);
  return out;
}

// Owner-only from the first byte: written to a private temporary file, then renamed.
std::expected<void, std::string> store_host_key(const std::filesystem::path& path, const std::string& key) {
  std::error_code error;
  std::filesystem::create_directories(path.parent_path(), error);
  if (error) return std::unexpected(error.message());
  ::chmod(path.parent_path().c_str(), 0700);
  const auto temporary = path.string() + ".tmp";
  const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) return std::unexpected(base::os_error_numbered(errno));
  const std::string line = key + "\n";
  const bool written = ::write(fd, line.data(), line.size()) == static_cast<ssize_t>(line.size());
  ::close(fd);
  if (!written || ::rename(temporary.c_str(), path.c_str()) != 0) {
    const int number = errno;
    ::unlink(temporary.c_str());
    return std::unexpected(base::os_error_numbered(number));
  }
  return {};
}

// The instance's first key is trusted and kept (it is known from nowhere else); a different key
// later is refused.
std::expected<void, std::string> check_host_key(ssh_session session, const std::filesystem::path& keys_dir,
                                                const std::string& instance_id) {
  auto shown = shown_host_key(session);
  if (!shown) return std::unexpected(shown.error());
  const auto path = host_key_path(keys_dir, instance_id);
  std::lock_guard lock(host_key_mutex());
  std::ifstream in(path);
  if (!in) return store_host_key(path, *shown);
  std::string stored;
  std::getline(in, stored);
  if (stored == *shown) return {};
  // The answer names no key, as an SSH client does for a server key it has not accepted; the
  // log keeps the key the server showed.
  base::logger_for(kLogTarget)->warn("SSH host key of instance {} changed: it is now {}", instance_id,
                                     fingerprint(session));
  return std::unexpected(std::string("Unknown server key"));
}

// ---- the I/O bridge ----

class Bridge {
 public:
  Bridge(SessionPtr session, shell::ChannelSender output, std::shared_ptr<SshOutputBuffer> buffer)
      : session_(std::move(session)), output_(std::move(output)), buffer_(std::move(buffer)) {}

  ssh_session session() const { return session_.get(); }
  ssh_channel channel() const { return channel_.get(); }

  // Output that arrives while the connection is still being set up goes to the page too.
  void attach(ChannelPtr channel) {
    channel_ = std::move(channel);
    callbacks_.userdata = this;
    callbacks_.channel_data_function = &Bridge::on_data;
    callbacks_.channel_eof_function = &Bridge::on_eof;
    callbacks_.channel_exit_status_function = &Bridge::on_exit_status;
    ssh_callbacks_init(&callbacks_);
    ssh_set_channel_callbacks(channel_.get(), &callbacks_);
  }

  void run(std::shared_ptr<SshInputQueue> input);

 private:
  static int on_data(ssh_session, ssh_channel, void* data, std::uint32_t length, int is_stderr, void* self) {
    auto& bridge = *static_cast<Bridge*>(self);
    // The standard-error stream is neither shown nor kept; nothing is shown after the end.
    if (!is_stderr && !bridge.remote_ended_) bridge.pending_.append(static_cast<const char*>(data), length);
    return static_cast<int>(length);
  }
  static void on_eof(ssh_session, ssh_channel, void* self) { static_cast<Bridge*>(self)->remote_ended_ = true; }
  static void on_exit_status(ssh_session, ssh_channel, int, void* self) {
    static_cast<Bridge*>(self)->remote_ended_ = true;
  }
  static int on_wake(socket_t, int, void*) { return 0; }

  // What has arrived goes to the page as one message. A character cut at the end of the
  // block waits for the rest of it, unless nothing more can come.
  void flush_output(bool last = false) {
    if (pending_.empty()) return;
    const std::size_t held = last ? 0 : base::incomplete_utf8_tail(pending_);
    if (held == pending_.size()) return;
    const std::string text =
        base::to_utf8_lossy(std::string_view(pending_).substr(0, pending_.size() - held));
    pending_.erase(0, pending_.size() - held);
    // A reader of the lines holds the lock only briefly; a chunk that meets it is not kept.
    if (buffer_->mutex.try_lock()) {
      append_output_lines(buffer_->lines, text);
      buffer_->mutex.unlock();
    }
    output_.send(text);
  }

  // False when the loop must end.
  bool handle(SshInput& input) {
    if (auto* data = std::get_if<SshData>(&input)) {
      if (data->bytes.empty()) return true;
      return ssh_channel_write(channel_.get(), data->bytes.data(), static_cast<std::uint32_t>(data->bytes.size())) !=
             SSH_ERROR;
    }
    if (auto* size = std::get_if<SshResize>(&input)) {
      (void)ssh_channel_change_pty_size(channel_.get(), static_cast<int>(size->cols), static_cast<int>(size->rows));
      return true;
    }
    (void)ssh_channel_send_eof(channel_.get());
    (void)ssh_channel_close(channel_.get());
    return false;
  }

  SessionPtr session_;
  ChannelPtr channel_;
  shell::ChannelSender output_;
  std::shared_ptr<SshOutputBuffer> buffer_;
  ssh_channel_callbacks_struct callbacks_{};
  bool remote_ended_ = false;
  // Channel bytes not yet sent to the page.
  std::string pending_;
};

void Bridge::run(std::shared_ptr<SshInputQueue> input) {
  const auto settings = ssh_settings();
  ssh_event event = ssh_event_new();
  ssh_event_add_session(event, session_.get());
  ssh_event_add_fd(event, input->wake_fd(), POLLIN, &Bridge::on_wake, this);
  std::minstd_rand pick(std::random_device{}());
  const int idle_ms = static_cast<int>(std::chrono::milliseconds(settings.keepalive_interval).count());

  // Typed input in queue order; false when the loop must end.
  const auto take_input = [&] {
    input->drain_wake();
    while (auto next = input->try_receive()) {
      if (!handle(*next)) return false;
      if (remote_ended_) break;
    }
    return true;
  };
  for (;;) {
    flush_output(remote_ended_);
    if (remote_ended_) {
      output_.send(std::string(kSshEndMarker));
      break;
    }
    // Which source is looked at first changes from pass to pass, so neither starves the other.
    const bool input_first = pick() & 1;
    if (input_first) {
      if (!take_input()) break;
      if (remote_ended_) continue;
    }
    // Waits for the connection or the queue's wake-up; the callbacks gather the output.
    const int polled = ssh_event_dopoll(event, idle_ms);
    // Output already waiting on the socket is read on before the page hears of any, so a fast
    // stream reaches it in large messages; a lone echo still goes at once.
    if (polled == SSH_OK) {
      for (std::size_t before = 0; !remote_ended_ && pending_.size() < kPageMessageBytes;) {
        before = pending_.size();
        if (ssh_event_dopoll(event, 0) != SSH_OK || pending_.size() == before) break;
      }
    }
    if (remote_ended_) continue;
    // A connection that died without EOF (closed socket, keep-alives unanswered) ends as EOF does.
    if (polled == SSH_ERROR || !ssh_is_connected(session_.get())) {
      flush_output(true);
      output_.send(std::string(kSshEndMarker));
      break;
    }
    if (polled == SSH_AGAIN) (void)ssh_send_ignore(session_.get(), "");
    if (!input_first && !take_input()) break;
    if (input->sender_closed_and_empty() && ssh_channel_is_closed(channel_.get())) break;
  }

  flush_output(true);
  base::logger_for(kLogTarget)->info("SSH I/O bridge closed");
  ssh_event_remove_fd(event, input->wake_fd());
  ssh_event_remove_session(event, session_.get());
  ssh_event_free(event);
  // The channel goes first: the library's disconnect releases the channels it still holds.
  channel_.reset();
  // libssh sends its own disconnect: reason 11 (by application) with its own description.
  ssh_disconnect(session_.get());
  input->close_receiver();
  session_.reset();
}

void keep_alive_socket(ssh_session session, const SshSettings& settings) {
  const int fd = ssh_get_fd(session);
  if (fd < 0) return;
  const int on = 1;
  const int interval = static_cast<int>(settings.keepalive_interval.count());
  const int misses = settings.keepalive_misses;
  ::setsockopt(fd, SOL_SOCKET, SO_KEEPALIVE, &on, sizeof on);
  ::setsockopt(fd, IPPROTO_TCP, TCP_KEEPIDLE, &interval, sizeof interval);
  ::setsockopt(fd, IPPROTO_TCP, TCP_KEEPINTVL, &interval, sizeof interval);
  ::setsockopt(fd, IPPROTO_TCP, TCP_KEEPCNT, &misses, sizeof misses);
}

std::expected<KeyPtr, std::string> load_private_key(const std::filesystem::path& path) {
  ssh_key raw = nullptr;
  const int rc = ssh_pki_import_privkey_file(path.c_str(), nullptr, nullptr, nullptr, &raw);
  if (rc == SSH_OK) return KeyPtr(raw);
  if (::access(path.c_str(), R_OK) != 0)
    return std::unexpected("Failed to load private key: " + base::os_error_numbered(errno));
  return std::unexpected("Failed to load private key: the file holds no OpenSSH private key without passphrase");
}

// A refused request leaves the channel and the connection standing; anything else is a failure.
bool request_failed(ssh_session session, ssh_channel channel, int rc) {
  return rc != SSH_OK && (!ssh_is_connected(session) || !ssh_channel_is_open(channel));
}

}  // namespace

SshSettings ssh_settings() { return settings_cell().get(); }
void set_ssh_settings(SshSettings settings) { settings_cell().set(settings); }

std::expected<std::shared_ptr<SshInputQueue>, std::string> ssh_connect(
    const std::string& host, std::uint16_t port, const std::string& user, const std::filesystem::path& keys_dir,
    const std::string& instance_id, const InstanceKeyPair& pair, shell::ChannelSender output,
    std::shared_ptr<SshOutputBuffer> buffer, std::uint32_t cols, std::uint32_t rows) {
  auto key = load_private_key(pair.private_key_path);
  if (!key) return std::unexpected(key.error());

  const auto settings = ssh_settings();
  SessionPtr session(ssh_new());
  if (!session) return std::unexpected("SSH connect failed: out of memory");
  ssh_session s = session.get();
  unsigned int port_value = port;
  long timeout = static_cast<long>(settings.timeout.count());
  bool read_config = false;
  std::uint64_t rekey_bytes = 1ull << 30;
  std::uint32_t rekey_secs = 3600;
  ssh_options_set(s, SSH_OPTIONS_HOST, host.c_str());
  ssh_options_set(s, SSH_OPTIONS_PORT, &port_value);
  ssh_options_set(s, SSH_OPTIONS_USER, user.c_str());
  ssh_options_set(s, SSH_OPTIONS_TIMEOUT, &timeout);
  // Nothing of the user's own SSH set-up applies: no config file, no known-hosts file.
  ssh_options_set(s, SSH_OPTIONS_PROCESS_CONFIG, &read_config);
  ssh_options_set(s, SSH_OPTIONS_KNOWNHOSTS, "/dev/null");
  ssh_options_set(s, SSH_OPTIONS_GLOBAL_KNOWNHOSTS, "/dev/null");
  ssh_options_set(s, SSH_OPTIONS_REKEY_DATA, &rekey_bytes);
  ssh_options_set(s, SSH_OPTIONS_REKEY_TIME, &rekey_secs);

  if (ssh_connect(s) != SSH_OK) return std::unexpected("SSH connect failed: " + library_error(s));
  keep_alive_socket(s, settings);
  if (auto checked = check_host_key(s, keys_dir, instance_id); !checked) {
    ssh_disconnect(s);
    return std::unexpected("SSH connect failed: " + checked.error());
  }

  const int auth = ssh_userauth_publickey(s, nullptr, key->get());
  if (auth == SSH_AUTH_ERROR) {
    ssh_disconnect(s);
    return std::unexpected("SSH auth failed: " + library_error(s));
  }
  if (auth != SSH_AUTH_SUCCESS) {
    ssh_disconnect(s);
    return std::unexpected("SSH authentication rejected by server");
  }

  ChannelPtr channel(ssh_channel_new(s));
  if (!channel || ssh_channel_open_session(channel.get()) != SSH_OK) {
    std::string text = library_error(s);
    channel.reset();
    ssh_disconnect(s);
    return std::unexpected("Channel open failed: " + text);
  }
  auto bridge = std::make_shared<Bridge>(std::move(session), std::move(output), std::move(buffer));
  bridge->attach(std::move(channel));
  ssh_channel c = bridge->channel();

  const int pty = ssh_channel_request_pty_size(c, "xterm-256color", static_cast<int>(cols), static_cast<int>(rows));
  if (request_failed(s, c, pty)) return std::unexpected("PTY request failed: " + library_error(s));
  const int shell = ssh_channel_request_shell(c);
  if (request_failed(s, c, shell)) return std::unexpected("Shell request failed: " + library_error(s));

  auto input = std::make_shared<SshInputQueue>();
  runtime::spawn([bridge, input]() mutable { bridge->run(std::move(input)); }, "ssh io bridge");
  return input;
}

}  // namespace kestrune::commands::compute_ssh
