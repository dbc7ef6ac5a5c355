// Decode and encode throughput of the records layer on a large chat request and a large list
// answer, beside nlohmann-json's own parse and dump of the same text.

#include <benchmark/benchmark.h>

#include <optional>
#include <string>
#include <vector>

#include "records/records.h"

namespace kestrune::records::bench {
namespace {

struct ImageInput {
  std::string mime_type;
  std::string data;
};
inline auto describe(For<ImageInput> r) {
  return r.record("ChatImageInput", r.required("mimeType", &ImageInput::mime_type),
                  r.required("data", &ImageInput::data));
}

struct ChatMessage {
  std::string role;
  std::string content;
  std::optional<std::vector<ImageInput>> images;
  std::optional<std::string> tool_call_id;
};
inline auto describe(For<ChatMessage> r) {
  return r.record("ChatMessageJs", r.required("role", &ChatMessage::role),
                  r.required("content", &ChatMessage::content), r.optional("images", &ChatMessage::images),
                  r.optional("toolCallId", &ChatMessage::tool_call_id));
}

struct ChatRequest {
  std::string prompt;
  std::string provider;
  std::string model;
  std::vector<ChatMessage> history;
  std::optional<std::string> system_prompt;
  std::optional<float> temperature;
  std::optional<std::uint32_t> max_tokens;
  bool stream = false;
  std::optional<std::vector<std::string>> linked_collection_ids;
  std::optional<std::map<std::string, std::string>> headers;
  std::optional<nlohmann::json> tools;
};
inline auto describe(For<ChatRequest> r) {
  return r.record("ChatRequest", r.required("prompt", &ChatRequest::prompt),
                  r.required("provider", &ChatRequest::provider), r.required("model", &ChatRequest::model),
                  r.defaulted("history", &ChatRequest::history),
                  r.optional("systemPrompt", &ChatRequest::system_prompt),
                  r.optional("temperature", &ChatRequest::temperature),
                  r.optional("maxTokens", &ChatRequest::max_tokens), r.defaulted("stream", &ChatRequest::stream),
                  r.optional("linkedCollectionIds", &ChatRequest::linked_collection_ids),
                  r.optional("headers", &ChatRequest::headers), r.omitted("tools", &ChatRequest::tools));
}

struct GalleryItem {
  std::string id;
  std::string path;
  std::string prompt;
  std::string model;
  std::uint64_t created_at = 0;
  std::uint64_t size_bytes = 0;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  double cost = 0;
  bool favorite = false;
  std::vector<std::string> tags;
  std::optional<std::string> collection;
};
inline auto describe(For<GalleryItem> r) {
  return r.record("GalleryItem", r.required("id", &GalleryItem::id), r.required("path", &GalleryItem::path),
                  r.required("prompt", &GalleryItem::prompt), r.required("model", &GalleryItem::model),
                  r.required("createdAt", &GalleryItem::created_at), r.required("sizeBytes", &GalleryItem::size_bytes),
                  r.required("width", &GalleryItem::width), r.required("height", &GalleryItem::height),
                  r.required("cost", &GalleryItem::cost), r.required("favorite", &GalleryItem::favorite),
                  r.required("tags", &GalleryItem::tags), r.optional("collection", &GalleryItem::collection));
}

// About 1 MB: a long conversation with code, quotes, non-ASCII text and one inline image.
ChatRequest make_chat_request() {
  ChatRequest request;
  request.prompt = "Summarise the discussion above and list the open questions.";
  request.provider = "anthropic";
  request.model = "claude-sonnet";
  request.system_prompt = "You are a careful assistant. Answer in \"plain\" prose.\nNo lists.";
  request.temperature = 0.7f;
  request.max_tokens = 4096;
  request.stream = true;
  request.linked_collection_ids = std::vector<std::string>{"col-1", "col-2"};
  request.headers = std::map<std::string, std::string>{{"x-trace", "abc"}};
  request.tools = nlohmann::json::parse(
      R"([{"name":"search","description":"Search the web","parameters":{"type":"object","properties":{"q":{"type":"string"}},"required":["q"]}}])");
  const std::string code = "fn main() {\n    println!(\"hello, {}\", name);\n\tlet x = a\\b;\n}\n";
  for (int i = 0; i < 400; ++i) {
    ChatMessage m;
    m.role = i % 2 ? "assistant" : "user";
    m.content = "Message " + std::to_string(i) + ": Grüße, this is a fairly long line of ordinary prose that "
                "goes on for a while so that strings dominate the text, as they do in real chats. " + code +
                "Ünïcödé — “quotes” and 😀 emoji. " + std::string(1200, 'x');
    if (i == 10) m.images = std::vector<ImageInput>{{"image/png", std::string(400000, 'A')}};
    if (i % 7 == 3) m.tool_call_id = "call_" + std::to_string(i);
    request.history.push_back(std::move(m));
  }
  return request;
}

// About 1.5 MB: 5,000 gallery rows, number-heavy.
std::vector<GalleryItem> make_list_answer() {
  std::vector<GalleryItem> items;
  for (int i = 0; i < 5000; ++i) {
    GalleryItem item;
    item.id = "img_" + std::to_string(1000000 + i);
    item.path = "/home/user/.kestrune/gallery/2024/05/" + item.id + ".png";
    item.prompt = "A watercolour of a lighthouse at dusk, variation " + std::to_string(i);
    item.model = i % 3 ? "imagen-3" : "gpt-image-1";
    item.created_at = 1715000000000ull + static_cast<std::uint64_t>(i) * 997;
    item.size_bytes = 1048576 + static_cast<std::uint64_t>(i) * 31;
    item.width = 1024;
    item.height = 768 + static_cast<std::uint32_t>(i % 5) * 128;
    item.cost = 0.04 + i * 0.0001;
    item.favorite = i % 11 == 0;
    item.tags = {"sea", "dusk", "tag" + std::to_string(i % 17)};
    if (i % 4 == 0) item.collection = "coll-" + std::to_string(i % 9);
    items.push_back(std::move(item));
  }
  return items;
}

const ChatRequest& chat_request() {
  static const ChatRequest value = make_chat_request();
  return value;
}
const std::vector<GalleryItem>& list_answer() {
  static const std::vector<GalleryItem> value = make_list_answer();
  return value;
}

template <class T>
void decode(benchmark::State& state, const T& value) {
  const std::string text = to_text(value);
  for (auto _ : state) {
    auto decoded = from_text<T>(text);
    if (!decoded) state.SkipWithError(decoded.error().c_str());
    benchmark::DoNotOptimize(decoded);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}

template <class T>
void encode(benchmark::State& state, const T& value) {
  std::size_t size = 0;
  for (auto _ : state) {
    std::string text = to_text(value);
    size = text.size();
    benchmark::DoNotOptimize(text);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * size));
}

// The parsed-value path alone, as command arguments arrive (already parsed); bytes are those of
// the same value as text.
template <class T>
void decode_parsed(benchmark::State& state, const T& value) {
  const std::string text = to_text(value);
  const nlohmann::json parsed = nlohmann::json::parse(text);
  for (auto _ : state) {
    auto decoded = from_json<T>(parsed);
    benchmark::DoNotOptimize(decoded);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}

template <class T>
void nlohmann_parse(benchmark::State& state, const T& value) {
  const std::string text = to_text(value);
  for (auto _ : state) {
    auto parsed = nlohmann::json::parse(text);
    benchmark::DoNotOptimize(parsed);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}

template <class T>
void nlohmann_dump(benchmark::State& state, const T& value) {
  const nlohmann::json parsed = nlohmann::json::parse(to_text(value));
  std::size_t size = 0;
  for (auto _ : state) {
    std::string text = parsed.dump();
    size = text.size();
    benchmark::DoNotOptimize(text);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * size));
}

// Our decode + encode against nlohmann's parse + dump of the same text.
template <class T>
void records_round(benchmark::State& state, const T& value) {
  const std::string text = to_text(value);
  for (auto _ : state) {
    auto decoded = from_text<T>(text);
    std::string again = to_text(*decoded);
    benchmark::DoNotOptimize(again);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}

template <class T>
void nlohmann_round(benchmark::State& state, const T& value) {
  const std::string text = to_text(value);
  for (auto _ : state) {
    std::string again = nlohmann::json::parse(text).dump();
    benchmark::DoNotOptimize(again);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}

void chat_decode(benchmark::State& s) { decode(s, chat_request()); }
void chat_encode(benchmark::State& s) { encode(s, chat_request()); }
void chat_decode_parsed(benchmark::State& s) { decode_parsed(s, chat_request()); }
void chat_nlohmann_parse(benchmark::State& s) { nlohmann_parse(s, chat_request()); }
void chat_nlohmann_dump(benchmark::State& s) { nlohmann_dump(s, chat_request()); }
void chat_records_decode_encode(benchmark::State& s) { records_round(s, chat_request()); }
void chat_nlohmann_parse_dump(benchmark::State& s) { nlohmann_round(s, chat_request()); }
void list_decode(benchmark::State& s) { decode(s, list_answer()); }
void list_encode(benchmark::State& s) { encode(s, list_answer()); }
void list_decode_parsed(benchmark::State& s) { decode_parsed(s, list_answer()); }
void list_nlohmann_parse(benchmark::State& s) { nlohmann_parse(s, list_answer()); }
void list_nlohmann_dump(benchmark::State& s) { nlohmann_dump(s, list_answer()); }
void list_records_decode_encode(benchmark::State& s) { records_round(s, list_answer()); }
void list_nlohmann_parse_dump(benchmark::State& s) { nlohmann_round(s, list_answer()); }

BENCHMARK(chat_decode)->Unit(benchmark::kMillisecond);
BENCHMARK(chat_encode)->Unit(benchmark::kMillisecond);
BENCHMARK(chat_decode_parsed)->Unit(benchmark::kMillisecond);
BENCHMARK(chat_nlohmann_parse)->Unit(benchmark::kMillisecond);
BENCHMARK(chat_nlohmann_dump)->Unit(benchmark::kMillisecond);
BENCHMARK(chat_records_decode_encode)->Unit(benchmark::kMillisecond);
BENCHMARK(chat_nlohmann_parse_dump)->Unit(benchmark::kMillisecond);
BENCHMARK(list_decode)->Unit(benchmark::kMillisecond);
BENCHMARK(list_encode)->Unit(benchmark::kMillisecond);
BENCHMARK(list_decode_parsed)->Unit(benchmark::kMillisecond);
BENCHMARK(list_nlohmann_parse)->Unit(benchmark::kMillisecond);
BENCHMARK(list_nlohmann_dump)->Unit(benchmark::kMillisecond);
BENCHMARK(list_records_decode_encode)->Unit(benchmark::kMillisecond);
BENCHMARK(list_nlohmann_parse_dump)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace kestrune::records::bench

BENCHMARK_MAIN();
