#include "common.h"

#include <array>
#include <cstdio>
#include <random>

#include "base/uuid.h"
#include "base/base64.h"
#include "base/utf8.h"
#include "tool_image_gen/image_gen.h"
#include "trellion/sdk/error.h"

namespace image_gen::detail {
namespace {

// An optional text member: missing and null are absent; any other kind does not decode.
bool optional_text(const nlohmann::json& object, const char* key, std::optional<std::string>& out) {
  const auto it = object.find(key);
  if (it == object.end() || it->is_null()) return true;
  if (!it->is_string()) return false;
  out = it->get<std::string>();
  return true;
}

}  // namespace

std::uint64_t Stopwatch::elapsed_ms() const {
  return static_cast<std::uint64_t>(
      std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start_).count());
}

BranchResult<std::string> resolve_key(const std::optional<std::string>& api_key, const char* variable) {
  if (api_key) return *api_key;
  if (auto value = kestrune::base::utf8_env(variable)) return *value;
  const std::string name(variable);
  return std::unexpected(
      BranchFailure{name + " not set. Provide api_key in input or set " + name + " env var.", std::nullopt});
}

std::string status_text(int status) {
  const auto phrase = trellion::sdk::reason_phrase(static_cast<std::uint16_t>(status));
  return std::to_string(status) + " " + std::string(phrase.value_or("<unknown status code>"));
}

kestrune::net::HttpClient make_client() {
  const Endpoints settings = endpoints();
  kestrune::net::ClientOptions options;
  options.timeout = settings.total_timeout;
  options.idle_timeout = settings.idle_timeout;
  return kestrune::net::HttpClient(options);
}

BranchResult<kestrune::net::ResponseStream> post_open(const std::string& url,
                                                      std::vector<std::pair<std::string, std::string>> headers,
                                                      std::string body, const PostTexts& texts) {
  kestrune::net::Request request;
  request.method = "POST";
  request.url = url;
  for (auto& [name, value] : headers) request.headers.push_back({std::move(name), std::move(value)});
  request.headers.push_back({"Content-Type", "application/json"});
  request.body = std::move(body);
  auto opened = make_client().open(std::move(request));
  if (!opened) return std::unexpected(BranchFailure{texts.send_failed, opened.error().message});
  const int status = opened->status();
  if (status < 200 || status > 299) {
    auto text = opened->read_all();
    return std::unexpected(BranchFailure{
        texts.refused + " (" + status_text(status) + "): " + (text ? *text : std::string("Unknown error")),
        std::nullopt});
  }
  return std::move(*opened);
}

BranchResult<std::string> post_json(const std::string& url, std::vector<std::pair<std::string, std::string>> headers,
                                    std::string body, const PostTexts& texts, const std::string& read_failed) {
  auto opened = post_open(url, std::move(headers), std::move(body), texts);
  if (!opened) return std::unexpected(opened.error());
  auto text = opened->read_all();
  if (!text) return std::unexpected(BranchFailure{read_failed.empty() ? text.error().message : read_failed,
                                                  text.error().message});
  return std::move(*text);
}

std::optional<std::string> base64_fault(const std::string& text) {
  auto decoded = kestrune::base::base64_decode(text);
  if (decoded) return std::nullopt;
  return decoded.error();
}

BranchResult<std::vector<ImageGenImage>> images_from_predictions(const nlohmann::json& answer,
                                                                 const std::string& parse_failed,
                                                                 const PredictionTexts& texts) {
  if (!answer.is_object() || !answer.contains("predictions") || !answer["predictions"].is_array())
    return std::unexpected(BranchFailure{parse_failed, "no \"predictions\" array"});
  struct Prediction {
    std::optional<std::string> data, mime;
  };
  std::vector<Prediction> predictions;
  for (const auto& element : answer["predictions"]) {
    Prediction prediction;
    if (!element.is_object() || !optional_text(element, "bytesBase64Encoded", prediction.data) ||
        !optional_text(element, "mimeType", prediction.mime))
      return std::unexpected(BranchFailure{parse_failed, "a prediction does not decode"});
    predictions.push_back(std::move(prediction));
  }
  std::vector<ImageGenImage> images;
  for (std::uint32_t position = 0; position < predictions.size(); ++position) {
    auto& prediction = predictions[position];
    if (!prediction.data) continue;
    if (auto fault = base64_fault(*prediction.data)) return std::unexpected(BranchFailure{texts.invalid_data, fault});
    std::string format = "png";
    if (prediction.mime && prediction.mime->starts_with("image/")) format = prediction.mime->substr(6);
    images.push_back({std::move(*prediction.data), std::move(format), position});
  }
  if (images.empty()) return std::unexpected(BranchFailure{texts.no_images, std::nullopt});
  return images;
}

BranchResult<DataImages> images_from_data(const std::string& body, const std::string& format, const DataTexts& texts) {
  const auto answer = nlohmann::json::parse(body, nullptr, false);
  if (answer.is_discarded() || !answer.is_object() || !answer.contains("data") || !answer["data"].is_array())
    return std::unexpected(BranchFailure{texts.parse_failed, "no \"data\" array"});
  struct Item {
    std::optional<std::string> url, b64, revised;
  };
  std::vector<Item> items;
  for (const auto& element : answer["data"]) {
    Item item;
    if (!element.is_object() || !optional_text(element, "url", item.url) ||
        !optional_text(element, "b64_json", item.b64) || !optional_text(element, "revised_prompt", item.revised))
      return std::unexpected(BranchFailure{texts.parse_failed, "a \"data\" element does not decode"});
    items.push_back(std::move(item));
  }
  DataImages result;
  for (std::uint32_t position = 0; position < items.size(); ++position) {
    auto& item = items[position];
    if (!item.b64) continue;
    if (auto fault = base64_fault(*item.b64)) return std::unexpected(BranchFailure{texts.invalid_data, fault});
    result.images.push_back({std::move(*item.b64), format, position});
  }
  if (result.images.empty()) return std::unexpected(BranchFailure{texts.no_images, std::nullopt});
  result.revised_prompt = items.front().revised;
  return result;
}

ImageGenOutput output(const Stopwatch& clock, std::string provider, std::string model, const ImageGenInput& input,
                      std::vector<ImageGenImage> images, std::optional<std::string> revised_prompt) {
  ImageGenOutput result;
  result.generation_time_ms = clock.elapsed_ms();
  result.id = kestrune::base::uuid_v4_text();
  result.provider = std::move(provider);
  result.model = std::move(model);
  result.prompt = input.prompt;
  result.images = std::move(images);
  result.revised_prompt = std::move(revised_prompt);
  return result;
}

}  // namespace image_gen::detail
