#include "bench_records.h"

namespace kestrune::records::bench {
namespace {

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

}  // namespace

const ChatRequest& chat_request() {
  static const ChatRequest value = make_chat_request();
  return value;
}
const std::vector<GalleryItem>& list_answer() {
  static const std::vector<GalleryItem> value = make_list_answer();
  return value;
}

}  // namespace kestrune::records::bench
