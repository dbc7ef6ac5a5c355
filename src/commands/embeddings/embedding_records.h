#pragma once
// The embeddings command's argument record, the records of Gemini's batchEmbedContents call
// (the road taken without the maker's service).

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "records/records.h"

namespace kestrune::commands::embeddings {

// The arguments of `generate_embeddings`.
struct EmbedRequest {
  std::vector<std::string> texts;
  std::optional<std::string> model;
  std::optional<std::uint32_t> dimensionality;
  std::optional<std::string> task_type;
};
inline auto describe(records::For<EmbedRequest> r) {
  return r.record("EmbedRequest", r.required("texts", &EmbedRequest::texts), r.defaulted("model", &EmbedRequest::model),
                  r.defaulted("taskType", &EmbedRequest::task_type),
                  r.defaulted("dimensionality", &EmbedRequest::dimensionality));
}

struct EmbedPart {
  std::string text;
};
inline auto describe(records::For<EmbedPart> r) { return r.record("EmbedPart", r.required("text", &EmbedPart::text)); }

struct EmbedContent {
  std::vector<EmbedPart> parts;
};
inline auto describe(records::For<EmbedContent> r) {
  return r.record("EmbedContent", r.required("parts", &EmbedContent::parts));
}

// One request item of the direct call: one per text.
struct BatchEmbedItem {
  std::string model;  // "models/{model}", the same for every item
  EmbedContent content;
  std::optional<std::string> task_type;
  std::optional<std::uint32_t> output_dimensionality;
};
inline auto describe(records::For<BatchEmbedItem> r) {
  return r.record("BatchEmbedItem", r.required("model", &BatchEmbedItem::model),
                  r.required("content", &BatchEmbedItem::content), r.omitted("taskType", &BatchEmbedItem::task_type),
                  r.omitted("outputDimensionality", &BatchEmbedItem::output_dimensionality));
}

// The body of the direct call.
struct BatchEmbedRequest {
  std::vector<BatchEmbedItem> requests;
};
inline auto describe(records::For<BatchEmbedRequest> r) {
  return r.record("BatchEmbedRequest", r.required("requests", &BatchEmbedRequest::requests));
}

struct EmbeddingValues {
  std::vector<double> values;
};
inline auto describe(records::For<EmbeddingValues> r) {
  return r.record("EmbeddingValues", r.required("values", &EmbeddingValues::values));
}

struct BatchEmbedResponse {
  std::vector<EmbeddingValues> embeddings;
};
inline auto describe(records::For<BatchEmbedResponse> r) {
  return r.record("BatchEmbedResponse", r.required("embeddings", &BatchEmbedResponse::embeddings));
}

// Gemini's error object.
struct ApiError {
  std::string message;
};
inline auto describe(records::For<ApiError> r) { return r.record("ApiError", r.required("message", &ApiError::message)); }

struct ApiErrorResponse {
  std::optional<ApiError> error;
};
inline auto describe(records::For<ApiErrorResponse> r) {
  return r.record("ApiErrorResponse", r.optional("error", &ApiErrorResponse::error));
}

// One item per text, in order, each with its own copy of the model path, task type and text.
std::vector<BatchEmbedItem> build_batch_embed_items(const std::vector<std::string>& texts,
                                                    const std::string& model_path,
                                                    const std::optional<std::string>& task_type,
                                                    const std::optional<std::uint32_t>& output_dimensionality);

}  // namespace kestrune::commands::embeddings
