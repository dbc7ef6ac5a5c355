// The relay protocol's costs, one measurement per line of output, for run_benchmarks.sh to set
// beside the Node.js references of the same run:
//   brivel_bench seal ROUNDS           seal, frame, header check and open of 1 MiB messages: MB/s
//   brivel_bench rtt RELAY_URL ROUNDS  an Event to the Node peer (tests/fakes/brivel-peer, echoing)
//                                      and back through the relay: microseconds per round trip
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "process/piped_child.h"
#include "tx_brivel_core/frame.h"
#include "tx_brivel_core/session.h"

namespace brivel = tx_brivel_core;
using Clock = std::chrono::steady_clock;

namespace {

int seal_rounds(int rounds) {
  brivel::SessionKey key;
  brivel::random_bytes(key.bytes());
  const std::string message(1 << 20, 'm');
  constexpr int kPerRound = 64;
  for (int round = 0; round < rounds; ++round) {
    std::size_t checked = 0;
    const auto start = Clock::now();
    for (int i = 0; i < kPerRound; ++i) {
      auto sealed = brivel::encrypt_payload(key, message);
      auto frame = brivel::Frame::encode(brivel::MessageType::Event, *sealed);
      auto header = brivel::Frame::decode_header(frame);
      auto plain = brivel::decrypt_payload(
          key, std::string_view(frame).substr(brivel::kFrameHeaderLen, header->payload_len));
      checked += plain->size();
    }
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    if (checked != message.size() * kPerRound) return 1;
    std::printf("%.1f\n", static_cast<double>(checked) / seconds / 1e6);
  }
  return 0;
}

std::string line_with(kestrune::process::PipedChild& child, const std::string& key) {
  for (;;) {
    auto line = child.read_line(std::chrono::seconds(20));
    auto* text = std::get_if<std::string>(&line);
    if (!text) return {};
    if (text->find("\"" + key + "\"") != std::string::npos) return *text;
  }
}

int rtt_rounds(const std::string& relay_url, const std::string& peer_script, int rounds) {
  std::vector<std::string> args = {peer_script, "device", relay_url, "echo"};
  auto child = kestrune::process::PipedChild::start("node", args);
  if (!child) return 1;
  auto& peer = **child;
  auto qr_line = nlohmann::json::parse(line_with(peer, "qr"));
  auto session = std::make_unique<brivel::BrivelSession>(
      std::make_shared<brivel::Identity>(brivel::Identity::generate("bench")), relay_url);
  const auto& me = session->identity();
  const auto mine = brivel::QrPairingData::make(me.device_id, me.keys.public_key, relay_url, "bench");
  (void)peer.write_all(nlohmann::json{{"pair", mine.to_json()}}.dump() + "\n");
  line_with(peer, "paired");
  (void)peer.write_all("{\"connect\":true}\n{\"echo\":true}\n");
  line_with(peer, "echoing");
  if (!session->accept_pairing(*brivel::QrPairingData::deserialize_json(qr_line["qr"].get<std::string>()))) return 1;
  if (!session->connect()) return 1;
  const brivel::AgentMessage event = brivel::AgentEvent{"bench", 1, "agent-text-delta", {{"delta", "hello"}}};
  // A few unmeasured trips settle the connection.
  for (int i = 0; i < rounds + 20; ++i) {
    const auto start = Clock::now();
    if (!session->send_message(event)) return 1;
    if (!session->recv_message()) return 1;
    const auto micros = std::chrono::duration<double, std::micro>(Clock::now() - start).count();
    if (i >= 20) std::printf("%.1f\n", micros);
  }
  session->disconnect();
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string mode = argc > 1 ? argv[1] : "";
  if (mode == "seal" && argc == 3) return seal_rounds(std::stoi(argv[2]));
  if (mode == "rtt" && argc == 5) return rtt_rounds(argv[2], argv[3], std::stoi(argv[4]));
  std::fprintf(stderr, "usage: brivel_bench seal ROUNDS | rtt RELAY_URL PEER_SCRIPT ROUNDS\n");
  return 2;
}
