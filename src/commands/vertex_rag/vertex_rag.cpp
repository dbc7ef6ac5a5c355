/*
 * Talks to the corpus service over HTTP and turns its JSON into records or error text. An
 * operation builds its request with the key and origin it is given, then sends it through one of
 * two senders: one for answers whose JSON matters, one for deletes, where a success status is
 * enough. The list and retrieve operations pass the answer to lenient readers that fill gaps
 * rather than fail. The service origin is the one piece of shared state; it sits behind a mutex,
 * and the operations take it as an argument instead of reading it themselves.
 */
#include "commands/vertex_rag/vertex_rag.h"

#include <cmath>
#include <mutex>

#include "base/http_reason.h"
#include "net/error_message.h"
#include "net/http_client.h"
#include "net/http_reason.h"
#include "trellion/sdk/request.h"

namespace kestrune::commands::vertex_rag {
namespace {

using nlohmann::json;
using ::trellion::sdk::encode_path_segment;

// The mutex guards `value`. Code outside the accessors below gets a copy, not a reference, so no
// one reads the string while it is being replaced.
struct OriginSlot {
  std::mutex mutex;
  std::string value = "https://api.trellion.ai";
};
// A local static is built on first use, and the language makes that safe between threads, so the
// slot is ready even for a call made during start-up.
OriginSlot& origin_slot() {
  static OriginSlot held;
  return held;
}

// A client per call, as the service expects no connection to outlive its request.
std::expected<net::HttpClient, std::string> http_client_120s() {
  // An exception while the client is being made becomes an error value, so callers have one way of
  // handling failure.
  try {
    return net::HttpClient(net::ClientOptions{.timeout = std::chrono::seconds(120)});
  } catch (const std::exception& e) {
    return std::unexpected(std::string("HTTP client error: ") + e.what());
  }
}

// Gives "404 Not Found"; a code without a known phrase keeps its number, followed by "<unknown
// status code>".
std::string status_text(int status) {
  return std::to_string(status) + " " + std::string(net::reason_phrase(status).value_or("<unknown status code>"));
}

// `path` is joined on as it stands, so ids in it must already be encoded. The ordered JSON type
// keeps the body's fields in the order they were written.
net::Request rag_request(const std::string& key, const std::string& origin, std::string method,
                         const std::string& path, std::optional<nlohmann::ordered_json> body = std::nullopt) {
  net::Request request;
  request.method = std::move(method);
  request.url = origin + "/vertex/rag/" + path;
  request.headers.push_back({"Authorization", "Bearer " + key});
  if (body) {
    request.headers.push_back({"Content-Type", "application/json"});
    // dump() throws on a string that is not valid UTF-8, so text must be checked before it gets
    // here, as the upload tool does with file content.
    request.body = body->dump();
  }
  return request;
}

// The service's own refusal, {"detail": text} or {"detail": [{"msg": …}, …]} standing alone, and
// what it says; nothing for an answer.
std::optional<std::string> detail_said(const json& body) {
  // "detail" must be the sole field. An object that has other fields beside it is treated as an
  // ordinary answer.
  if (!body.is_object() || body.size() != 1 || !body.contains("detail")) return std::nullopt;
  const json& detail = body["detail"];
  if (detail.is_string()) return detail.get<std::string>();
  if (!detail.is_array()) return detail.dump();
  std::string said;
  // Two items with the messages "too long" and "bad id" give "too long; bad id". An item without a
  // text "msg" is shown as raw JSON. An empty list gives an empty text, which still counts as a
  // refusal.
  for (const auto& item : detail) {
    if (!said.empty()) said += "; ";
    said += item.is_object() && item.contains("msg") && item["msg"].is_string() ? item["msg"].get<std::string>()
                                                                               : item.dump();
  }
  return said;
}

// The answer as JSON whatever its status, then the status: "{lead} failed ({status}): {answer}";
// a 2xx error object gives "{lead} failed ({status}): {what it says}".
std::expected<json, std::string> send_json(net::Request request, std::string_view error_lead,
                                           std::string_view failed_lead) {
  // Copied before the request is moved away below; afterwards the headers could no longer be read
  // from it.
  const net::Headers sent = request.headers;  // a refusal may echo the key they carry
  auto http = http_client_120s();
  if (!http) return std::unexpected(http.error());
  auto opened = http->open(std::move(request));
  // No answer arrived, so there is no status to show. `error_lead` brings its own ": ", while
  // `failed_lead` has none because the status is put in after it.
  if (!opened) return std::unexpected(std::string(error_lead) + opened.error().message);
  const int status = opened->status();
  // Reading the body is the parse step: one cut short is as unreadable as one that is not JSON.
  auto text = opened->read_all();
  if (!text) return std::unexpected("Parse error: " + text.error().message);
  // With exceptions turned off, bad JSON gives a discarded value, and an empty body does too.
  json body = json::parse(*text, nullptr, false);
  if (body.is_discarded()) return std::unexpected("Parse error: " + base::not_understood_text(status, *text));
  // This comes after the parse, so a 502 with an HTML page is reported as a parse error, while a
  // 404 with a JSON body gives "List files failed (404 Not Found): " and that body.
  if (status < 200 || status > 299) {
    return std::unexpected(std::string(failed_lead) + " (" + status_text(status) +
                           "): " + net::hide_credentials(body.dump(), sent));
  }
  // An error object under a 2xx is that failure, not an empty answer; the key is hidden before
  // what it says is cut.
  if (auto said = net::error_in_answer(net::hide_credentials(*text, sent), {})) {
    return std::unexpected(std::string(failed_lead) + " (" + status_text(status) + "): " + *said);
  }
  if (auto said = detail_said(body)) {
    return std::unexpected(std::string(failed_lead) + " (" + status_text(status) +
                           "): " + net::hide_credentials(std::move(*said), sent));
  }
  // JSON that is no object ("[]", "null") holds no answer: it is no empty list or record.
  if (!body.is_object()) return std::unexpected("Parse error: " + base::not_understood_text(status, *text));
  return body;
}

// A delete answers with its confirmation without reading the body; a refusal shows at most 300
// bytes of it, never cut inside a character.
std::expected<std::string, std::string> send_delete(net::Request request, std::string_view error_lead,
                                                    std::string_view failed_lead, std::string confirmation) {
  // The copy has to be made before the request is moved into open().
  const net::Headers sent = request.headers;  // a refusal may echo the key they carry
  auto http = http_client_120s();
  if (!http) return std::unexpected(http.error());
  auto opened = http->open(std::move(request));
  if (!opened) return std::unexpected(std::string(error_lead) + opened.error().message);
  const int status = opened->status();
  if (status >= 200 && status <= 299) return confirmation;
  // An unreadable refusal counts as an empty one.
  auto body = opened->read_all();
  // The key is hidden before the text is shortened. A cut through the middle of an echoed key
  // would leave a piece that no longer matches it.
  std::string text = net::hide_credentials(body ? std::move(*body) : std::string(), sent);
  if (text.size() > 300) {
    // text[cut] is the first byte to be dropped. While it is a UTF-8 continuation byte, the cut
    // moves back to the start of that character. If a three-byte character fills bytes 299 to 301,
    // the cut goes from 300 to 299 and the whole character is dropped.
    std::size_t cut = 300;
    while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) --cut;
    text.resize(cut);
  }
  return std::unexpected(std::string(failed_lead) + " (" + status_text(status) + "): " + text);
}

// For fields a record must have: a missing or wrongly typed one becomes an empty string, so one
// odd element does not spoil the whole list.
std::string text_of(const json& object, std::string_view key) {
  if (!object.is_object()) return {};
  const auto found = object.find(key);
  return found != object.end() && found->is_string() ? found->get<std::string>() : std::string();
}
std::optional<std::string> optional_text_of(const json& object, std::string_view key) {
  if (!object.is_object()) return std::nullopt;
  const auto found = object.find(key);
  if (found == object.end() || !found->is_string()) return std::nullopt;
  return found->get<std::string>();
}
// Negative numbers and fractions count as absent: 12 is taken, while -1 and 12.0 are not.
std::optional<std::uint64_t> count_of(const json& object, std::string_view key) {
  if (!object.is_object()) return std::nullopt;
  const auto found = object.find(key);
  if (found == object.end() || !found->is_number_integer()) return std::nullopt;
  if (!found->is_number_unsigned() && found->get<std::int64_t>() < 0) return std::nullopt;
  return found->get<std::uint64_t>();
}
std::optional<double> number_of(const json& object, std::string_view key) {
  if (!object.is_object()) return std::nullopt;
  const auto found = object.find(key);
  if (found == object.end() || !found->is_number()) return std::nullopt;
  return found->get<double>();
}
// Returns a reference into `body`, or to a shared empty array, so `body` must outlive its use. The
// callers pass a named answer and read the array in the same statement.
const json& array_of(const json& body, std::string_view key) {
  static const json empty = json::array();
  if (!body.is_object()) return empty;
  const auto found = body.find(key);
  return found != body.end() && found->is_array() ? *found : empty;
}

// The id is encoded because it stands as one segment of the URL, with "/files" or a query
// sometimes added behind it.
std::string corpus_path(const std::string& corpus_id) { return "corpora/" + encode_path_segment(corpus_id); }

}  // namespace

