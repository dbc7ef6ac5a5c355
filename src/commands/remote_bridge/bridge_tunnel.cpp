#include "commands/remote_bridge/bridge_tunnel.h"

#include <algorithm>
#include <cctype>
#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <vector>

#include "base/logger.h"
#include "base/utf8.h"
#include "process/child_process.h"
#include "process/piped_child.h"
#include "runtime/task_pool.h"

namespace kestrune::commands::remote_bridge {
namespace {

constexpr char kLogTarget[] = "kestrune_lib::commands::remote_bridge";
constexpr std::string_view kQuickTunnelDomain = ".trycloudflare.com";

std::shared_ptr<spdlog::logger> log() { return base::logger_for(kLogTarget); }

bool url_character(char c) {
  return std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '.' || c == '/' || c == ':';
}

// The address's host is a name under the quick-tunnel domain: the domain somewhere in a path
// or a user part does not count, as that address would lead elsewhere.
bool quick_tunnel_host(std::string_view url) {
  std::string_view authority = url.substr(std::string_view("https://").size());
  authority = authority.substr(0, authority.find('/'));
  std::string_view host = authority.substr(0, authority.find(':'));
  if (host.size() != authority.size()) {
    const auto port = authority.substr(host.size() + 1);
    const auto digit = [](char c) { return std::isdigit(static_cast<unsigned char>(c)) != 0; };
    if (port.empty() || !std::all_of(port.begin(), port.end(), digit)) return false;
  }
  if (host.size() <= kQuickTunnelDomain.size() || !host.ends_with(kQuickTunnelDomain)) return false;
  // Labels of letters, digits and hyphens before the domain, none of them empty.
  const auto name = host.substr(0, host.size() - kQuickTunnelDomain.size());
  std::size_t label = 0;
  for (char c : name) {
    if (c == '.') {
      if (label == 0) return false;
      label = 0;
    } else if (std::isalnum(static_cast<unsigned char>(c)) || c == '-') {
      ++label;
    } else {
      return false;
    }
  }
  return label > 0;
}

// What the stderr reader found, shared with the waiting command.
struct TunnelOutput {
  std::mutex mutex;
  std::condition_variable ready;
  std::optional<std::string> url;
  bool ended = false;
};

// The watcher and the commands may both end a child: once only, so a reused pid is never hit.
std::mutex reap_mutex;

void end_child(process::PipedChild& child) {
  std::lock_guard lock(reap_mutex);
  child.kill_and_reap();
}

// Until the child ends; then a URL it gave no longer leads anywhere.
void watch_exit(std::shared_ptr<process::PipedChild> child, RemoteBridge& bridge,
                std::shared_ptr<TunnelOutput> output) {
  runtime::spawn([child = std::move(child), process_cell = bridge.tunnel_process, url_cell = bridge.tunnel_url,
               output = std::move(output)] {
    for (;;) {
      const auto read = child->read_line(std::chrono::seconds(1));
      if (std::holds_alternative<process::StreamEnded>(read) || std::holds_alternative<process::ReadFailed>(read)) break;
    }
    {
      std::lock_guard lock(output->mutex);
      output->ended = true;
    }
    output->ready.notify_all();
    const bool ours = process_cell->write([&](std::shared_ptr<process::PipedChild>& held) {
      if (held != child) return false;
      held.reset();
      return true;
    });
    if (ours) url_cell->set(std::nullopt);
    end_child(*child);
  }, "tunnel exit watch");
}

}  // namespace

std::optional<std::string> parse_tunnel_url(std::string_view line) {
  std::size_t at = 0;
  while (at < line.size()) {
    while (at < line.size() && std::isspace(static_cast<unsigned char>(line[at]))) ++at;
    std::size_t end = at;
    while (end < line.size() && !std::isspace(static_cast<unsigned char>(line[end]))) ++end;
    std::string_view token = line.substr(at, end - at);
    at = end;
    if (token.find(kQuickTunnelDomain) == std::string_view::npos) continue;
    while (!token.empty() && !url_character(token.front())) token.remove_prefix(1);
    while (!token.empty() && !url_character(token.back())) token.remove_suffix(1);
    if (token.size() >= 8 && token.starts_with("https://") && quick_tunnel_host(token)) return std::string(token);
  }
  return std::nullopt;
}

std::optional<std::string> find_cloudflared() {
  const char* home = std::getenv("HOME");
  const std::string home_text = home && base::is_valid_utf8(home) ? home : "";
  const std::vector<std::string> candidates = {"cloudflared", "/usr/local/bin/cloudflared",
                                               "/opt/homebrew/bin/cloudflared", home_text + "/.cloudflared/bin/cloudflared"};
  const std::vector<std::string> version = {"--version"};
  process::RunOptions options;
  options.timeout = std::chrono::seconds(10);
  for (const auto& candidate : candidates) {
    auto ran = process::run(candidate, version, options);
    if (ran && ran->succeeded()) return candidate;
  }
  return std::nullopt;
}

std::expected<std::string, std::string> bridge_start_tunnel(RemoteBridge& bridge) {
  const auto bound = bridge.bound_addr->get();
  if (!bound) return std::unexpected(std::string("bridge is not running \u2014 start it first"));
  if (bridge.tunnel_url->get()) return std::unexpected(std::string("tunnel is already running"));
  const auto program = find_cloudflared();
  if (!program) {
    return std::unexpected(std::string(
        "cloudflared not found \u2014 install it: brew install cloudflared (macOS), winget install "
        "Cloudflare.cloudflared (Windows), or https://developers.cloudflare.com/cloudflare-one/connections/"
        "connect-networks/downloads/"));
  }
  auto output = std::make_shared<TunnelOutput>();
  process::PipedChildOptions options;
  options.on_stderr_line = [output](std::string_view line) {
    if (auto url = parse_tunnel_url(line)) {
      std::lock_guard lock(output->mutex);
      if (!output->url) output->url = std::move(url);
      output->ready.notify_all();
    }
  };
  const std::vector<std::string> args = {"tunnel", "--url", "http://localhost:" + std::to_string(bound->port),
                                         "--no-autoupdate"};
  auto started = process::PipedChild::start(*program, args, std::move(options));
  if (!started) return std::unexpected("failed to start cloudflared: " + started.error());
  std::shared_ptr<process::PipedChild> child = std::move(*started);
  log()->info("Bridge: cloudflared started (pid {}), waiting for tunnel URL...", child->pid());
  std::shared_ptr<process::PipedChild> earlier;
  bridge.tunnel_process->write([&](auto& held) {
    earlier = std::move(held);
    held = child;
  });
  if (earlier) end_child(*earlier);
  watch_exit(child, bridge, output);

  std::unique_lock lock(output->mutex);
  const bool found = output->ready.wait_for(lock, bridge.tunnel_url_limit, [&] { return output->url || output->ended; });
  if (!output->url && output->ended) {
    // The last lines may still be on their way from the drain thread.
    output->ready.wait_for(lock, std::chrono::milliseconds(500), [&] { return output->url.has_value(); });
  }
  if (output->url) {
    const std::string url = *output->url;
    lock.unlock();
    bridge.tunnel_url->set(url);
    log()->info("Bridge: Cloudflare tunnel active at {}", url);
    return url;
  }
  lock.unlock();
  // No child outlives a start that gave no URL.
  bridge.tunnel_process->write([&](auto& held) {
    if (held == child) held.reset();
  });
  end_child(*child);
  if (!found) return std::unexpected(std::string("timeout waiting for cloudflared tunnel URL (30s)"));
  return std::unexpected(std::string("cloudflared exited without producing a URL"));
}

std::optional<std::string> bridge_get_tunnel_url(RemoteBridge& bridge) { return bridge.tunnel_url->get(); }

void bridge_stop_tunnel(RemoteBridge& bridge) {
  std::shared_ptr<process::PipedChild> child;
  bridge.tunnel_process->write([&](auto& held) { child = std::move(held); });
  if (child) {
    end_child(*child);
    log()->info("Bridge: Cloudflare tunnel stopped");
  }
  bridge.tunnel_url->set(std::nullopt);
}

bool bridge_check_tunnel() { return find_cloudflared().has_value(); }

}  // namespace kestrune::commands::remote_bridge
