// The remote bridge's WebSocket server against a minimal server on the npm ws package
// (ws_reference.mjs), both whole processes, driven by this one client in the same way:
//
//   status:  "status" round trips per second over one authenticated connection;
//   cycles:  connect, authenticate ({"type":"auth"} with the device token, until "auth.success")
//            and close cycles per second, one connection after another.
//
// Ours is bridge_bench_server (beside this program) with its keystore in a temporary HOME; the
// client pairs one device with it once over the wire, and the reference checks the same token
// against the bridge's public key. The client is plain Boost.Beast, synchronous, on loopback. The
// two servers take turns sample by sample (the order alternating); each round gives a median
// and p10-p90 per side and the ratio ours / reference (higher is better for ours).
//
//   bridge_bench [rounds] [samples per round] [round trips per sample] [cycles per sample]
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include <boost/asio/connect.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/websocket.hpp>
#include <nlohmann/json.hpp>

namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace websocket = beast::websocket;
using tcp = asio::ip::tcp;
using Clock = std::chrono::steady_clock;
using Json = nlohmann::json;

void must(bool ok, const std::string& what) {
  if (!ok) throw std::runtime_error(what);
}

// A server process: its standard input held open (it ends when that closes), its first line read.
class Server {
 public:
  Server(std::vector<std::string> argv, const std::string& home) {
    int to_child[2];
    int from_child[2];
    if (::pipe(to_child) != 0 || ::pipe(from_child) != 0) throw std::runtime_error("pipe");
    pid_ = ::fork();
    if (pid_ == 0) {
      ::dup2(to_child[0], 0);
      ::dup2(from_child[1], 1);
      ::close(to_child[1]);
      ::close(from_child[0]);
      if (!home.empty()) ::setenv("HOME", home.c_str(), 1);
      std::vector<char*> args;
      for (auto& arg : argv) args.push_back(arg.data());
      args.push_back(nullptr);
      ::execvp(args[0], args.data());
      ::_exit(127);
    }
    ::close(to_child[0]);
    ::close(from_child[1]);
    in_ = ::fdopen(to_child[1], "w");
    out_ = ::fdopen(from_child[0], "r");
    char buffer[4096];
    must(std::fgets(buffer, sizeof buffer, out_) != nullptr, argv[0] + " did not start");
    first_line = Json::parse(buffer);
  }
  ~Server() {
    std::fclose(in_);
    std::fclose(out_);
    int status = 0;
    ::waitpid(pid_, &status, 0);
  }
  std::uint16_t port() const { return first_line["port"].get<std::uint16_t>(); }

  Json first_line;

 private:
  pid_t pid_ = -1;
  FILE* in_ = nullptr;
  FILE* out_ = nullptr;
};

class Client {
 public:
  Client(asio::io_context& io, std::uint16_t port) : ws_(io) {
    ws_.next_layer().connect(tcp::endpoint(asio::ip::make_address("127.0.0.1"), port));
    ws_.next_layer().set_option(tcp::no_delay(true));
    ws_.handshake("127.0.0.1:" + std::to_string(port), "/");
    ws_.text(true);
  }
  std::string ask(const std::string& text) {
    ws_.write(asio::buffer(text));
    return next();
  }
  std::string next() {
    buffer_.clear();
    ws_.read(buffer_);
    return beast::buffers_to_string(buffer_.data());
  }
  void close() {
    ws_.close(websocket::close_code::normal);
    // Until the server's close frame and the end of the stream.
    beast::error_code ignored;
    while (!ignored) {
      buffer_.clear();
      ws_.read(buffer_, ignored);
    }
  }

 private:
  websocket::stream<tcp::socket> ws_;
  beast::flat_buffer buffer_;
};

double percentile(std::vector<double> values, double fraction) {
  std::sort(values.begin(), values.end());
  const auto rank = static_cast<std::size_t>(std::lround(fraction * static_cast<double>(values.size() - 1)));
  return values[rank];
}

std::string type_of(const std::string& text) { return Json::parse(text).value("type", ""); }

struct Side {
  const char* name;
  std::uint16_t port;
  std::unique_ptr<Client> held;  // the one connection of the round trips
  std::vector<double> status_rate, cycle_rate;
};

}  // namespace

