// Arbitrary bytes as a server-sent event stream, read by both readers (the standard parser and
// the providers' data lines): cut into chunks anywhere, the stream reads to the same events as
// when it arrives whole. The first byte chooses the cuts.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "net/sse.h"
#include "net/sse_lines.h"

using namespace kestrune::net;

namespace {

std::vector<std::string> parsed(std::string_view stream, std::size_t step) {
  SseParser parser;
  std::vector<std::string> out;
  auto drain = [&] {
    while (auto event = parser.next()) out.push_back(event->event + '\0' + event->data + '\0' + event->id);
  };
  for (std::size_t at = 0; at < stream.size(); at += step) {
    parser.feed(stream.substr(at, step));
    drain();
  }
  parser.finish();
  drain();
  return out;
}

std::vector<std::string> data_lines(std::string_view stream, std::size_t step) {
  SseDataLines lines;
  std::vector<std::string> out;
  for (std::size_t at = 0; at < stream.size(); at += step) {
    lines.feed(stream.substr(at, step));
    while (auto payload = lines.next()) out.push_back(*payload);
  }
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::size_t step = 1 + data[0] % 7;
  const std::string_view stream(reinterpret_cast<const char*>(data) + 1, size - 1);
  const std::size_t whole = stream.empty() ? 1 : stream.size();
  if (parsed(stream, whole) != parsed(stream, step)) std::abort();
  if (data_lines(stream, whole) != data_lines(stream, step)) std::abort();
  return 0;
}
