#pragma once
// The records the decoding benchmarks read and write: a large chat request (string-heavy) and a
// large gallery list (number-heavy), declared as the app declares its records.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "records/records.h"

namespace kestrune::records::bench {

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

// Built once per process.
const ChatRequest& chat_request();
const std::vector<GalleryItem>& list_answer();

}  // namespace kestrune::records::bench
