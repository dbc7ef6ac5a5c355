#pragma once
// The records of an xAI Responses reply as the AI search tool reads it. Unknown members are
// ignored; a missing required member or one given twice makes the reply unreadable.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "records/records.h"

namespace tool_ai_search {

namespace records = kestrune::records;

// Runs of each kind of tool the provider ran on its own side; absent counts are 0, null is an
// error.
struct ServerSideToolUsage {
  std::uint32_t web_search = 0;
  std::uint32_t x_search = 0;
  std::uint32_t code_interpreter = 0;
  std::uint32_t file_search = 0;
  std::uint32_t attachment_search = 0;
  std::uint32_t mcp = 0;
  bool operator==(const ServerSideToolUsage&) const = default;
};
inline auto describe(records::For<ServerSideToolUsage> r) {
  return r.record("ServerSideToolUsage", r.defaulted("web_search", &ServerSideToolUsage::web_search),
                  r.defaulted("x_search", &ServerSideToolUsage::x_search),
                  r.defaulted("code_interpreter", &ServerSideToolUsage::code_interpreter),
                  r.defaulted("file_search", &ServerSideToolUsage::file_search),
                  r.defaulted("attachment_search", &ServerSideToolUsage::attachment_search),
                  r.defaulted("mcp", &ServerSideToolUsage::mcp));
}

struct Annotation {
  std::string type;
  std::optional<std::string> url;
};
inline auto describe(records::For<Annotation> r) {
  return r.record("Annotation", r.required("type", &Annotation::type), r.defaulted("url", &Annotation::url));
}

struct ResponseContent {
  std::string type;
  std::optional<std::string> text;
  std::vector<Annotation> annotations;
};
inline auto describe(records::For<ResponseContent> r) {
  return r.record("ResponseContent", r.required("type", &ResponseContent::type),
                  r.defaulted("text", &ResponseContent::text), r.defaulted("annotations", &ResponseContent::annotations));
}

struct ResponseOutput {
  std::string type;
  std::vector<ResponseContent> content;
};
inline auto describe(records::For<ResponseOutput> r) {
  return r.record("ResponseOutput", r.required("type", &ResponseOutput::type),
                  r.defaulted("content", &ResponseOutput::content));
}

struct ResponsesUsage {
  std::uint32_t input_tokens = 0;
  std::uint32_t output_tokens = 0;
  std::uint32_t reasoning_tokens = 0;
  std::uint32_t cache_read_input_tokens = 0;
  bool operator==(const ResponsesUsage&) const = default;
};
inline auto describe(records::For<ResponsesUsage> r) {
  return r.record("ResponsesUsage", r.required("input_tokens", &ResponsesUsage::input_tokens),
                  r.required("output_tokens", &ResponsesUsage::output_tokens),
                  r.defaulted("reasoning_tokens", &ResponsesUsage::reasoning_tokens),
                  r.defaulted("cache_read_input_tokens", &ResponsesUsage::cache_read_input_tokens));
}

struct ResponsesResponse {
  std::string model;
  std::string id;
  std::vector<ResponseOutput> output;
  ResponsesUsage usage;
  std::optional<ServerSideToolUsage> server_side_tool_usage;
};
inline auto describe(records::For<ResponsesResponse> r) {
  return r.record("ResponsesResponse", r.required("model", &ResponsesResponse::model),
                  r.required("id", &ResponsesResponse::id), r.defaulted("output", &ResponsesResponse::output),
                  r.required("usage", &ResponsesResponse::usage),
                  r.optional("server_side_tool_usage", &ResponsesResponse::server_side_tool_usage));
}

}  // namespace tool_ai_search
