// The direct road to xAI's collections interface: content types and lenient conversions.

#include <gtest/gtest.h>

#include "commands/collections/direct_road.h"

namespace kestrune::commands::collections {
namespace {

using nlohmann::json;

// Parses a JSON array written in the test into the vector that the mapping functions take. Text
// that is not JSON, or is not an array, throws here and so fails the test before a mapping is
// tried.
std::vector<json> elements(const std::string& text) { return json::parse(text).get<std::vector<json>>(); }

TEST(DirectRoad, PicksAContentTypeByExtension) {
  // What follows the last dot decides, in either letter case: `archive.tar.gz` is looked up as
  // `gz`, which is unknown and falls back to text/plain. A name without a dot is looked up whole,
  // so `json` gets application/json while `README` gets the fallback.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"README", "text/plain"},        {"notes.MD", "text/markdown"},   {"page.HTM", "text/html"},
      {"archive.tar.gz", "text/plain"}, {"icon.svg", "text/xml"},        {"json", "application/json"},
      {"name.", "text/plain"},          {"a.YAML", "text/yaml"},         {"b.csv", "text/csv"},
      {"c.less", "text/css"},           {"d.markdown", "text/markdown"}, {"e.xml", "text/xml"},
      {"f.png", "text/plain"},
  };
  for (const auto& [name, type] : cases) EXPECT_EQ(upload_mime_type(name), type) << name;
  EXPECT_EQ(missing_file_id_error, "Upload response missing file ID");
  EXPECT_TRUE(build_http_client());
  EXPECT_EQ(build_http_client()->options().timeout, std::chrono::seconds(60));
  // With no default headers on the client, a header a request needs has to be given with that
  // request.
  EXPECT_TRUE(build_http_client()->options().default_headers.empty());
}

TEST(DirectRoad, MapsCollectionsLeniently) {
  auto mapped = map_collections(elements(
      R"([{"collection_id":"c1","id":"x","collection_name":"N","description":"d","document_count":3,"created_at":"t"},)"
      R"({"collection_id":5,"id":"x","name":"n","document_count":3.0},{"document_count":"3"},{"document_count":-2},"text"])"));
  // One record comes out per element, the bare string included. The check is fatal because the
  // lines below index up to 4.
  ASSERT_EQ(mapped.size(), 5u);
  // `collection_id` wins over `id` when both are strings.
  EXPECT_EQ(records::to_text(mapped[0]),
            R"({"id":"c1","name":"N","description":"d","documentCount":3,"owner":null,"createdAt":"t"})");
  // Here `collection_id` is the number 5, so the string under `id` is taken instead, and `name`
  // stands in for the absent `collection_name`.
  EXPECT_EQ(mapped[1].id, "x");
  EXPECT_EQ(mapped[1].name, "n");
  // A count must be a non-negative JSON integer: 3.0, "3" and -2 each leave it unset instead of
  // being converted.
  EXPECT_FALSE(mapped[1].document_count);
  EXPECT_FALSE(mapped[2].document_count);
  EXPECT_FALSE(mapped[3].document_count);
  EXPECT_EQ(records::to_text(mapped[4]),
            R"({"id":"","name":"","description":null,"documentCount":null,"owner":null,"createdAt":null})");
  EXPECT_EQ(collection_elements(json::parse(R"([{"id":"a"}])")).size(), 1u);
  EXPECT_EQ(collection_elements(json::parse(R"({"collections":[{},{}]})")).size(), 2u);
  // A `collections` value that is not an array reads as an empty list, not as an error.
  EXPECT_TRUE(collection_elements(json::parse(R"({"collections":{}})")).empty());
}

TEST(DirectRoad, MapsDocumentsLeniently) {
  struct Case {
    std::string size;
    std::optional<std::uint64_t> expected;
  };
  // Each size is JSON source, so the inner quotes choose between a string and a number. Strings
  // may hold digits with one leading plus. The twenty nines exceed the 64-bit maximum of
  // 18446744073709551615 and give no size rather than a wrapped one.
  for (const Case& c : {Case{R"("2048")", 2048}, Case{R"("+12")", 12}, Case{"2048", 2048}, Case{R"("12a")", {}},
                        Case{R"("+")", {}}, Case{R"("-5")", {}}, Case{R"("")", {}},
                        Case{R"("99999999999999999999")", {}}, Case{"-5", {}}, Case{"1.5", {}}}) {
    auto mapped = map_collection_documents(elements(R"([{"file_metadata":{"size_bytes":)" + c.size + "}}]"));
    EXPECT_EQ(mapped.at(0).size_bytes, c.expected) << c.size;
  }
  // An empty `last_indexed_at` string still counts as indexed; null does not.
  auto bare = map_collection_documents(elements(R"([{"status":"ready","last_indexed_at":""},{"last_indexed_at":null}])"));
  EXPECT_EQ(records::to_text(bare[0]),
            R"({"fileId":"","name":"unnamed","sizeBytes":null,"contentType":null,"processingStatus":"Unknown",)"
            R"("documentStatus":"ready","indexed":true,"createdAt":null})");
  EXPECT_FALSE(bare[1].indexed);
  auto full = map_collection_documents(elements(
      R"([{"status":7,"file_metadata":{"file_id":"f","name":"a.md","content_type":"text/markdown","processing_status":"done","created_at":"t","status":"inner"}}])"));
  EXPECT_EQ(full[0].file_id, "f");
  EXPECT_EQ(full[0].processing_status, "done");
  EXPECT_EQ(full[0].document_status, "Unknown");  // the element's own status, not the file's
  EXPECT_EQ(document_elements(json::parse(R"({"documents":[{}]})")).size(), 1u);
}

TEST(DirectRoad, DeduplicatesAndMapsSearchHits) {
  auto hits = elements(
      R"([{"chunk_id":"k1","chunk_content":"a","score":"0.5","relevance_score":0.7,"collection_ids":["c1","c2"]},)"
      R"({"chunk_id":"k1","chunk_content":"dup"},{"chunk_id":"","content":"b"},{"chunk_id":"","content":"b"},)"
      R"({"text":"c","fields":null,"metadata":{"m":1},"collection_ids":[]},{"content":"d","metadata":{"m":2},"score":3}])");
  // Six hits go in and five stay: the second `k1` is dropped and the first keeps its place. An
  // empty or absent id is no identity, so both "b" hits survive.
  auto kept = dedup_by_chunk_id(hits);
  ASSERT_EQ(kept.size(), 5u);
  auto mapped = map_collection_search_hits(kept);
  // The score "0.5" is a string and is passed over for the numeric `relevance_score`. The first of
  // the `collection_ids` becomes the collection.
  EXPECT_EQ(records::to_text(mapped[0]),
            R"({"content":"a","score":0.7,"fileId":null,"collectionId":"c1","metadata":null})");
  EXPECT_EQ(mapped[1].content, "b");
  EXPECT_EQ(mapped[2].content, "b");
  EXPECT_EQ(records::to_text(mapped[3]),
            R"({"content":"c","score":null,"fileId":null,"collectionId":null,"metadata":null})");
  // The text above shows null both for an unset optional and for one holding JSON null, so the
  // difference is checked on the field itself.
  EXPECT_TRUE(mapped[3].metadata.has_value());  // the present `fields` key wins, null as it is
  EXPECT_EQ(mapped[4].metadata, (json{{"m", 2}}));
  EXPECT_EQ(mapped[4].score, 3.0);
  for (std::string key : {"matches", "results", "data"}) {
    EXPECT_EQ(search_hit_elements(json{{key, json::array({json::object()})}}).size(), 1u) << key;
  }
  // `matches` is present but is no array, so the search goes on to `data`. Its elements are
  // counted without a look at their type.
  EXPECT_EQ(search_hit_elements(json{{"matches", 1}, {"data", json::array({1, 2})}}).size(), 2u);
}

}  // namespace
}  // namespace kestrune::commands::collections
