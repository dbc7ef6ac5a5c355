#include "simdjson_reference.h"

#include <cstdint>
#include <stdexcept>

#include <simdjson.h>

namespace kestrune::records::bench {
namespace {

namespace od = simdjson::ondemand;

void fail(const char* message) { throw std::runtime_error(message); }

void read_string(od::value v, std::string& out) { out.assign(std::string_view(v.get_string())); }

std::uint32_t read_u32(od::value v) {
  std::uint64_t n = v.get_uint64();
  if (n > UINT32_MAX) fail("u32 out of range");
  return static_cast<std::uint32_t>(n);
}

void read_strings(od::value v, std::vector<std::string>& out) {
  out.clear();
  for (auto element : v.get_array()) read_string(element.value(), out.emplace_back());
}

void read_image(od::value v, ImageInput& out) {
  unsigned seen = 0;
  for (auto field : v.get_object()) {
    std::string_view key = field.unescaped_key();
    if (key == "mimeType") read_string(field.value(), out.mime_type), seen |= 1;
    else if (key == "data") read_string(field.value(), out.data), seen |= 2;
  }
  if (seen != 3) fail("missing field");
}

void read_message(od::value v, ChatMessage& out) {
  unsigned seen = 0;
  for (auto field : v.get_object()) {
    std::string_view key = field.unescaped_key();
    od::value value = field.value();
    if (key == "role") {
      read_string(value, out.role), seen |= 1;
    } else if (key == "content") {
      read_string(value, out.content), seen |= 2;
    } else if (key == "images") {
      if (value.is_null()) {
        out.images.reset();
      } else {
        auto& images = out.images.emplace();
        for (auto element : value.get_array()) read_image(element.value(), images.emplace_back());
      }
    } else if (key == "toolCallId") {
      if (value.is_null()) out.tool_call_id.reset();
      else read_string(value, out.tool_call_id.emplace());
    }
  }
  if (seen != 3) fail("missing field");
}

void read_request(od::object object, ChatRequest& out) {
  unsigned seen = 0;
  for (auto field : object) {
    std::string_view key = field.unescaped_key();
    od::value value = field.value();
    if (key == "prompt") {
      read_string(value, out.prompt), seen |= 1;
    } else if (key == "provider") {
      read_string(value, out.provider), seen |= 2;
    } else if (key == "model") {
      read_string(value, out.model), seen |= 4;
    } else if (key == "history") {
      for (auto element : value.get_array()) read_message(element.value(), out.history.emplace_back());
    } else if (key == "systemPrompt") {
      if (value.is_null()) out.system_prompt.reset();
      else read_string(value, out.system_prompt.emplace());
    } else if (key == "temperature") {
      if (value.is_null()) out.temperature.reset();
      else out.temperature = static_cast<float>(double(value.get_double()));
    } else if (key == "maxTokens") {
      if (value.is_null()) out.max_tokens.reset();
      else out.max_tokens = read_u32(value);
    } else if (key == "stream") {
      out.stream = value.get_bool();
    } else if (key == "linkedCollectionIds") {
      if (value.is_null()) out.linked_collection_ids.reset();
      else read_strings(value, out.linked_collection_ids.emplace());
    } else if (key == "headers") {
      if (value.is_null()) {
        out.headers.reset();
      } else {
        auto& headers = out.headers.emplace();
        for (auto entry : value.get_object()) {
          std::string name(std::string_view(entry.unescaped_key()));
          read_string(entry.value(), headers[std::move(name)]);
        }
      }
    } else if (key == "tools") {
      if (value.is_null()) out.tools.reset();
      else out.tools = nlohmann::json::parse(std::string_view(od::array(value.get_array()).raw_json()));  // an array here
    }
  }
  if (seen != 7) fail("missing field");
}

void read_item(od::value v, GalleryItem& out) {
  unsigned seen = 0;
  for (auto field : v.get_object()) {
    std::string_view key = field.unescaped_key();
    od::value value = field.value();
    if (key == "id") read_string(value, out.id), seen |= 1;
    else if (key == "path") read_string(value, out.path), seen |= 2;
    else if (key == "prompt") read_string(value, out.prompt), seen |= 4;
    else if (key == "model") read_string(value, out.model), seen |= 8;
    else if (key == "createdAt") out.created_at = value.get_uint64(), seen |= 16;
    else if (key == "sizeBytes") out.size_bytes = value.get_uint64(), seen |= 32;
    else if (key == "width") out.width = read_u32(value), seen |= 64;
    else if (key == "height") out.height = read_u32(value), seen |= 128;
    else if (key == "cost") out.cost = value.get_double(), seen |= 256;
    else if (key == "favorite") out.favorite = value.get_bool(), seen |= 512;
    else if (key == "tags") read_strings(value, out.tags), seen |= 1024;
    else if (key == "collection") {
      if (value.is_null()) out.collection.reset();
      else read_string(value, out.collection.emplace());
    }
  }
  if (seen != 2047) fail("missing field");
}

template <class Fill>
std::string guarded(Fill&& fill) {
  try {
    fill();
    return {};
  } catch (const std::exception& e) {
    return e.what();
  }
}

}  // namespace

struct SimdjsonReference::State {
  explicit State(std::string_view input) : text(input) {}
  simdjson::padded_string text;
  od::parser parser;
};

SimdjsonReference::SimdjsonReference(std::string_view text) : state_(std::make_unique<State>(text)) {}

SimdjsonReference::~SimdjsonReference() = default;

std::string SimdjsonReference::decode(ChatRequest& out) {
  return guarded([&] {
    od::document doc = state_->parser.iterate(state_->text);
    read_request(doc.get_object(), out);
  });
}

std::string SimdjsonReference::decode(std::vector<GalleryItem>& out) {
  return guarded([&] {
    od::document doc = state_->parser.iterate(state_->text);
    for (auto element : doc.get_array()) read_item(element.value(), out.emplace_back());
  });
}

}  // namespace kestrune::records::bench
