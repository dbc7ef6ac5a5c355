// Realtime voice against the WebSocket fake, each beside a Node.js client (npm ws, ws_client.mjs)
// served by the same fake in the same run, in alternating rounds:
//   latency <ws_client.mjs> <frames> <rounds>: time from an audio-delta frame leaving the fake to
//     "voice-audio-delta" reaching a listener of the headless shell (frames paced 1 ms apart), beside
//     the time to the ws client's message handler; medians and the ratio per round;
//   send <ws_client.mjs> <chunks> <rounds>: voice_send_audio of 100 ms 24 kHz PCM16 chunks through
//     the command path until the fake holds the last one, beside the ws client sending the same
//     messages; chunks per second and the ratio per round.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <string>
#include <vector>

#include "commands/voice/voice_command_table.h"
#include "commands/voice/voice_session.h"
#include "commands/voice/voice_state.h"
#include "fakes/websocket_fake.h"
#include "runtime/task_pool.h"
#include "shell/headless_shell.h"
#include "state/app_state.h"

using namespace kestrune;
using fakes::FakeWebSocketServer;
using fakes::WsScript;
using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

namespace {

// The voice slice of the command table, started as the application's dispatch starts it.
bool voice_handler(shell::Call& call) {
  // The call is moved from only once its name has matched, so a false return leaves it intact for
  // the caller.
  for (const auto& entry : commands::voice::kCommands) {
    if (entry.name != call.command) continue;
    if (entry.kind == shell::Kind::Sync) {
      entry.command->run(std::move(call));
    } else {
      // The task takes the call over, since this function returns before the command has run. The
      // lambda is mutable because it moves its captured call onwards.
      runtime::spawn([run = entry.command->run, call = std::move(call)]() mutable { run(std::move(call)); },
                     "voice bench command");
    }
    return true;
  }
  return false;
}

// Packs three bytes into 24 bits and writes them as four 6-bit letters, with "=" for the missing
// bytes of a short last group. "M" (0x4D) gives n = 0x4D0000, indexes 19 and 16, so "TQ==". The
// casts to unsigned char matter: a negative char would sign-extend and spoil the higher bits.
// Empty input gives an empty string.
std::string base64(const std::string& bytes) {
  static constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  for (std::size_t i = 0; i < bytes.size(); i += 3) {
    const unsigned n = (static_cast<unsigned char>(bytes[i]) << 16) |
                       (i + 1 < bytes.size() ? static_cast<unsigned char>(bytes[i + 1]) << 8 : 0) |
                       (i + 2 < bytes.size() ? static_cast<unsigned char>(bytes[i + 2]) : 0);
    out += kAlphabet[(n >> 18) & 63];
    out += kAlphabet[(n >> 12) & 63];
    out += i + 1 < bytes.size() ? kAlphabet[(n >> 6) & 63] : '=';
    out += i + 2 < bytes.size() ? kAlphabet[n & 63] : '=';
  }
  return out;
}

// `millis` of a 440 Hz tone as 24 kHz mono PCM16, base64.
std::string pcm_chunk(int millis) {
  std::string bytes;
  // 24 samples a millisecond at two bytes each: 20 ms gives 480 samples, 960 bytes and 1280 base64
  // characters.
  const int samples = 24 * millis;
  for (int i = 0; i < samples; ++i) {
    const auto value = static_cast<std::int16_t>(8000 * ((i * 440 / 24000) % 2 ? 1 : -1));
    // The low byte goes first, as little-endian PCM16 wants: -8000 is 0xE0C0 and is written as C0
    // E0.
    bytes += static_cast<char>(value & 0xff);
    bytes += static_cast<char>((value >> 8) & 0xff);
  }
  return base64(bytes);
}

// Takes a copy, so the caller's order survives the sort. An even count gives the upper of the two
// middle values (1, 2, 3, 4 gives 3), and an empty list gives 0.
double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values.empty() ? 0 : values[values.size() / 2];
}

std::string node_command(const std::string& script, const std::string& mode, const std::string& url, int count) {
  return "node " + script + " " + mode + " " + url + " " + std::to_string(count);
}

// Holds what both measurements share: the fake server, a headless shell whose voice endpoint
// points at it, and the count of connections made so far. Members are built in the order they are
// declared, so the server already has its address when the constructor body asks for it.
struct Bench {
  std::shared_ptr<state::AppState> state = state::AppState::create();
  std::shared_ptr<commands::voice::VoiceState> voice = std::make_shared<commands::voice::VoiceState>();
  std::unique_ptr<shell::HeadlessShell> shell;
  FakeWebSocketServer server;
  // The process id in the name keeps runs at the same time out of each other's folder.
  std::filesystem::path sandbox = std::filesystem::temp_directory_path() / ("voice-bench-" + std::to_string(::getpid()));
  // Index the fake will give the next connection. Our sessions and the ws client draw on the same
  // count, so each must advance it exactly once: round 1 uses 0 and 1, round 2 uses 2 and 3. A
  // missed step would make a later round read another connection's record.
  std::size_t connections = 0;

