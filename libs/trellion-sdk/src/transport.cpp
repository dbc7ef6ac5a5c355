/*
 * Helpers over the transport interface: a header lookup that ignores ASCII case, and a loop that
 * joins a response's pieces into one body.
 */
#include "trellion/sdk/transport.h"

#include <algorithm>

namespace trellion::sdk {

std::optional<std::string_view> first_header(const HeaderFields& headers, std::string_view name) {
  auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; };
  for (const auto& header : headers) {
    if (header.name.size() == name.size() &&
        std::equal(name.begin(), name.end(), header.name.begin(),
                   [&](char a, char b) { return lower(a) == lower(b); })) {
      // The view points into headers, which must outlive it.
      return std::string_view(header.value);
    }
  }
  return std::nullopt;
}

std::expected<std::string, std::string> read_body(TransportResponse& response) {
  std::string body;
  while (true) {
    auto chunk = response.next_chunk();
    if (!chunk) return std::unexpected(chunk.error());
    // Only an absent piece ends the body, not an empty one; on failure the text gathered so far is
    // dropped.
    if (!*chunk) return body;
    body += **chunk;
  }
}

}  // namespace trellion::sdk
