/*
 * Finds the Web Clipper service on the loopback host and saves or searches notes through it.
 * `connect` probes the ports and yields a client bound to the one that answered; the notebook,
 * note and search functions all need that client. The `_result` functions chain these steps,
 * connecting afresh on each call, and `save_note` and `search_notes` flatten the outcome to plain
 * text. Transport and decoding failures become fixed phrases, while refusals quote the status and
 * the reply with the token hidden.
 */
#include "commands/joplin/joplin_client.h"

#include <charconv>
#include <cstdlib>

#include "net/error_message.h"
#include "state/app_state.h"

namespace kestrune::commands::joplin {
namespace {

// The range tried, then what to do about it.
std::string not_found(const PortRange& ports) {
  // Names the range really probed, so an override of 5000-5002 shows up in the message.
  return "Joplin not found on ports " + std::to_string(ports.first) + "\u2013" + std::to_string(ports.last) +
         ". Make sure Joplin is running and the Web Clipper service is enabled (Tools \u2192 Options \u2192 Web "
         "Clipper Service).";
}

// The whole text must be a number from 1 to 65535. "41184x" fails because parsing stops before the
// x, "70000" fails the range check, and empty text fails to parse at all.
std::optional<int> port_number(std::string_view text) {
  int port = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), port);
  if (error != std::errc() || end != text.data() + text.size() || port < 1 || port > 65535) return std::nullopt;
  return port;
}
// What the Web Clipper service answers on "/ping".
constexpr std::string_view kClipperPong = "JoplinClipperServer";

std::string with(std::string_view prefix, std::string_view description) {
  return std::string(prefix) + std::string(description);
}

bool ok_status(int status) { return status >= 200 && status <= 299; }

// Drops the decoder's own reason; callers report `kUndecodable` behind a prefix naming the step.
template <class T>
std::optional<T> read(const std::string& body) {
  auto value = records::from_text<T>(body);
  if (!value) return std::nullopt;
  return std::move(*value);
}

// Fails only when no reply came. The status is left to the caller, so a refusal comes back as a
// value.
std::expected<net::Response, std::string> post_json(const JoplinClient& client, std::string_view endpoint,
                                                    const nlohmann::json& body) {
  auto sent = client.exchange(net::json_request("POST", client.url(endpoint), body.dump()));
  if (!sent) return std::unexpected(std::string(kSendFailed));
  return std::move(*sent);
}

}  // namespace

std::expected<net::Response, net::Error> JoplinClient::exchange(net::Request request) const {
  auto opened = client.open(std::move(request));
  if (!opened) return std::unexpected(opened.error());
  auto body = opened->read_all();
  return net::Response{opened->status(), opened->headers(), body ? std::move(*body) : std::string()};
}

// The token already opens the query string, so `query` must begin with "&": "folders" with
// "&page=2" gives "{base}/folders?token={token}&page=2".
std::string JoplinClient::url(std::string_view endpoint, std::string_view query) const {
  return base_url + "/" + std::string(endpoint) + "?token=" + token + std::string(query);
}

std::expected<JoplinClient, std::string> client_from_state(state::AppState& state) {
  // A missing slot and an empty one are treated alike, and both end here before any port is
  // probed.
  auto token = state.joplin_api_token ? state.joplin_api_token->get() : std::nullopt;
  if (!token)
    return std::unexpected(std::string("No Joplin API token set. Add your token in Settings \u2192 API Keys \u2192 Joplin."));
  return connect(*token);
}

PortRange clipper_ports() {
  const char* value = std::getenv("KESTRUNE_JOPLIN_PORTS");
  if (value == nullptr || *value == '\0') return {};
  const std::string_view text(value);
  // "5000-5002" splits into 5000 and 5002. "5000" has no dash, so it serves as both ends and one
  // port is tried. "5000-" and "5002-5000" fall back to the default range as a whole, never to
  // half of it.
  const auto dash = text.find('-');
  const auto first = port_number(text.substr(0, dash));
  const auto last = dash == std::string_view::npos ? first : port_number(text.substr(dash + 1));
  if (!first || !last || *last < *first) return {};
  return {*first, *last};
}

std::expected<JoplinClient, std::string> connect(const std::string& token) {
  // Ports are tried one after another, so the short timeout bounds the wait: the 11 default ports
  // cost about 5.5 seconds at worst.
  const net::HttpClient probe(net::ClientOptions{.timeout = std::chrono::milliseconds(500)});
  const PortRange ports = clipper_ports();
  for (int port = ports.first; port <= ports.last; ++port) {
    const auto base = "http://127.0.0.1:" + std::to_string(port);
    // The probe carries no token (the service needs none there): only a port that answers as the
    // Web Clipper service is ever sent it.
    auto answer = probe.send(net::Request{.url = base + "/ping"});
    // The body must match exactly; another program answering 200 on the port is passed over and
    // the search goes on.
    if (!answer || !ok_status(answer->status) || answer->body != kClipperPong) continue;
    // Real requests get 15 seconds through a client of their own instead of the probe's half
    // second.
    return JoplinClient{base, token, net::HttpClient(net::ClientOptions{.timeout = std::chrono::seconds(15)})};
  }
  return std::unexpected(not_found(ports));
}