int main(int argc, char** argv) {
  const int rounds = argc > 1 ? std::stoi(argv[1]) : 5;
  const int samples = argc > 2 ? std::stoi(argv[2]) : 11;
  const int trips = argc > 3 ? std::stoi(argv[3]) : 2000;
  const int cycles = argc > 4 ? std::stoi(argv[4]) : 200;
  ::signal(SIGPIPE, SIG_IGN);
  try {
    const auto here = std::filesystem::canonical("/proc/self/exe").parent_path();
    char home_template[] = "/tmp/bridge-bench-XXXXXX";
    must(::mkdtemp(home_template) != nullptr, "mkdtemp");
    const std::string home = home_template;

    Server ours_process({(here / "bridge_bench_server").string()}, home);
    asio::io_context io;
    std::string token;
    {
      Client pairing(io, ours_process.port());
      const Json frame = {{"type", "pair.complete"},
                          {"payload",
                           {{"pairingCode", ours_process.first_line["pairingCode"]},
                            {"deviceId", "bench-device"},
                            {"deviceName", "Bench device"},
                            {"publicKey", "bench-key"}}}};
      const Json success = Json::parse(pairing.ask(frame.dump()));
      must(success["type"] == "pair.success", "pairing: " + success.dump());
      token = success["payload"]["token"];
      must(type_of(pairing.next()) == "auth.success", "pairing: no auth.success");
      pairing.close();
    }
    Server reference_process({"node", std::string(KESTRUNE_BENCH_DIR) + "/ws_reference.mjs",
                              ours_process.first_line["publicKey"].get<std::string>(), "bench-device"},
                             "");
    const std::string auth = Json{{"type", "auth"}, {"payload", {{"token", token}}}}.dump();
    const std::string status = R"({"type":"status"})";

    Side sides[] = {{"ours", ours_process.port(), nullptr, {}, {}},
                    {"reference", reference_process.port(), nullptr, {}, {}}};
    for (auto& side : sides) {
      side.held = std::make_unique<Client>(io, side.port);
      must(type_of(side.held->ask(auth)) == "auth.success", std::string(side.name) + ": auth refused");
      const std::string answer = side.held->ask(status);
      std::cout << side.name << " answers status with " << answer << "\n";
      must(type_of(answer) == "status.response", std::string(side.name) + ": no status.response");
    }
    auto status_sample = [&](Side& side) {
      const auto t0 = Clock::now();
      for (int i = 0; i < trips; ++i) {
        if (side.held->ask(status).size() < 20) throw std::runtime_error("short status reply");
      }
      return trips / std::chrono::duration<double>(Clock::now() - t0).count();
    };
    auto cycle_sample = [&](Side& side) {
      const auto t0 = Clock::now();
      for (int i = 0; i < cycles; ++i) {
        Client client(io, side.port);
        must(type_of(client.ask(auth)) == "auth.success", std::string(side.name) + ": auth refused");
        client.close();
      }
      return cycles / std::chrono::duration<double>(Clock::now() - t0).count();
    };
    // Warm-up, both sides.
    for (auto& side : sides) {
      (void)status_sample(side);
      (void)cycle_sample(side);
    }
    std::printf("round  kind     ours /s (p10-p90)            reference /s (p10-p90)       ratio\n");
    std::vector<double> status_ratios, cycle_ratios;
    for (int round = 0; round < rounds; ++round) {
      std::vector<double> s[2], c[2];
      for (int i = 0; i < samples; ++i) {
        const int first = (round * samples + i) % 2;
        for (int k : {first, 1 - first}) s[k].push_back(status_sample(sides[k]));
        for (int k : {first, 1 - first}) c[k].push_back(cycle_sample(sides[k]));
      }
      auto line = [&](const char* kind, std::vector<double>(&v)[2], std::vector<double>& ratios) {
        const double o = percentile(v[0], 0.5), r = percentile(v[1], 0.5);
        ratios.push_back(o / r);
        std::printf("%5d  %-7s  %8.0f (%8.0f-%8.0f)   %8.0f (%8.0f-%8.0f)   %.3f\n", round + 1, kind, o,
                    percentile(v[0], 0.1), percentile(v[0], 0.9), r, percentile(v[1], 0.1), percentile(v[1], 0.9),
                    o / r);
      };
      line("status", s, status_ratios);
      line("cycles", c, cycle_ratios);
      std::fflush(stdout);
      for (int k : {0, 1}) {
        sides[k].status_rate.insert(sides[k].status_rate.end(), s[k].begin(), s[k].end());
        sides[k].cycle_rate.insert(sides[k].cycle_rate.end(), c[k].begin(), c[k].end());
      }
    }
    std::printf("all samples (%d rounds x %d; %d round trips, %d cycles a sample):\n", rounds, samples, trips, cycles);
    auto total = [&](const char* kind, std::vector<double> Side::*rates, std::vector<double>& ratios) {
      const auto& o = sides[0].*rates;
      const auto& r = sides[1].*rates;
      std::printf("  %-7s ours %.0f/s (%.0f-%.0f)  reference %.0f/s (%.0f-%.0f)  ratio %.3f (rounds %.3f-%.3f)\n", kind,
                  percentile(o, 0.5), percentile(o, 0.1), percentile(o, 0.9), percentile(r, 0.5), percentile(r, 0.1),
                  percentile(r, 0.9), percentile(o, 0.5) / percentile(r, 0.5),
                  *std::min_element(ratios.begin(), ratios.end()), *std::max_element(ratios.begin(), ratios.end()));
    };
    total("status", &Side::status_rate, status_ratios);
    total("cycles", &Side::cycle_rate, cycle_ratios);
    for (auto& side : sides) side.held->close();
    std::filesystem::remove_all(home);
  } catch (const std::exception& failure) {
    std::cerr << "bridge_bench: " << failure.what() << "\n";
    return 1;
  }
  return 0;
}