// The string is copied while the lock is held, so a later change of origin does not touch the
// caller's copy.
std::string service_origin() {
  std::lock_guard lock(origin_slot().mutex);
  return origin_slot().value;
}

// rag_request adds "/vertex/rag/" itself, so a slash left here would be doubled. Trimming needs no
// lock, since `origin` is still this call's own.
void set_service_origin(std::string origin) {
  while (!origin.empty() && origin.back() == '/') origin.pop_back();
  std::lock_guard lock(origin_slot().mutex);
  origin_slot().value = std::move(origin);
}

// Used by service_key and by the agent tools, so both word a missing key alike.
std::string key_required_text() {
  return "Trellion AI key (" + std::string(kMakerKeyPrefix) + ") required for Vertex AI RAG";
}

// The key slot in `state` must exist, as it is used without a check. The origin is copied at the
// same time, so the pair stays as it was even if the setting changes later.
std::expected<ServiceKey, std::string> service_key(const state::AppState& state) {
  auto key = state.tai_api_key->get();
  if (!key) return std::unexpected(key_required_text());
  return ServiceKey{std::move(*key), service_origin()};
}

// Anything but an array gives an empty list. An element that is not an object is kept as a record
// with empty fields, so the list is as long as the array.
std::vector<RagCorpus> rag_corpora_from_json(const json& elements) {
  std::vector<RagCorpus> corpora;
  if (!elements.is_array()) return corpora;
  for (const auto& item : elements) {
    // The values are matched to fields by position, so their order must follow the order of
    // declaration in RagCorpus. Swapping two strings would still compile.
    corpora.push_back({text_of(item, "id"), text_of(item, "name"), text_of(item, "display_name"),
                       optional_text_of(item, "description"), count_of(item, "rag_files_count"),
                       optional_text_of(item, "create_time")});
  }
  return corpora;
}

