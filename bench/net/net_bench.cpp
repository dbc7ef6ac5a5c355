// Requests per second of a small JSON POST over one reused connection, and server-sent-event
// reading in MB/s, against the loopback fake. curl's command-line client makes the same requests
// in the same run as the yardstick: one curl process per batch of requests (its connection is
// reused across the URLs of one invocation), so its start-up is paid once per batch.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

#include "fakes/fake_server.h"
#include "net/http_client.h"
#include "net/sse.h"
#include "trellion/sdk/chat_stream.h"
#include "trellion/sdk/net_transport.h"

namespace {

using namespace kestrune;
namespace fs = std::filesystem;

constexpr int kBatch = 1000;  // requests per benchmark iteration
constexpr std::size_t kStreamBytes = 16 * 1024 * 1024;
const std::string kBody = R"({"model":"m","messages":[{"role":"user","content":"hello"}]})";
const std::string kReply = R"({"id":"c1","model":"m","content":[{"type":"text","text":"hi"}]})";

fakes::FakeServer& server() {
  static fakes::FakeServer* instance = [] {
    auto* s = new fakes::FakeServer();
    s->on("POST", "/small", fakes::Reply::json(200, kReply));
    std::string event = R"(data: {"type":"content_delta","delta":{"text":"The quick brown fox jumps over the lazy dog. "}})"
                        "\n\n";
    std::string stream;
    while (stream.size() < kStreamBytes) stream += event;
    stream += "data: [DONE]\n\n";
    s->on("POST", "/tai/v1/chat", fakes::Reply::stream(fakes::split_every(stream, 64 * 1024)));
    return s;
  }();
  return *instance;
}

std::size_t stream_size() { return ((kStreamBytes + 98) / 99) * 99 + 14; }

fs::path temp_file(const std::string& name) {
  return fs::temp_directory_path() / ("kestrune-net-bench-" + std::to_string(::getpid()) + "-" + name);
}

int run(const std::string& command) { return std::system(command.c_str()); }

void BM_SmallJsonPost_Kestrune(benchmark::State& state) {
  net::HttpClient client;
  std::string url = server().base_url() + "/small";
  for (auto _ : state) {
    for (int i = 0; i < kBatch; ++i) {
      auto response = client.send(net::json_request("POST", url, kBody));
      if (!response || response->status != 200) state.SkipWithError("request failed");
      benchmark::DoNotOptimize(response);
    }
  }
  state.SetItemsProcessed(state.iterations() * kBatch);
}

void BM_SmallJsonPost_CurlCli(benchmark::State& state) {
  auto config = temp_file("post.cfg");
  {
    std::ofstream out(config);
    out << "silent\nheader = \"Content-Type: application/json\"\ndata = \"" << "{\\\"model\\\":\\\"m\\\","
        << "\\\"messages\\\":[{\\\"role\\\":\\\"user\\\",\\\"content\\\":\\\"hello\\\"}]}" << "\"\n";
    for (int i = 0; i < kBatch; ++i) out << "url = \"" << server().base_url() << "/small\"\noutput = \"/dev/null\"\n";
  }
  std::string command = "curl --config " + config.string();
  for (auto _ : state) {
    if (run(command) != 0) state.SkipWithError("curl failed");
  }
  state.SetItemsProcessed(state.iterations() * kBatch);
  fs::remove(config);
}

void BM_SseChatEvents_Kestrune(benchmark::State& state) {
  trellion::sdk::ClientConfig config;
  config.base_url = server().base_url();
  auto client = ::trellion::sdk::make_trellion_client(config).value();
  for (auto _ : state) {
    auto stream = trellion::sdk::chat_stream(client, trellion::sdk::ServiceChatRequest{"m", {}});
    if (!stream) state.SkipWithError("stream failed");
    std::size_t events = 0;
    while (auto event = stream->next()) events += event->delta ? 1 : 0;
    benchmark::DoNotOptimize(events);
  }
  state.SetBytesProcessed(state.iterations() * stream_size());
}

void BM_SseEvents_KestruneNet(benchmark::State& state) {
  net::HttpClient client;
  std::string url = server().base_url() + "/tai/v1/chat";
  for (auto _ : state) {
    auto response = client.open(net::json_request("POST", url, "{}"));
    if (!response) state.SkipWithError("stream failed");
    net::SseReader reader(*response);
    std::size_t events = 0;
    while (true) {
      auto event = reader.next();
      if (!event || !*event) break;
      ++events;
    }
    benchmark::DoNotOptimize(events);
  }
  state.SetBytesProcessed(state.iterations() * stream_size());
}

void BM_SseBody_KestruneRaw(benchmark::State& state) {
  net::HttpClient client;
  std::string url = server().base_url() + "/tai/v1/chat";
  for (auto _ : state) {
    auto response = client.send(net::json_request("POST", url, "{}"));
    if (!response) state.SkipWithError("request failed");
    benchmark::DoNotOptimize(response->body.size());
  }
  state.SetBytesProcessed(state.iterations() * stream_size());
}

void BM_SseBody_CurlCli(benchmark::State& state) {
  std::string command = "curl -s -N -o /dev/null -X POST -H 'Content-Type: application/json' -d '{}' " +
                        server().base_url() + "/tai/v1/chat";
  for (auto _ : state) {
    if (run(command) != 0) state.SkipWithError("curl failed");
  }
  state.SetBytesProcessed(state.iterations() * stream_size());
}

BENCHMARK(BM_SmallJsonPost_Kestrune)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_SmallJsonPost_CurlCli)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_SseChatEvents_Kestrune)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_SseEvents_KestruneNet)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_SseBody_KestruneRaw)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_SseBody_CurlCli)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
