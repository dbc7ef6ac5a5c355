// The floor of the tools/call benchmark: a raw stdio client with no threads of its own. It starts
// the reference server, shakes hands, and makes N echo calls on the main thread, each a blocking
// write of the request line and blocking reads up to the line with its id, parsed and checked as
// our client's are. Arguments: the server's script, N. Prints the line of bench/support/call_usage.h.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <iostream>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "../support/call_usage.h"

extern char** environ;

namespace {

using nlohmann::json;

struct Server {
  pid_t pid = -1;
  int in = -1;   // the server's standard input
  int out = -1;  // its standard output
  std::string buffer;

  bool write_line(const std::string& line) {
    std::string_view rest = line;
    while (!rest.empty()) {
      const ssize_t n = ::write(in, rest.data(), rest.size());
      if (n <= 0) return false;
      rest.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
  }

  // The next line, or nothing at the end of the output.
  std::optional<std::string> read_line() {
    while (true) {
      if (const auto end = buffer.find('\n'); end != std::string::npos) {
        std::string line = buffer.substr(0, end);
        buffer.erase(0, end + 1);
        return line;
      }
      char chunk[65536];
      const ssize_t n = ::read(out, chunk, sizeof chunk);
      if (n <= 0) return std::nullopt;
      buffer.append(chunk, static_cast<std::size_t>(n));
    }
  }

  // The response to request `id`; lines of other kinds are passed over.
  std::optional<json> request(std::uint64_t id, const std::string& method, const json& params) {
    if (!write_line(json({{"id", id}, {"jsonrpc", "2.0"}, {"method", method}, {"params", params}}).dump() + "\n"))
      return std::nullopt;
    while (auto line = read_line()) {
      json message = json::parse(*line, nullptr, false);
      if (message.is_object() && message.value("id", json()) == id && !message.contains("method")) return message;
    }
    return std::nullopt;
  }
};

std::optional<Server> start(const std::string& script) {
  int in_pipe[2], out_pipe[2];
  if (::pipe2(in_pipe, O_CLOEXEC) != 0 || ::pipe2(out_pipe, O_CLOEXEC) != 0) return std::nullopt;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, in_pipe[0], 0);
  posix_spawn_file_actions_adddup2(&actions, out_pipe[1], 1);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  std::string node = "node", mode = "stdio", path = script;
  char* argv[] = {node.data(), path.data(), mode.data(), nullptr};
  Server server;
  const int error = ::posix_spawnp(&server.pid, "node", &actions, nullptr, argv, environ);
  posix_spawn_file_actions_destroy(&actions);
  ::close(in_pipe[0]);
  ::close(out_pipe[1]);
  if (error != 0) return std::nullopt;
  server.in = in_pipe[1];
  server.out = out_pipe[0];
  return server;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::cerr << "usage: mcp_raw_client <server script> <N>\n";
    return 2;
  }
  ::signal(SIGPIPE, SIG_IGN);
  const int count = std::atoi(argv[2]);
  auto server = start(argv[1]);
  if (!server) {
    std::cerr << "the server did not start\n";
    return 1;
  }
  const json init = {{"capabilities", json::object()},
                     {"clientInfo", {{"name", "raw"}, {"version", "1.0.0"}}},
                     {"protocolVersion", "2024-11-05"}};
  if (!server->request(1, "initialize", init) ||
      !server->write_line(R"({"jsonrpc":"2.0","method":"notifications/initialized","params":{}})"
                          "\n") ||
      !server->request(2, "tools/list", json::object())) {
    std::cerr << "the handshake failed\n";
    return 1;
  }
  const auto before = kestrune::bench::CallUsage::now(server->pid);
  for (int i = 0; i < count; ++i) {
    const std::string message = "hi " + std::to_string(i);
    auto reply = server->request(static_cast<std::uint64_t>(3 + i), "tools/call",
                                 {{"arguments", {{"message", message}}}, {"name", "echo"}});
    if (!reply || (*reply)["result"]["content"][0]["text"] != "Echo: " + message) {
      std::cerr << "bad echo: " << (reply ? reply->dump() : "no reply") << "\n";
      return 1;
    }
  }
  const auto after = kestrune::bench::CallUsage::now(server->pid);
  kestrune::bench::report_calls("raw", count, before, after);
  ::close(server->in);
  ::kill(server->pid, SIGKILL);
  ::waitpid(server->pid, nullptr, 0);
  return 0;
}