// Unlike a corpus, a file may lack a display name. It stays absent here, so that the caller can
// choose what to show instead.
std::vector<RagFile> rag_files_from_json(const json& elements) {
  std::vector<RagFile> files;
  if (!elements.is_array()) return files;
  for (const auto& item : elements) {
    files.push_back({text_of(item, "id"), text_of(item, "name"), optional_text_of(item, "display_name"),
                     optional_text_of(item, "description"), count_of(item, "size_bytes"),
                     optional_text_of(item, "create_time")});
  }
  return files;
}

// A context without text is kept with an empty one, and a score that is not a number is left
// absent rather than read as 0.
std::vector<RagContext> rag_contexts_from_json(const json& elements) {
  std::vector<RagContext> contexts;
  if (!elements.is_array()) return contexts;
  for (const auto& item : elements) {
    contexts.push_back({text_of(item, "text"), number_of(item, "score"), optional_text_of(item, "source_uri"),
                        optional_text_of(item, "source_name")});
  }
  return contexts;
}

std::expected<std::vector<RagCorpus>, std::string> list_corpora(const std::string& key, const std::string& origin) {
  auto answer = send_json(rag_request(key, origin, "GET", "corpora"), "List corpora error: ", "List corpora failed");
  if (!answer) return std::unexpected(answer.error());
  // An object without a "corpora" array counts as an empty list, not as an error.
  return rag_corpora_from_json(array_of(*answer, "corpora"));
}

