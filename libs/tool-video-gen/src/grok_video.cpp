// xAI video jobs: submit, poll the request id, download the reported address.
#include <algorithm>

#include "base/utf8.h"
#include "common.h"

namespace video_gen::grok_video {
namespace {

using detail::ok;

std::optional<std::string> text_member(const nlohmann::json& object, const char* key, bool& bad) {
  const auto it = object.find(key);
  if (it == object.end() || it->is_null()) return std::nullopt;
  if (!it->is_string()) {
    bad = true;
    return std::nullopt;
  }
  return it->get<std::string>();
}

// The download address the status answer names, or nothing while the job runs.
struct StatusOutcome {
  std::optional<std::string> url;
};

VideoResult<std::optional<StatusOutcome>> read_status(const std::string& text) {
  const auto value = nlohmann::json::parse(text, nullptr, false);
  const VideoFailure unparsable{"Failed to parse Grok video status response", "status answer does not decode"};
  if (value.is_discarded() || !value.is_object()) return std::unexpected(unparsable);
  bool bad = false;
  const auto status = text_member(value, "status", bad);
  const auto video_url = text_member(value, "video_url", bad);
  const auto error = text_member(value, "error", bad);
  if (auto progress = value.find("progress"); progress != value.end() && !progress->is_null() &&
      (!progress->is_number_unsigned() || progress->get<std::uint64_t>() > 0xFFFFFFFFULL))
    bad = true;
  std::optional<std::string> object_url, first_result_url;
  if (auto video = value.find("video"); video != value.end() && !video->is_null()) {
    if (!video->is_object()) bad = true;
    else object_url = text_member(*video, "url", bad);
  }
  if (auto results = value.find("results"); results != value.end() && !results->is_null()) {
    if (!results->is_array()) bad = true;
    else
      for (std::size_t i = 0; i < results->size(); ++i) {
        const auto& element = (*results)[i];
        if (!element.is_object()) {
          bad = true;
          break;
        }
        auto url = text_member(element, "url", bad);
        if (i == 0) first_result_url = url;
      }
  }
  if (bad) return std::unexpected(unparsable);

  if (object_url) return StatusOutcome{object_url};
  const std::string state = status.value_or("unknown");
  if (state == "completed" || state == "complete") {
    if (video_url) return StatusOutcome{video_url};
    if (first_result_url) return StatusOutcome{first_result_url};
    return std::unexpected(VideoFailure{"Grok video completed but no download URL found", std::nullopt});
  }
  if (state == "failed" || state == "error")
    return std::unexpected(
        VideoFailure{"Grok video generation failed: " + error.value_or("Unknown error"), std::nullopt});
  return std::optional<StatusOutcome>{};
}

// The key goes only to the xAI host the branch talks to; an address elsewhere is fetched without it.
VideoResult<std::string> download_video(const std::string& key, const std::string& base, const std::string& url) {
  kestrune::net::Request request;
  request.url = url;
  const std::string where = detail::origin(url);
  if (!where.empty() && where == detail::origin(base)) request.headers = {{"Authorization", "Bearer " + key}};
  auto stream = detail::send(std::move(request), "Failed to download Grok video");
  if (!stream) return std::unexpected(stream.error());
  if (!ok(stream->status())) return std::unexpected(detail::refusal("Grok video download error", *stream));
  auto bytes = detail::read_capped(*stream);
  if (!bytes) return std::unexpected(VideoFailure{"Failed to read Grok video bytes", bytes.error()});
  return std::move(*bytes);
}

}  // namespace

std::optional<std::string> resolve_api_key(const VideoGenInput& input) {
  if (input.api_key) return input.api_key;
  return kestrune::base::utf8_env("XAI_API_KEY");
}

VideoResult<VideoGenOutput> generate(const VideoGenInput& input) {
  const detail::Stopwatch clock;
  auto key = resolve_api_key(input);
  if (!key)
    return std::unexpected(
        VideoFailure{"XAI_API_KEY not set. Provide api_key or set the environment variable.", std::nullopt});
  const Endpoints settings = endpoints();
  const std::string base = input.base_url.value_or(settings.xai);

  nlohmann::ordered_json body;
  body["prompt"] = input.prompt;
  body["model"] = "grok-imagine-video";
  body["duration"] = std::max<int>(input.duration_seconds, 4);
  if (input.first_frame_base64) {
    const std::string mime = input.first_frame_base64->starts_with("iVBORw") ? "image/png" : "image/jpeg";
    body["image"] = {{"url", "data:" + mime + ";base64," + *input.first_frame_base64}};
  }
  kestrune::net::Request submit;
  submit.method = "POST";
  submit.url = base + "/v1/videos/generations";
  submit.headers = {{"Authorization", "Bearer " + *key}, {"Content-Type", "application/json"}};
  submit.body = body.dump();
  auto created = detail::send(std::move(submit), "Failed to submit Grok video generation request");
  if (!created) return std::unexpected(created.error());
  if (!ok(created->status())) return std::unexpected(detail::refusal("xAI Video API error", *created));
  const VideoFailure unparsable{"Failed to parse Grok video creation response", "no request id"};
  auto text = created->read_all();
  if (!text) return std::unexpected(unparsable);
  const auto answer = nlohmann::json::parse(*text, nullptr, false);
  if (answer.is_discarded() || !answer.is_object()) return std::unexpected(unparsable);
  const bool has_request_id = answer.contains("request_id"), has_id = answer.contains("id");
  if (has_request_id == has_id) return std::unexpected(unparsable);
  const auto& id_value = answer[has_request_id ? "request_id" : "id"];
  if (!id_value.is_string()) return std::unexpected(unparsable);
  const std::string request_id = id_value.get<std::string>();

  auto outcome = detail::poll_job(settings.job_polls, settings.job_pause,
                                  [&]() -> VideoResult<std::optional<StatusOutcome>> {
                                    kestrune::net::Request poll;
                                    poll.url = base + "/v1/videos/" + request_id;
                                    poll.headers = {{"Authorization", "Bearer " + *key}};
                                    auto answered = detail::send(std::move(poll), "Failed to poll Grok video status");
                                    if (!answered) return std::unexpected(answered.error());
                                    if (!ok(answered->status()))
                                      return std::unexpected(detail::refusal("xAI Video status error", *answered));
                                    auto status = answered->read_all();
                                    if (!status)
                                      return std::unexpected(
                                          VideoFailure{"Failed to parse Grok video status response", status.error().message});
                                    return read_status(*status);
                                  });
  if (!outcome) return std::unexpected(outcome.error());
  if (!*outcome) {
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(settings.job_pause).count() * settings.job_polls;
    return std::unexpected(VideoFailure{"Grok video generation timed out after " + std::to_string(settings.job_polls) +
                                            " polls (" + std::to_string(seconds) + "s)",
                                        std::nullopt});
  }
  auto bytes = download_video(*key, base, *(*outcome)->url);
  if (!bytes) return std::unexpected(bytes.error());
  return detail::output(clock, VideoGenProvider::GrokVideo, {std::move(*bytes)});
}

}  // namespace video_gen::grok_video
