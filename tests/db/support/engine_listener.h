#pragma once
// The engine host listening on a loopback port with SurrealDB's WebSocket RPC, started for a
// test and stopped with it; and a loopback port that accepts connections and never answers.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "db/surreal/host_process.h"

namespace kestrune::db::testing {

class EngineListener {
 public:
  // Extra arguments go to host.mjs after "--listen 127.0.0.1:0" (for example the TLS files).
  explicit EngineListener(std::vector<std::string> extra = {}) {
    auto command = surreal::engine_host_command("mem://");
    command.insert(command.end(), {"--listen", "127.0.0.1:0"});
    command.insert(command.end(), extra.begin(), extra.end());
    auto started = surreal::start_host_process(command);
    if (!started) return;
    process_ = *started;
    std::string line;
    char c;
    while (::read(process_.from_child, &c, 1) == 1 && c != '\n') line.push_back(c);
    if (line.starts_with("listening ")) port_ = std::stoi(line.substr(10));
  }
  ~EngineListener() { surreal::stop_host_process(process_, std::chrono::seconds(5)); }

  int port() const { return port_; }
  std::string address(const std::string& scheme = "ws") const {
    return scheme + "://127.0.0.1:" + std::to_string(port_);
  }

 private:
  surreal::HostProcess process_;
  int port_ = 0;
};

// Accepts TCP connections on a loopback port, reads what arrives and never writes a byte.
class SilentServer {
 public:
  SilentServer() {
    fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address);
    ::listen(fd_, 16);
    socklen_t length = sizeof address;
    ::getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &length);
    port_ = ntohs(address.sin_port);
    thread_ = std::thread([this] {
      std::vector<int> accepted;
      while (!stop_) {
        int client = ::accept(fd_, nullptr, nullptr);
        if (client < 0) break;
        accepted.push_back(client);
      }
      for (int client : accepted) ::close(client);
    });
  }
  ~SilentServer() {
    stop_ = true;
    ::shutdown(fd_, SHUT_RDWR);
    ::close(fd_);
    thread_.join();
  }
  std::string address() const { return "ws://127.0.0.1:" + std::to_string(port_); }

 private:
  int fd_ = -1;
  int port_ = 0;
  std::atomic<bool> stop_ = false;
  std::thread thread_;
};

// A fresh folder under the system's temporary folder, removed afterwards.
class TempFolder {
 public:
  TempFolder() {
    std::string pattern = (std::filesystem::temp_directory_path() / "kestrune-db-XXXXXX").string();
    path_ = ::mkdtemp(pattern.data());
  }
  ~TempFolder() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

}  // namespace kestrune::db::testing
