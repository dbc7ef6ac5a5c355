#pragma once
// Embedding vectors on the service.

#include <cstdint>
#include <expected>
#include <string>
#include <vector>

#include "trellion/sdk/call.h"

namespace trellion::sdk {

struct ServiceEmbedRequest {
  std::string model{};
  std::vector<std::string> input{};
};
inline auto describe(records::For<ServiceEmbedRequest> r) {
  return r.record("ServiceEmbedRequest", r.required("model", &ServiceEmbedRequest::model),
                  r.required("input", &ServiceEmbedRequest::input));
}

struct EmbedResponse {
  std::vector<std::vector<double>> embeddings{};  // one vector per input text, as the service sent them
  std::string model{};
  std::int64_t cost_ticks = 0;
  std::string request_id{};
};
inline auto describe(records::For<EmbedResponse> r) {
  return r.record("EmbedResponse", r.required("embeddings", &EmbedResponse::embeddings),
                  r.required("model", &EmbedResponse::model), r.defaulted("cost_ticks", &EmbedResponse::cost_ticks),
                  r.defaulted("request_id", &EmbedResponse::request_id));
}

// POST /tai/v1/embeddings, retrying; request id and cost folded in. An empty input list is
// sent as it is, and the number of vectors is not compared with the number of texts.
std::expected<EmbedResponse, Error> embed(const TrellionClient& client, const ServiceEmbedRequest& request);

}  // namespace trellion::sdk
