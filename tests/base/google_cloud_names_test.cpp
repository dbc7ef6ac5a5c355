// Names that become part of a Google Cloud address: what passes, what is refused, and how a
// path segment is encoded.

#include "base/google_cloud_names.h"

#include <gtest/gtest.h>

#include <string>

namespace kestrune::base {
namespace {

TEST(GoogleCloudNames, LocationsAreRegionNamesOnly) {
  for (const char* good : {"us-central1", "europe-west4", "global"}) EXPECT_TRUE(is_valid_gcp_location(good)) << good;
  for (const char* bad : {"", "US-central1", "evil.com/x", "a b", "us-central1.", "x@y", "-\n"})
    EXPECT_FALSE(is_valid_gcp_location(bad)) << bad;
}

TEST(GoogleCloudNames, ProjectIdsFollowTheGcloudRule) {
  for (const char* good : {"my-project-123", "example.com:scoped-id", "0start"})
    EXPECT_TRUE(is_valid_gcp_project_id(good)) << good;
  for (const char* bad : {"", "-leading", "Upper", "a/b", "a b", "proj%2F"}) EXPECT_FALSE(is_valid_gcp_project_id(bad)) << bad;
  EXPECT_TRUE(is_valid_gcp_project_id(std::string(100, 'a')));
  EXPECT_FALSE(is_valid_gcp_project_id(std::string(101, 'a')));
}

TEST(GoogleCloudNames, EncodesAllButUnreservedAndFillsTheLocation) {
  EXPECT_EQ(percent_encode_component("a-b_c.d~E9"), "a-b_c.d~E9");
  EXPECT_EQ(percent_encode_component("../x y:z/é"), "..%2Fx%20y%3Az%2F%C3%A9");
  EXPECT_EQ(with_gcp_location("https://{location}-aiplatform.googleapis.com", "us-east1"),
            "https://us-east1-aiplatform.googleapis.com");
  EXPECT_EQ(with_gcp_location("http://127.0.0.1:9000", "us-east1"), "http://127.0.0.1:9000");
}

}  // namespace
}  // namespace kestrune::base
