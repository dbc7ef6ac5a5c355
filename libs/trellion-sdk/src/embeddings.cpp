/*
 * Requests embeddings with a retrying POST and folds the response metadata into the reply.
 */
#include "trellion/sdk/embeddings.h"

namespace trellion::sdk {

std::expected<EmbedResponse, Error> embed(const TrellionClient& client, const ServiceEmbedRequest& request) {
  return with_meta_folded(post_with_retry<EmbedResponse>(client, "/tai/v1/embeddings", request));
}

}  // namespace trellion::sdk