  Bench() {
    std::filesystem::create_directories(sandbox);
    state->xai_api_key->set("bench-key");
    state->use_trellion->set(false);
    state->permission_channel->set_mode(state::PermissionMode::skip_all);
    commands::voice::VoiceEndpoints aimed;
    aimed.xai_realtime = server.url("/v1/realtime");
    commands::voice::set_voice_endpoints(aimed);
    shell::AppBuilder builder;
    builder.handler(voice_handler);
    builder.on_setup([this](shell::AppHandle& app) -> std::expected<void, std::string> {
      app.manage(state->permission_channel);
      app.manage(voice);
      app.manage(state);
      return {};
    });
    shell = std::move(*shell::HeadlessShell::build(std::move(builder), shell::ShellContext{}));
  }
  ~Bench() { std::filesystem::remove_all(sandbox); }

  bool start_session() {
    auto started = shell->invoke("voice_session_start",
                                 {{"config", {{"sandboxPath", sandbox.string()}, {"sessionId", "bench"}}}});
    if (!started.ok) std::cerr << "start failed: " << started.json << "\n";
    // Success means the fake has received the session's first message, not merely that the command
    // replied. The && also keeps a failed start from using up a connection index.
    return started.ok && server.wait_messages(connections++, 1, 10s).has_value();
  }
  void stop_session() {
    shell->invoke("voice_session_stop");
    // Waits for the pool to drain, so that leftover session tasks do not run into the ws client's
    // turn.
    runtime::wait_idle();
  }
  std::string url() const { return server.url("/v1/realtime"); }
};

// The fake's send times beside the arrival times, in microseconds.
std::vector<double> delays(const std::vector<Clock::time_point>& sent, const std::vector<std::int64_t>& arrived_ns) {
  // Pairs the two lists by position and stops at the shorter one. The difference means something
  // only when both sides read the same clock; on Linux, steady_clock and Node's hrtime both count
  // monotonic time. A frame sent at 1,000,000 ns and received at 1,250,000 ns gives 250.
  std::vector<double> out;
  for (std::size_t i = 0; i < sent.size() && i < arrived_ns.size(); ++i) {
    const auto sent_ns = std::chrono::duration_cast<std::chrono::nanoseconds>(sent[i].time_since_epoch()).count();
    out.push_back((arrived_ns[i] - sent_ns) / 1000.0);
  }
  return out;
}

int latency(const std::string& client, int frames, int rounds) {
  Bench bench;
  const std::string delta = R"({"type":"response.output_audio.delta","response_id":"r1","item_id":"i1",)"
                            R"("output_index":0,"content_index":0,"delta":")" + pcm_chunk(20) + R"("})";
  WsScript script;
  // The deltas are held back until the client's first message is in, so neither side is sent
  // frames before it has spoken.
  script.expect(1);
  for (int i = 0; i < frames; ++i) script.text(delta).pause(1ms);
  // Sized once and written by index, so the listener never reallocates it. The next round
  // overwrites the slots.
  std::vector<std::int64_t> arrived(frames);
  std::atomic<int> count = 0;
  bench.shell->set_event_listener([&](std::string_view name, const std::string&) {
    if (name != "voice-audio-delta") return;
    // The clock is read before the slot is claimed, so our own bookkeeping stays out of the delay.
    const auto now = std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now().time_since_epoch()).count();
    const int at = count.fetch_add(1);
    if (at < frames) arrived[at] = now;
  });
  std::vector<double> ratios;
  for (int round = 0; round < rounds; ++round) {
    // Ours.
    count = 0;
    bench.server.play(script);
    // Must be read before start_session, which advances the count.
    const std::size_t ours_index = bench.connections;
    if (!bench.start_session()) return 1;
    while (count.load() < frames) std::this_thread::sleep_for(10ms);
    auto ours_record = bench.server.connection(ours_index);
    bench.stop_session();
    const double ours = median(delays(ours_record->sent_at, arrived));
    // The ws client: it prints the hrtime of each delta's arrival, one a line.
    bench.server.play(script);
    const std::size_t ws_index = bench.connections++;
    FILE* pipe = ::popen(node_command(client, "receive", bench.url(), frames).c_str(), "r");
    std::vector<std::int64_t> ws_arrived;
    char line[64];
    while (std::fgets(line, sizeof line, pipe)) ws_arrived.push_back(std::atoll(line));
    ::pclose(pipe);
    auto ws_record = bench.server.wait_finished(ws_index);
    // With a frame missing, pairing by position would set arrivals against the wrong send times,
    // so the whole run ends instead.
    if (static_cast<int>(ws_arrived.size()) != frames || !ws_record) {
      std::cerr << "ws client got " << ws_arrived.size() << " frames\n";
      return 1;
    }
    const double ws = median(delays(ws_record->sent_at, ws_arrived));
    // Below 1 means ours was quicker: 150 us beside 200 us gives 0.75.
    ratios.push_back(ours / ws);
    std::printf("round %d: ours median %.1f us, ws median %.1f us, ratio %.2f\n", round + 1, ours, ws, ours / ws);
  }
  std::sort(ratios.begin(), ratios.end());
  std::printf("latency ratio over %d rounds: min %.2f median %.2f max %.2f\n", rounds, ratios.front(),
              median(ratios), ratios.back());
  return 0;
}

