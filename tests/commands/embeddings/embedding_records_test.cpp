// The direct embeddings road's records.

#include <gtest/gtest.h>

#include "commands/embeddings/embedding_records.h"

namespace kestrune::commands::embeddings {
namespace {

TEST(BatchEmbedItems, OnePerTextInOrder) {
  auto items = build_batch_embed_items({"a", "b"}, "models/text-embedding-004", std::string("RETRIEVAL_DOCUMENT"), {});
  EXPECT_EQ(records::to_text(BatchEmbedRequest{items}),
            R"({"requests":[{"model":"models/text-embedding-004","content":{"parts":[{"text":"a"}]},"taskType":"RETRIEVAL_DOCUMENT"},)"
            R"({"model":"models/text-embedding-004","content":{"parts":[{"text":"b"}]},"taskType":"RETRIEVAL_DOCUMENT"}]})");
  auto sized = build_batch_embed_items({"x"}, "models/m", {}, 256u);
  EXPECT_EQ(records::to_text(sized.at(0)),
            R"({"model":"models/m","content":{"parts":[{"text":"x"}]},"outputDimensionality":256})");
  EXPECT_TRUE(build_batch_embed_items({}, "models/m", {}, {}).empty());
}

TEST(BatchEmbedReplies, DecodeByTheirRules) {
  EXPECT_TRUE(records::from_text<BatchEmbedResponse>(R"({"embeddings":[]})"));
  EXPECT_FALSE(records::from_text<BatchEmbedResponse>(R"({"embeddings":[{}]})"));
  EXPECT_FALSE(records::from_text<BatchEmbedResponse>(R"({})"));
  EXPECT_EQ(records::from_text<BatchEmbedResponse>(R"({"embeddings":[{"values":[1,0.5]}]})")->embeddings[0].values,
            (std::vector<double>{1.0, 0.5}));
  EXPECT_EQ(records::from_text<ApiErrorResponse>(R"({"error":{"message":"quota"}})")->error->message, "quota");
  EXPECT_FALSE(records::from_text<ApiErrorResponse>(R"({})")->error);
  EXPECT_FALSE(records::from_text<ApiErrorResponse>(R"({"error":null})")->error);
  EXPECT_FALSE(records::from_text<ApiErrorResponse>(R"({"error":{}})"));
  auto args = records::from_text<EmbedRequest>(R"({"texts":["a"],"dimensionality":8,"taskType":"t"})");
  ASSERT_TRUE(args) << args.error();
  EXPECT_EQ(args->dimensionality, 8u);
  EXPECT_FALSE(records::from_text<EmbedRequest>(R"({"model":"m"})"));
}

}  // namespace
}  // namespace kestrune::commands::embeddings