// Walks the listing page by page from 1 and returns the first notebook whose title matches
// exactly, case included. With duplicate titles the earliest listed wins.
std::expected<std::string, std::string> find_or_create_notebook(const JoplinClient& client, const std::string& title) {
  for (std::uint32_t page = 1;; ++page) {
    auto answer = client.exchange(
        net::Request{.url = client.url("folders", "&fields=id,title&page=" + std::to_string(page))});
    if (!answer) return std::unexpected(with("Failed to list notebooks: ", kSendFailed));
    auto listed = read<Page>(answer->body);
    if (!listed) return std::unexpected(with("Failed to parse notebooks: ", kUndecodable));
    for (const auto& notebook : listed->items)
      if (notebook.title == title) return notebook.id;
    // Creation is reached only after the last page gave no match. A page that cannot be fetched or
    // decoded returns earlier, so it does not lead to a second notebook of the same title.
    if (!listed->has_more) break;
  }
  auto created = client.exchange(net::json_request("POST", client.url("folders"), nlohmann::json{{"title", title}}.dump()));
  if (!created) return std::unexpected(with("Failed to create notebook: ", kSendFailed));
  if (!ok_status(created->status))
    return std::unexpected("Failed to create notebook (" + std::to_string(created->status) + "): " +
                           net::hide_secret(created->body, client.token));
  auto notebook = read<JoplinNotebook>(created->body);
  if (!notebook) return std::unexpected(with("Failed to parse created notebook: ", kUndecodable));
  return notebook->id;
}

// `parent_id` is a notebook's id, as `find_or_create_notebook` returns it, not its title.
std::expected<JoplinNote, std::string> create_note(const JoplinClient& client, const std::string& title,
                                                   const std::string& body, const std::string& parent_id) {
  auto created = post_json(client, "notes", {{"title", title}, {"body", body}, {"parent_id", parent_id}});
  if (!created) return std::unexpected(with("Failed to create note: ", created.error()));
  if (!ok_status(created->status))
    return std::unexpected("Failed to create note (" + std::to_string(created->status) + "): " +
                           net::hide_secret(created->body, client.token));
  auto note = read<JoplinNote>(created->body);
  if (!note) return std::unexpected(with("Failed to parse created note: ", kUndecodable));
  return std::move(*note);
}

std::expected<Resp, std::string> search(const JoplinClient& client, const std::string& query,
                                        std::string_view parse_failure) {
  // The query is encoded so that an "&" or "#" typed by the user stays inside the parameter. Only
  // one request is made, so the hits are those of the first reply.
  auto answer = client.exchange(net::Request{
      .url = client.url("search", "&query=" + url_encode(query) + "&fields=id,title,body,parent_id,updated_time")});
  if (!answer) return std::unexpected(with("Joplin search request failed: ", kSendFailed));
  if (!ok_status(answer->status))
    return std::unexpected("Joplin search returned " + std::to_string(answer->status) + ": " +
                           net::hide_secret(answer->body, client.token));
  auto hits = read<Resp>(answer->body);
  if (!hits) return std::unexpected(with(parse_failure, kUndecodable));
  return std::move(*hits);
}

std::expected<std::string, std::string> save_note_result(const std::string& token, const std::string& title,
                                                         const std::string& body,
                                                         const std::optional<std::string>& notebook) {
  auto client = connect(token);
  if (!client) return std::unexpected("Error: " + client.error());
  const auto name = notebook.value_or(std::string(kDefaultNotebook));
  // Must come before the note, which is created under this id. If the note then fails, a notebook
  // created here remains.
  auto parent = find_or_create_notebook(*client, name);
  if (!parent) return std::unexpected("Failed to find/create notebook: " + parent.error());
  auto note = create_note(*client, title, body, *parent);
  if (!note) return std::unexpected(note.error());
  // Title and id come from the service's reply, while the notebook is shown by the name asked for.
  return "Note saved to Joplin.\nTitle: " + note->title + "\nNotebook: " + name + "\nNote ID: " + note->id;
}

std::expected<std::string, std::string> search_notes_result(const std::string& token, const std::string& query) {
  auto client = connect(token);
  if (!client) return std::unexpected("Error: " + client.error());
  auto hits = search(*client, query, "Failed to parse search response: ");
  if (!hits) return std::unexpected(hits.error());
  // Finding nothing is a success with its own text, not an error.
  if (hits->items.empty()) return "No Joplin notes found for query: " + query;
  std::string out = "Joplin search results for \"" + query + "\":\n\n";
  std::size_t number = 0;
  for (const auto& note : hits->items) {
    out += std::to_string(++number) + ". **" + note.title + "** (id: " + note.id + ")\n" + preview(note.body) + "\n\n";
  }
  return out;
}

std::string save_note(const std::string& token, const std::string& title, const std::string& body,
                      const std::optional<std::string>& notebook) {
  auto text = save_note_result(token, title, body, notebook);
  return text ? std::move(*text) : std::move(text.error());
}

// The token comes first here but last in the agent tools' `JoplinService`. Both parameters are
// strings, so a swapped call would compile.
std::string search_notes(const std::string& token, const std::string& query) {
  auto text = search_notes_result(token, query);
  return text ? std::move(*text) : std::move(text.error());
}

std::string preview(std::string_view body) {
  constexpr std::size_t kLimit = 500;
  // Besides sparing short bodies, this guarantees that `body[cut]` below exists.
  if (body.size() <= kLimit) return std::string(body);
  // If a three-byte character starts at byte 499, byte 500 is a continuation byte, so the cut
  // steps back to 499 and the character is dropped whole. If byte 500 starts a character, all 500
  // bytes stay. The ellipsis adds three bytes, so the result can reach 503.
  std::size_t cut = kLimit;
  // Back to the start of a character cut in two: continuation bytes are 10xxxxxx.
  while (cut > 0 && (static_cast<unsigned char>(body[cut]) & 0xC0) == 0x80) --cut;
  return std::string(body.substr(0, cut)) + "\u2026";
}

}  // namespace kestrune::commands::joplin
