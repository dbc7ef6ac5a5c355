// Arbitrary bytes as a provider's event stream, cut into data-line payloads and read by each
// provider's stream reader (Messages, Responses, generate-content): whatever arrives, the readers
// give a turn or an error, and what they keep can be written out as JSON again.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "net/sse_lines.h"
#include "providers/anthropic/stream_reader.h"
#include "providers/google/stream_payload.h"
#include "providers/openai/response_events.h"

using namespace kestrune;
using namespace kestrune::providers;

namespace {

std::vector<std::string> payloads(std::string_view stream) {
  net::SseDataLines lines;
  lines.feed(stream);
  std::vector<std::string> out;
  while (auto payload = lines.next()) out.push_back(*payload);
  return out;
}

// The JSON the readers keep goes into the next request or the logs; it must dump.
void must_dump(const nlohmann::json& value) {
  try {
    (void)value.dump();
  } catch (const nlohmann::json::exception&) {
    std::abort();
  }
}

void read_messages(const std::vector<std::string>& events) {
  anthropic::MessageStreamReader reader;
  for (const auto& payload : events) reader.handle_payload(payload);
  auto turn = reader.finish();
  if (!turn) {
    if (!turn.error().starts_with("Stream error: ")) std::abort();
    return;
  }
  AgentLoopRequest request;
  const auto assembled = anthropic::assemble_turn(*turn, request);
  must_dump(assembled.content);
  for (const auto& call : assembled.tool_calls) must_dump(call.input);
}

void read_responses(const std::vector<std::string>& events) {
  openai::agent::ResponseEventReader reader;
  for (const auto& payload : events) reader.handle_payload(payload);
  if (reader.completed()) must_dump(*reader.completed());
}

void read_generate_content(const std::vector<std::string>& events) {
  google::agent::TurnResponse turn;
  for (const auto& payload : events) {
    auto parsed = nlohmann::json::parse(payload, nullptr, false);
    if (!parsed.is_discarded()) google::agent::read_payload(parsed, turn);
  }
  for (const auto& call : turn.calls) must_dump(call.args);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto events = payloads(std::string_view(reinterpret_cast<const char*>(data), size));
  read_messages(events);
  read_responses(events);
  read_generate_content(events);
  return 0;
}
