#pragma once
// The maker's service collection replies turned into the collections commands' records.

#include <vector>

#include "commands/collections/collection_records.h"
#include "trellion/sdk/rag.h"

namespace kestrune::commands::collections {

// Every collection in order; the service's `provider` label is dropped.
std::vector<Collection> collections_from_service(const std::vector<trellion::sdk::Collection>& collections);

// Every document in order; an unset status becomes "Unknown", an unset `indexed` false.
std::vector<CollectionDocument> fill_document_defaults(const std::vector<trellion::sdk::CollectionDocument>& documents);

std::vector<CollectionSearchResult> search_results_from_service(
    const std::vector<trellion::sdk::CollectionSearchResult>& results);

CollectionUploadResult upload_result_from_service(const trellion::sdk::CollectionUploadResult& result);

}  // namespace kestrune::commands::collections
