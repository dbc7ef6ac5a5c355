// Retrieval collections: the six operations, ids inside one path segment, single requests that
// decode failures into Http errors.

#include <gtest/gtest.h>

#include "service_fixture.h"
#include "trellion/sdk/rag.h"

namespace trellion::sdk {
namespace {

using kestrune::fakes::Reply;
using testing::ServiceFixture;

// Runs the collection operations against a fake server and checks the bodies, paths and form parts
// they send as well as the replies they decode. Replies are registered first, and where several
// are given for one path, successive calls take them in order. The fixture's recorded requests,
// log lines and waits then show whether a call was sent more than once. The last test feeds bodies
// straight to the decoders to pin down which members are required.
TEST(Collections, ListCreateAndSearch) {
  ServiceFixture f;
  f.server.on("GET", "/tai/v1/rag/collections",
              Reply::json(200, R"({"collections":[{"id":"c1","name":"n","description":null,"provider":"x","status":"?"}]})"));
  f.server.on("POST", "/tai/v1/rag/collections", Reply::json(200, R"({"id":"c2","name":""})"));
  f.server.on("POST", "/tai/v1/rag/search/collections",
              Reply::json(200, R"({"results":[{"content":"a","score":1,"metadata":["s",2]},{"content":"b"}]})"));

  auto listed = list_collections(f.client);
  ASSERT_TRUE(listed) << listed.error().text();
  // A null description is accepted and leaves the member empty.
  EXPECT_FALSE(listed->collections.at(0).description);
  EXPECT_EQ(listed->collections.at(0).provider, "x");

  // An empty name is still written, not dropped as if it were unset.
  ASSERT_TRUE(create_collection(f.client, CreateCollectionRequest{""}));
  EXPECT_EQ(f.server.requests_to("POST", "/tai/v1/rag/collections").at(0).body, R"({"name":""})");

  // Filled by position: query, collection ids, mode, result limit.
  auto found = search_collections(f.client, CollectionSearchRequest{"q", {"c1"}, "hybrid", 5});
  ASSERT_TRUE(found);
  // The reply has the integer 1, which must be accepted as a floating-point score.
  EXPECT_EQ(found->results.at(0).score, 1.0);
  // Metadata is kept as free JSON, so an array of mixed types survives unchanged.
  EXPECT_EQ(found->results.at(0).metadata, (nlohmann::json::array({"s", 2})));
  EXPECT_FALSE(found->results.at(1).score);
  EXPECT_EQ(f.server.requests_to("POST", "/tai/v1/rag/search/collections").at(0).body,
            R"({"query":"q","collection_ids":["c1"],"mode":"hybrid","max_results":5})");
  // An empty id list is written as `[]`, while the unset mode and limit are left out.
  EXPECT_EQ(records::to_text(CollectionSearchRequest{"q"}), R"({"query":"q","collection_ids":[]})");
}

TEST(Collections, IdsStayInsideTheirPathSegment) {
  ServiceFixture f;
  f.server.on("GET", "/tai/v1/rag/collections/a%2Fb/documents",
              Reply::json(200, R"({"documents":[{"file_id":"f","name":"n","indexed":null}]})"));
  // Percent-encoding normally leaves dots alone, but a bare `..` segment can be folded into the
  // parent path, which would point the delete at something else. Both dots are therefore escaped.
  f.server.on("DELETE", "/tai/v1/rag/collections/%2E%2E", Reply::json(200, "{}"));
  auto documents = list_collection_documents(f.client, "a/b");
  ASSERT_TRUE(documents) << documents.error().text();
  EXPECT_FALSE(documents->documents.at(0).indexed);
  auto deleted = delete_collection(f.client, "..");
  ASSERT_TRUE(deleted) << deleted.error().text();
  EXPECT_EQ(deleted->message, "");
  EXPECT_EQ(f.server.requests().size(), 2u);
}

TEST(Collections, DeleteAndUploadAreSentOnce) {
  ServiceFixture f;
  // Four replies for four delete calls. If the 503 were retried, the retry would take the second
  // reply and shift every expectation below.
  f.server.on("DELETE", "/tai/v1/rag/collections/c1",
              {Reply::json(503, "busy"), Reply::json(200, R"({"message":null})"), Reply::json(200, ""),
               Reply::json(200, R"({"message":"deleted"})")});
  EXPECT_EQ(delete_collection(f.client, "c1").error().text(), "tai: 503 Service Unavailable: busy");
  // This reply has a null message and the next an empty body; both have status 200 and become Http
  // errors, because the failure is in decoding.
  EXPECT_EQ(delete_collection(f.client, "c1").error().kind, Error::Kind::Http);
  EXPECT_EQ(delete_collection(f.client, "c1").error().kind, Error::Kind::Http);
  EXPECT_EQ(delete_collection(f.client, "c1")->message, "deleted");
  EXPECT_TRUE(f.lines.empty());
  // No recorded wait means that no retry was scheduled after the 503.
  EXPECT_TRUE(f.waits.empty());

  f.server.on("POST", "/tai/v1/rag/collections/c1/upload", Reply::json(200, R"({"file_id":"f1","filename":"x.json"})"));
  auto uploaded = upload_collection_document(f.client, "c1", "x.json", R"({"k":1})");
  ASSERT_TRUE(uploaded) << uploaded.error().text();
  EXPECT_FALSE(uploaded->bytes);
  auto sent = f.server.requests_to("POST", "/tai/v1/rag/collections/c1/upload").at(0);
  ASSERT_EQ(sent.files.size(), 1u);
  EXPECT_EQ(sent.files[0].name, "file");
  EXPECT_EQ(sent.files[0].filename, "x.json");
  // The content type stays generic although the name ends in .json and the content is JSON.
  EXPECT_EQ(sent.files[0].content_type, "application/octet-stream");
  EXPECT_EQ(sent.files[0].content, R"({"k":1})");
}

TEST(Collections, DecodeRepliesStrictly) {
  // One entry without an `id` fails the whole list. `document_count` must be a whole number that
  // is not negative, and `collections` itself is required.
  const std::vector<std::pair<std::string, bool>> lists = {
      {R"({"collections":[{"id":"a","name":"n"},{"name":"m"}]})", false},
      {R"({"collections":[{"id":"a","name":"n","document_count":-1}]})", false},
      {R"({"collections":[{"id":"a","name":"n","document_count":2.5}]})", false},
      {R"({"collections":[{"id":"a","name":"n","document_count":3}]})", true},
      {R"({})", false},
  };
  for (const auto& [body, ok] : lists) EXPECT_EQ(records::from_text<CollectionsListResponse>(body).has_value(), ok) << body;
  auto error = records::from_text<CollectionsListResponse>(R"({"collections":[{"id":"a","name":"n"},{"name":"m"}]})");
  // The message names the missing member in backticks, so a caller can tell what was wrong.
  EXPECT_NE(error.error().find("`id`"), std::string::npos) << error.error();
  EXPECT_FALSE(records::from_text<CollectionUploadResult>(R"({"file_id":"f"})"));
  EXPECT_FALSE(records::from_text<CollectionSearchResponse>(R"({"results":[{"score":1}]})"));
  // Null is refused here although a missing message decodes to an empty string, as the delete of
  // ".." shows.
  EXPECT_FALSE(records::from_text<DeleteCollectionResponse>(R"({"message":null})"));
}

}  // namespace
}  // namespace trellion::sdk
