#pragma once
// The client of Joplin's Web Clipper service on the loopback host: finding the service among its
// ports, notebooks by title, note creation and search. The agent's and the chat's note tools get
// one finished text from `save_note` and `search_notes`; the commands use the rest.

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "commands/joplin/joplin_records.h"
#include "net/http_client.h"

namespace kestrune::state {
struct AppState;
}

namespace kestrune::commands::joplin {

// The ports the Web Clipper service may listen on, tried lowest first.
inline constexpr int kFirstPort = 41184;
inline constexpr int kLastPort = 41194;

struct PortRange {
  int first = kFirstPort;
  int last = kLastPort;
};

// The ports to try: the service's own, or those of KESTRUNE_JOPLIN_PORTS ("first-last", or one
// port), which is how the tests aim the client at a fake on ports of their own. A value that is
// no such range leaves the service's own.
PortRange clipper_ports();
inline constexpr std::string_view kDefaultNotebook = "AI Notes";

// The HTTP client's descriptions of a failure; never the address, which carries the token.
inline constexpr std::string_view kSendFailed = "error sending request";
inline constexpr std::string_view kUndecodable = "error decoding response body";

struct JoplinClient {
  std::string base_url;  // "http://127.0.0.1:{port}"
  std::string token;
  net::HttpClient client;

  // "{base}/{endpoint}?token={token}{query}"
  std::string url(std::string_view endpoint, std::string_view query = {}) const;
  // The reply once its status is in. A body that cannot be read is left empty, so it fails where
  // it is decoded (or shows as empty in a refusal), never as a request that was not sent.
  std::expected<net::Response, net::Error> exchange(net::Request request) const;
};

std::expected<JoplinClient, std::string> client_from_state(state::AppState& state);
std::expected<JoplinClient, std::string> connect(const std::string& token);
std::expected<std::string, std::string> find_or_create_notebook(const JoplinClient& client, const std::string& title);

// The note the service created.
std::expected<JoplinNote, std::string> create_note(const JoplinClient& client, const std::string& title,
                                                   const std::string& body, const std::string& parent_id);
// The search hits; `parse_failure` is the text a reply that is no `Resp` fails with.
std::expected<Resp, std::string> search(const JoplinClient& client, const std::string& query,
                                        std::string_view parse_failure);

// The tools' texts: success and failure alike come back as one text; the expected form tells
// the two apart for callers that log them differently.
std::expected<std::string, std::string> save_note_result(const std::string& token, const std::string& title,
                                                         const std::string& body,
                                                         const std::optional<std::string>& notebook);
std::expected<std::string, std::string> search_notes_result(const std::string& token, const std::string& query);
std::string save_note(const std::string& token, const std::string& title, const std::string& body,
                      const std::optional<std::string>& notebook);
std::string search_notes(const std::string& token, const std::string& query);

// The body, or its first 500 bytes cut back to a whole character and "…".
std::string preview(std::string_view body);

}  // namespace kestrune::commands::joplin
