/*
 * Models document collections and the calls that fill and query them. create_collection or
 * list_collections yields a Collection, whose id the delete, document listing and upload calls
 * take in their path. search_collections differs: it takes a list of ids in its JSON body, so one
 * query can span several collections. A file_id ties an uploaded document to its listing entry
 * and, where present, to search results. Replies need their identifying keys and leave descriptive
 * ones optional.
 */
#pragma once
// Retrieval collections on the service: list, create, delete, list documents, upload, search.

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "trellion/sdk/call.h"

namespace trellion::sdk {

struct CreateCollectionRequest {
  std::string name{};
};
inline auto describe(records::For<CreateCollectionRequest> r) {
  return r.record("CreateCollectionRequest", r.required("name", &CreateCollectionRequest::name));
}

struct CollectionSearchRequest {
  std::string query{};
  // Required, so it is written even when empty. These ids belong to the JSON body and should be
  // given as Collection::id holds them, without percent-encoding.
  std::vector<std::string> collection_ids{};
  std::optional<std::string> mode{};
  // Unsigned, so a negative number wraps instead of failing: assigning -1 stores
  // 18446744073709551615. Leave it unset to send no limit.
  std::optional<std::uint64_t> max_results{};
};
inline auto describe(records::For<CollectionSearchRequest> r) {
  using R = CollectionSearchRequest;
  return r.record("CollectionSearchRequest", r.required("query", &R::query),
                  r.required("collection_ids", &R::collection_ids), r.omitted("mode", &R::mode),
                  r.omitted("max_results", &R::max_results));
}

// Read both as an entry of the collection list and as the reply to a creation. Id and name must be
// present in either case; the rest may be missing.
struct Collection {
  std::string id{};
  std::string name{};
  std::optional<std::string> description{};
  // Unset means the count was not given, which is not the same as an empty collection with 0.
  std::optional<std::uint64_t> document_count{};
  std::optional<std::string> owner{};
  std::optional<std::string> provider{};
  std::optional<std::string> created_at{};
};
inline auto describe(records::For<Collection> r) {
  return r.record("Collection", r.required("id", &Collection::id), r.required("name", &Collection::name),
                  r.optional("description", &Collection::description),
                  r.optional("document_count", &Collection::document_count), r.optional("owner", &Collection::owner),
                  r.optional("provider", &Collection::provider), r.optional("created_at", &Collection::created_at));
}

struct CollectionsListResponse {
  std::vector<Collection> collections{};
};
inline auto describe(records::For<CollectionsListResponse> r) {
  // Required, so a body without this key is a decoding error, while an empty list is a valid
  // answer meaning no collections. The same holds for the documents and results lists below.
  return r.record("CollectionsListResponse", r.required("collections", &CollectionsListResponse::collections));
}

struct CollectionDocument {
  std::string file_id{};
  std::string name{};
  std::optional<std::uint64_t> size_bytes{};
  std::optional<std::string> content_type{};
  // Two separate status texts, kept as received; neither is derived from the other or from
  // indexed.
  std::optional<std::string> processing_status{};
  std::optional<std::string> document_status{};
  // Test the value, not just presence: an engaged false still makes if (d.indexed) true.
  std::optional<bool> indexed{};
  std::optional<std::string> created_at{};
};
inline auto describe(records::For<CollectionDocument> r) {
  using R = CollectionDocument;
  return r.record("CollectionDocument", r.required("file_id", &R::file_id), r.required("name", &R::name),
                  r.optional("size_bytes", &R::size_bytes), r.optional("content_type", &R::content_type),
                  r.optional("processing_status", &R::processing_status),
                  r.optional("document_status", &R::document_status), r.optional("indexed", &R::indexed),
                  r.optional("created_at", &R::created_at));
}

struct CollectionDocumentsResponse {
  std::vector<CollectionDocument> documents{};
};
inline auto describe(records::For<CollectionDocumentsResponse> r) {
  return r.record("CollectionDocumentsResponse", r.required("documents", &CollectionDocumentsResponse::documents));
}

struct CollectionSearchResult {
  std::string content{};
  // Optional, so code that sorts or filters by score must decide what to do with a hit that has
  // none; comparing the optionals directly puts unset below any number.
  std::optional<double> score{};
  std::optional<std::string> file_id{};
  std::optional<std::string> collection_id{};
  std::optional<nlohmann::json> metadata{};  // any JSON value, unexamined
};
inline auto describe(records::For<CollectionSearchResult> r) {
  using R = CollectionSearchResult;
  return r.record("CollectionSearchResult", r.required("content", &R::content), r.optional("score", &R::score),
                  r.optional("file_id", &R::file_id), r.optional("collection_id", &R::collection_id),
                  r.optional("metadata", &R::metadata));
}

struct CollectionSearchResponse {
  std::vector<CollectionSearchResult> results{};
};
inline auto describe(records::For<CollectionSearchResponse> r) {
  return r.record("CollectionSearchResponse", r.required("results", &CollectionSearchResponse::results));
}

// Describes an upload with keys other than those of CollectionDocument: filename and bytes here,
// name and size_bytes there. The two records therefore cannot share one describe, though file_id
// is common to both.
struct CollectionUploadResult {
  std::string file_id{};
  std::string filename{};
  std::optional<std::uint64_t> bytes{};
};
inline auto describe(records::For<CollectionUploadResult> r) {
  return r.record("CollectionUploadResult", r.required("file_id", &CollectionUploadResult::file_id),
                  r.required("filename", &CollectionUploadResult::filename),
                  r.optional("bytes", &CollectionUploadResult::bytes));
}

struct DeleteCollectionResponse {
  // Informational: success is told by the std::expected, and an empty message is still a success
  // because the key may be missing.
  std::string message{};
};
inline auto describe(records::For<DeleteCollectionResponse> r) {
  return r.record("DeleteCollectionResponse", r.defaulted("message", &DeleteCollectionResponse::message));
}

// Every collection id goes into its path as one percent-encoded segment. The replies come alone.
std::expected<CollectionsListResponse, Error> list_collections(const TrellionClient& client);
// Keep the id of the returned Collection, since later calls identify the collection by it and not
// by the name given here.
std::expected<Collection, Error> create_collection(const TrellionClient& client, const CreateCollectionRequest& request);
// One DELETE, no retry.
std::expected<DeleteCollectionResponse, Error> delete_collection(const TrellionClient& client,
                                                                 std::string_view collection_id);
// Lists the documents of one collection; their processing_status and indexed fields, when present,
// tell how far an upload has come.
std::expected<CollectionDocumentsResponse, Error> list_collection_documents(const TrellionClient& client,
                                                                            std::string_view collection_id);
// One POST of a form with the single part "file" (content type application/octet-stream), no retry.
std::expected<CollectionUploadResult, Error> upload_collection_document(const TrellionClient& client,
                                                                        std::string_view collection_id,
                                                                        std::string file_name, std::string bytes);
// A result's collection_id, when set, tells which of the searched collections it came from.
std::expected<CollectionSearchResponse, Error> search_collections(const TrellionClient& client,
                                                                  const CollectionSearchRequest& request);

}  // namespace trellion::sdk
