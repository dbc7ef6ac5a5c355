/*
 * Manages document collections and searches them, over paths under /tai/v1/rag. Each call passes
 * its result through without_meta, so callers get the plain record or an Error. Listing, creating
 * and searching use the retrying helpers, while deletion goes through delete_json and upload
 * through post_multipart.
 */
#include "trellion/sdk/rag.h"

namespace trellion::sdk {
namespace {

// The id is encoded as one segment, so "a/b" gives ".../collections/a%2Fb"; callers append fixed
// suffixes such as "/documents" after it.
std::string collection_path(std::string_view collection_id) {
  return "/tai/v1/rag/collections/" + encode_path_segment(collection_id);
}

}  // namespace

std::expected<CollectionsListResponse, Error> list_collections(const TrellionClient& client) {
  return without_meta(get_with_retry<CollectionsListResponse>(client, "/tai/v1/rag/collections"));
}

std::expected<Collection, Error> create_collection(const TrellionClient& client, const CreateCollectionRequest& request) {
  // Shares its path with list_collections; only the method, POST instead of GET, tells the two
  // apart.
  return without_meta(post_with_retry<Collection>(client, "/tai/v1/rag/collections", request));
}

std::expected<DeleteCollectionResponse, Error> delete_collection(const TrellionClient& client,
                                                                 std::string_view collection_id) {
  return without_meta(delete_json<DeleteCollectionResponse>(client, collection_path(collection_id)));
}

std::expected<CollectionDocumentsResponse, Error> list_collection_documents(const TrellionClient& client,
                                                                            std::string_view collection_id) {
  return without_meta(get_with_retry<CollectionDocumentsResponse>(client, collection_path(collection_id) + "/documents"));
}

std::expected<CollectionUploadResult, Error> upload_collection_document(const TrellionClient& client,
                                                                        std::string_view collection_id,
                                                                        std::string file_name, std::string bytes) {
  // The form field is named "file" and the content type is the same for any document, whatever its
  // name. Name and bytes are taken by value and moved on, so a caller that moves them in avoids
  // copying a large document.
  FilePart file{"file", std::move(file_name), "application/octet-stream", std::move(bytes)};
  return without_meta(post_multipart<CollectionUploadResult>(client, collection_path(collection_id) + "/upload",
                                                             std::move(file)));
}

std::expected<CollectionSearchResponse, Error> search_collections(const TrellionClient& client,
                                                                  const CollectionSearchRequest& request) {
  return without_meta(post_with_retry<CollectionSearchResponse>(client, "/tai/v1/rag/search/collections", request));
}

}  // namespace trellion::sdk
