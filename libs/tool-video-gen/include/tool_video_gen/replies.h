#pragma once
// The providers' video job replies as the branches read them. Only the keys named here are read;
// every other key is skipped. Each record also takes its array form.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "records/records.h"

namespace video_gen {

namespace records = kestrune::records;

// ---- Google's long-running operations (Veo on the Generative Language API and on Vertex AI) ----

struct OperationResponse {
  std::optional<std::string> name;  // none: the caller's "No operation name" failure
};
inline auto describe(records::For<OperationResponse> r) {
  return r.record("OperationResponse", r.optional("name", &OperationResponse::name));
}

struct OperationStatus {
  std::optional<bool> done;  // only true means finished
  std::optional<nlohmann::json> response;
  std::optional<nlohmann::json> error;
};
inline auto describe(records::For<OperationStatus> r) {
  return r.record("OperationStatus", r.optional("done", &OperationStatus::done),
                  r.optional("response", &OperationStatus::response), r.optional("error", &OperationStatus::error));
}

// ---- OpenAI's video jobs (Sora) ----

struct CreateResponse {
  std::string id;
  std::string status;  // not used
};
inline auto describe(records::For<CreateResponse> r) {
  return r.record("CreateResponse", r.required("id", &CreateResponse::id),
                  r.required("status", &CreateResponse::status));
}

struct SoraError {
  std::string message;
};
inline auto describe(records::For<SoraError> r) {
  return r.record("SoraError", r.required("message", &SoraError::message));
}

struct StatusResponse {
  std::string id;  // not used
  std::string status;
  std::optional<SoraError> error;
  std::optional<std::uint32_t> progress;  // not used
};
inline auto describe(records::For<StatusResponse> r) {
  return r.record("StatusResponse", r.required("id", &StatusResponse::id),
                  r.required("status", &StatusResponse::status), r.optional("error", &StatusResponse::error),
                  r.optional("progress", &StatusResponse::progress));
}

// ---- xAI's video jobs ----

struct GrokCreateResponse {
  std::string request_id;  // also sent as "id"; both at once is a repeated key
};
inline auto describe(records::For<GrokCreateResponse> r) {
  return r.record("GrokCreateResponse", r.required("request_id", &GrokCreateResponse::request_id).alias("id"));
}

struct GrokVideoResult {
  std::optional<std::string> url;
};
inline auto describe(records::For<GrokVideoResult> r) {
  return r.record("GrokVideoResult", r.defaulted("url", &GrokVideoResult::url));
}

struct GrokVideoObject {
  std::optional<std::string> url;
};
inline auto describe(records::For<GrokVideoObject> r) {
  return r.record("GrokVideoObject", r.defaulted("url", &GrokVideoObject::url));
}

struct GrokStatusResponse {
  std::optional<std::string> status;
  std::optional<std::uint32_t> progress;  // not used
  std::optional<std::string> video_url;
  std::optional<GrokVideoObject> video;
  std::optional<std::vector<GrokVideoResult>> results;
  std::optional<std::string> error;
};
inline auto describe(records::For<GrokStatusResponse> r) {
  using R = GrokStatusResponse;
  return r.record("GrokStatusResponse", r.optional("status", &R::status), r.optional("progress", &R::progress),
                  r.optional("video_url", &R::video_url), r.optional("video", &R::video),
                  r.optional("results", &R::results), r.optional("error", &R::error));
}

}  // namespace video_gen
