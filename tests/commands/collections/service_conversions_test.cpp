// The maker's service collection replies turned into the commands' records.

#include <gtest/gtest.h>

#include "commands/collections/service_conversions.h"

namespace kestrune::commands::collections {
namespace {

namespace sdk = trellion::sdk;

TEST(CollectionsFromService, DropTheProviderAndWriteUnsetFieldsAsNull) {
  // Decoding through the service's own record covers the whole way from snake_case keys in the
  // reply to camelCase keys in the commands' records.
  auto listed = records::from_text<sdk::CollectionsListResponse>(
                    R"({"collections":[{"id":"c","name":"n","description":null,"provider":"x","document_count":3}]})")
                    .value();
  // `owner` and `createdAt` have no value in the reply, yet their keys are written, as null, so
  // the page gets the same set of keys for each collection.
  EXPECT_EQ(records::to_text(collections_from_service(listed.collections)),
            R"([{"id":"c","name":"n","description":null,"documentCount":3,"owner":null,"createdAt":null}])");
}

TEST(CollectionsFromService, FillDocumentDefaults) {
  auto documents = records::from_text<sdk::CollectionDocumentsResponse>(
                       R"({"documents":[{"file_id":"f","name":"n","document_status":null},)"
                       R"({"file_id":"g","name":"m","indexed":null,"processing_status":"done","size_bytes":9},)"
                       R"({"file_id":"h","name":"o","indexed":true}]})")
                       .value();
  auto converted = fill_document_defaults(documents.documents);
  // A null status and an absent one end alike, as "Unknown", and an absent `indexed` becomes
  // false. Size and content type have no such default and stay null.
  EXPECT_EQ(records::to_text(converted[0]),
            R"({"fileId":"f","name":"n","sizeBytes":null,"contentType":null,"processingStatus":"Unknown",)"
            R"("documentStatus":"Unknown","indexed":false,"createdAt":null})");
  EXPECT_EQ(converted[1].processing_status, "done");
  // An explicit null counts as unset here too, while the third document's true is kept.
  EXPECT_FALSE(converted[1].indexed);
  EXPECT_EQ(converted[1].size_bytes, 9u);
  EXPECT_TRUE(converted[2].indexed);
}

TEST(CollectionsFromService, CarrySearchHitsAndUploadsOver) {
  auto found = records::from_text<sdk::CollectionSearchResponse>(
                   R"({"results":[{"content":"a","score":1,"metadata":["s",2],"file_id":"f"},{"content":"b"}]})")
                   .value();
  // The integer score 1 is written as 1.0 because the field holds a floating-point number.
  // Metadata may be JSON of another shape than an object: the mixed array passes through
  // unchanged.
  EXPECT_EQ(records::to_text(search_results_from_service(found.results)),
            R"([{"content":"a","score":1.0,"fileId":"f","collectionId":null,"metadata":["s",2]},)"
            R"({"content":"b","score":null,"fileId":null,"collectionId":null,"metadata":null}])");
  // The braces fill the service's upload record by position: file id, file name, then byte count.
  EXPECT_EQ(records::to_text(upload_result_from_service({"f", "x.json", 12})), R"({"fileId":"f","filename":"x.json","bytes":12})");
}

}  // namespace
}  // namespace kestrune::commands::collections