// Hands back the answer as it came instead of a RagCorpus, because the corpus may not be ready
// yet. The agent tool picks the resource name out of it.
std::expected<json, std::string> create_corpus(const std::string& key, const std::string& origin,
                                               const std::string& display_name, const std::string& description) {
  return send_json(
      rag_request(key, origin, "POST", "corpora",
                  nlohmann::ordered_json{{"display_name", display_name}, {"description", description}}),
      "Create corpus error: ", "Create corpus failed");
}

std::expected<std::string, std::string> delete_corpus(const std::string& key, const std::string& origin,
                                                      const std::string& corpus_id, bool force) {
  // The query is added after the id has been encoded, so its "?" keeps its meaning. The
  // confirmation shows the id as the caller gave it.
  return send_delete(rag_request(key, origin, "DELETE", corpus_path(corpus_id) + (force ? "?force=true" : "")),
                     "Delete corpus error: ", "Delete corpus failed", "Corpus " + corpus_id + " deleted successfully.");
}

std::expected<std::vector<RagFile>, std::string> list_files(const std::string& key, const std::string& origin,
                                                            const std::string& corpus_id) {
  auto answer = send_json(rag_request(key, origin, "GET", corpus_path(corpus_id) + "/files"), "List files error: ",
                          "List files failed");
  if (!answer) return std::unexpected(answer.error());
  return rag_files_from_json(array_of(*answer, "files"));
}

std::expected<RagFile, std::string> upload_file(const std::string& key, const std::string& origin,
                                                const std::string& corpus_id, const std::string& file_name,
                                                const std::string& content, std::optional<std::uint32_t> chunk_size,
                                                std::optional<std::uint32_t> chunk_overlap) {
  // Each inner pair starts with a string, so the JSON library builds an object and not an array of
  // arrays. Without the caller's values, chunks are 512 with an overlap of 100.
  const nlohmann::ordered_json body{{"filename", file_name},
                  {"content", content},
                  {"chunk_size", chunk_size.value_or(512)},
                  {"chunk_overlap", chunk_overlap.value_or(100)}};
  auto answer = send_json(rag_request(key, origin, "POST", corpus_path(corpus_id) + "/files", body),
                          "Upload file error: ", "Upload failed");
  if (!answer) return std::unexpected(answer.error());
  // Filled by hand because this answer names the id "file_id", where list elements use "id". The
  // description and creation time stay absent.
  RagFile file;
  file.id = text_of(*answer, "file_id");
  file.name = text_of(*answer, "name");
  file.display_name = file_name;
  file.size_bytes = count_of(*answer, "size_bytes");
  return file;
}

std::expected<std::string, std::string> delete_file(const std::string& key, const std::string& origin,
                                                    const std::string& corpus_id, const std::string& file_id) {
  // Both ids are encoded separately, so the "/files/" between them stays a real part of the path.
  return send_delete(rag_request(key, origin, "DELETE", corpus_path(corpus_id) + "/files/" + encode_path_segment(file_id)),
                     "Delete file error: ", "Delete file failed",
                     "File " + file_id + " deleted from corpus " + corpus_id + ".");
}

std::expected<std::vector<RagContext>, std::string> retrieve(const std::string& key, const std::string& origin,
                                                             const std::string& corpus_id, const std::string& query,
                                                             std::optional<std::uint32_t> top_k,
                                                             std::optional<double> similarity_threshold) {
  nlohmann::ordered_json body{{"corpus_id", corpus_id}, {"query", query}, {"top_k", top_k.value_or(10)}};
  // Without a threshold the field is left out altogether. JSON has no way to write NaN or
  // infinity, so such a value is sent as null.
  if (similarity_threshold) {
    body["similarity_threshold"] = std::isfinite(*similarity_threshold) ? nlohmann::ordered_json(*similarity_threshold)
                                                                        : nlohmann::ordered_json(nullptr);
  }
  auto answer = send_json(rag_request(key, origin, "POST", "retrieve", body), "Retrieve error: ", "Retrieve failed");
  if (!answer) return std::unexpected(answer.error());
  // No matches and a missing "contexts" field both give an empty list, which the agent tool
  // reports as nothing found.
  return rag_contexts_from_json(array_of(*answer, "contexts"));
}

}  // namespace kestrune::commands::vertex_rag