int send_rate(const std::string& client, int chunks, int rounds) {
  Bench bench;
  const std::string audio = pcm_chunk(100);
  std::vector<double> ratios;
  for (int round = 0; round < rounds; ++round) {
    // The first expected message is the one start_session waits for and the rest are the audio,
    // hence the chunks + 1 below.
    bench.server.play(WsScript().expect(1).expect(chunks));
    const std::size_t ours_index = bench.connections;
    if (!bench.start_session()) return 1;
    // Started once the session is up, so connecting is not part of the rate.
    const auto start = Clock::now();
    for (int i = 0; i < chunks; ++i) {
      auto sent = bench.shell->invoke("voice_send_audio", {{"audio", audio}});
      if (!sent.ok) {
        std::cerr << "send failed: " << sent.json << "\n";
        return 1;
      }
    }
    auto ours_record = bench.server.wait_messages(ours_index, chunks + 1, 60s);
    // The clock stops when the fake holds the last chunk, not when the last command returns. 500
    // chunks in 0.25 s give 2000 a second. The figure is worked out before the record is checked,
    // but an incomplete round returns before it is used.
    const double ours_rate = chunks / std::chrono::duration<double>(Clock::now() - start).count();
    if (!ours_record || ours_record->messages.size() < static_cast<std::size_t>(chunks + 1)) return 1;
    bench.stop_session();

    // The ws client sends its chunks on "go"; timed from the fake writing "go" to the last chunk held.
    bench.server.play(WsScript().expect(1).text("go").expect(chunks));
    const std::size_t ws_index = bench.connections++;
    // popen returns while the client is still running, so the wait below overlaps with its
    // sending.
    FILE* pipe = ::popen(node_command(client, "send", bench.url(), chunks).c_str(), "r");
    auto ws_record = bench.server.wait_messages(ws_index, chunks + 1, 60s);
    // Taken before the pipe is drained, so the time Node needs to exit does not count against the
    // ws client.
    const auto end = Clock::now();
    char line[64];
    // The output is read to its end and thrown away, so the client can finish writing before
    // pclose waits for it to exit.
    while (std::fgets(line, sizeof line, pipe)) {
    }
    ::pclose(pipe);
    // An empty sent_at would mean "go" was never written, and front() below needs that entry as
    // the starting time.
    if (!ws_record || ws_record->messages.size() < static_cast<std::size_t>(chunks + 1) || ws_record->sent_at.empty())
      return 1;
    const double ws_rate = chunks / std::chrono::duration<double>(end - ws_record->sent_at.front()).count();
    // A rate, so the ratio reads the other way round from the latency one: above 1 means ours was
    // quicker.
    ratios.push_back(ours_rate / ws_rate);
    std::printf("round %d: ours %.0f chunks/s, ws %.0f chunks/s, ratio %.2f\n", round + 1, ours_rate, ws_rate,
                ours_rate / ws_rate);
  }
  std::sort(ratios.begin(), ratios.end());
  std::printf("send rate ratio over %d rounds: min %.2f median %.2f max %.2f\n", rounds, ratios.front(),
              median(ratios), ratios.back());
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  // The count is frames for latency and chunks for send. Wrong usage or an unknown mode exits with
  // 2, a failed round with 1.
  if (argc != 5) {
    std::cerr << "usage: voice_bench latency|send <ws_client.mjs> <count> <rounds>\n";
    return 2;
  }
  const std::string mode = argv[1];
  if (mode == "latency") return latency(argv[2], std::atoi(argv[3]), std::atoi(argv[4]));
  if (mode == "send") return send_rate(argv[2], std::atoi(argv[3]), std::atoi(argv[4]));
  return 2;
}
