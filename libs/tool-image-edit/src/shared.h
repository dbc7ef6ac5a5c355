#pragma once
// The steps every edit provider shares: timing and id, the one POST, body reading, the status
// check with its excerpt, and JSON parsing.

#include <chrono>
#include <nlohmann/json.hpp>
#include <string>

#include "net/http_types.h"
#include "tool_image_edit/image_edit.h"

namespace image_edit::detail {

struct CallStamp {
  std::chrono::steady_clock::time_point start = std::chrono::steady_clock::now();
  std::string id;  // random version-4 UUID
  CallStamp();
  std::uint64_t elapsed_ms() const;
};

struct StepTexts {
  std::string send_failed;
  std::string read_failed;
  std::string refused;  // "Gemini API returned HTTP "
  std::string parse_failed;
};

// `api_key` unless absent or empty, else the first variable that is set and valid UTF-8.
std::optional<std::string> resolve_key(const ImageEditInput& input, std::initializer_list<const char*> variables);

// Sends `request` (headers and body filled by the caller) and returns the parsed 2xx answer.
EditResult<nlohmann::json> exchange(kestrune::net::Request request, const StepTexts& texts);

// The "data" array of an edits answer (OpenAI and xAI); `revised` collects the first text
// "revised_prompt" when given.
EditResult<std::vector<ImageEditImage>> images_from_data(const nlohmann::json& answer, const std::string& missing,
                                                         std::optional<std::string>* revised);

ImageEditOutput output(const CallStamp& stamp, const ImageEditInput& input, std::vector<ImageEditImage> images,
                       std::optional<std::string> revised_prompt);

}  // namespace image_edit::detail
