/*
 * Copies collection records received through the service's SDK types into the collections
 * commands' own record types, one output element per input element and in the same order. The
 * functions are independent, keep no state and have no failure path; an empty input gives an empty
 * vector.
 */
#include "commands/collections/service_conversions.h"

namespace kestrune::commands::collections {

std::vector<Collection> collections_from_service(const std::vector<trellion::sdk::Collection>& collections) {
  std::vector<Collection> converted;
  converted.reserve(collections.size());
  for (const auto& c : collections) {
    // The braces fill the record by position, so this list has to follow the order of its fields.
    converted.push_back({c.id, c.name, c.description, c.document_count, c.owner, c.created_at});
  }
  return converted;
}

std::vector<CollectionDocument> fill_document_defaults(const std::vector<trellion::sdk::CollectionDocument>& documents) {
  std::vector<CollectionDocument> converted;
  converted.reserve(documents.size());
  for (const auto& d : documents) {
    // Only an unset optional is replaced: a status set to an empty string stays empty.
    converted.push_back({d.file_id, d.name, d.size_bytes, d.content_type, d.processing_status.value_or("Unknown"),
                         d.document_status.value_or("Unknown"), d.indexed.value_or(false), d.created_at});
  }
  return converted;
}

std::vector<CollectionSearchResult> search_results_from_service(
    const std::vector<trellion::sdk::CollectionSearchResult>& results) {
  std::vector<CollectionSearchResult> converted;
  converted.reserve(results.size());
  for (const auto& r : results) converted.push_back({r.content, r.score, r.file_id, r.collection_id, r.metadata});
  return converted;
}

CollectionUploadResult upload_result_from_service(const trellion::sdk::CollectionUploadResult& result) {
  return {result.file_id, result.filename, result.bytes};
}

}  // namespace kestrune::commands::collections
