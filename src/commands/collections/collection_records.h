/*
 * Holds the values that collection calls exchange, each with a describe overload that maps its
 * members to camelCase JSON keys. The agent tools read the members directly to build their text,
 * so an unset optional has to be handled there as well as in the JSON.
 */
#pragma once
// The collections commands' records, the same whichever road (the maker's service or xAI's
// collections interface) served them. An optional value that is not set is written as null.

#include <cstdint>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "records/records.h"

namespace kestrune::commands::collections {

struct Collection {
  std::string id;
  std::string name;
  std::optional<std::string> description;
  // Unset means that the count is not known; an empty collection has 0.
  std::optional<std::uint64_t> document_count;
  std::optional<std::string> owner;
  std::optional<std::string> created_at;
};
inline auto describe(records::For<Collection> r) {
  return r.record("Collection", r.required("id", &Collection::id), r.required("name", &Collection::name),
                  r.optional("description", &Collection::description),
                  r.optional("documentCount", &Collection::document_count), r.optional("owner", &Collection::owner),
                  r.optional("createdAt", &Collection::created_at));
}

// Processing and document status are separate texts and both required, while indexed is a plain
// flag that stays false until it is set.
struct CollectionDocument {
  std::string file_id;
  std::string name;
  std::optional<std::uint64_t> size_bytes;
  std::optional<std::string> content_type;
  std::string processing_status;
  std::string document_status;
  bool indexed = false;
  std::optional<std::string> created_at;
};
inline auto describe(records::For<CollectionDocument> r) {
  using R = CollectionDocument;
  return r.record("CollectionDocument", r.required("fileId", &R::file_id), r.required("name", &R::name),
                  r.optional("sizeBytes", &R::size_bytes), r.optional("contentType", &R::content_type),
                  r.required("processingStatus", &R::processing_status),
                  r.required("documentStatus", &R::document_status), r.required("indexed", &R::indexed),
                  r.optional("createdAt", &R::created_at));
}

struct CollectionSearchResult {
  std::string content;
  std::optional<double> score;  // written as null when not a finite number
  // Also serves as the shown file name when the metadata holds none.
  std::optional<std::string> file_id;
  std::optional<std::string> collection_id;
  // Can hold any JSON value, so a reader must check that it is an object before looking up a key.
  std::optional<nlohmann::json> metadata;
};
inline auto describe(records::For<CollectionSearchResult> r) {
  using R = CollectionSearchResult;
  return r.record("CollectionSearchResult", r.required("content", &R::content), r.optional("score", &R::score),
                  r.optional("fileId", &R::file_id), r.optional("collectionId", &R::collection_id),
                  r.optional("metadata", &R::metadata));
}

// Describes one stored file; an upload of several files yields one such record for each that
// succeeds.
struct CollectionUploadResult {
  std::string file_id;
  std::string filename;
  // May be unset, in which case the upload tool reports the size it read from disk.
  std::optional<std::uint64_t> bytes;
};
inline auto describe(records::For<CollectionUploadResult> r) {
  return r.record("CollectionUploadResult", r.required("fileId", &CollectionUploadResult::file_id),
                  r.required("filename", &CollectionUploadResult::filename),
                  r.optional("bytes", &CollectionUploadResult::bytes));
}

}  // namespace kestrune::commands::collections
