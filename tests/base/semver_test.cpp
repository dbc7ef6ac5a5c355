#include "base/semver.h"

#include <gtest/gtest.h>

#include <vector>

namespace kestrune::base {
namespace {

TEST(SemVer, ParsesAndOrders) {
  const SemVer current = *parse_semver("1.0.8");
  struct Case {
    const char* other;
    std::strong_ordering current_vs_other;
  };
  for (auto [other, expected] : {
           Case{"1.0.7", std::strong_ordering::greater},
           Case{"1.0.9", std::strong_ordering::less},
           Case{"1.1.0", std::strong_ordering::less},
           Case{"0.99.99", std::strong_ordering::greater},
           Case{"1.0.8", std::strong_ordering::equal},
           Case{"1.0.8-rc.1", std::strong_ordering::greater},
           Case{"1.0.8-0", std::strong_ordering::greater},
           Case{"1.0.8+build.5", std::strong_ordering::equal},
           Case{"2.0.0-alpha", std::strong_ordering::less},
       }) {
    auto parsed = parse_semver(other);
    ASSERT_TRUE(parsed) << other << ": " << parsed.error();
    EXPECT_EQ(current <=> *parsed, expected) << other;
  }
  // Pre-release precedence of Semantic Versioning 2.0.0, lowest first.
  std::vector<const char*> ascending = {"1.0.0-alpha", "1.0.0-alpha.1", "1.0.0-alpha.beta",
                                        "1.0.0-beta",  "1.0.0-beta.2",  "1.0.0-beta.11",
                                        "1.0.0-rc.1",  "1.0.0"};
  for (std::size_t i = 1; i < ascending.size(); ++i) {
    EXPECT_LT(*parse_semver(ascending[i - 1]), *parse_semver(ascending[i])) << ascending[i];
  }
  for (const char* bad : {"", "1", "1.0", "1.0.8.1", "01.0.8", "1.0.x", "1.0.8-", "1.0.8-01",
                          "1.0.8+", "1.0.8-a..b", "v1.0.8", "18446744073709551616.0.0"}) {
    EXPECT_FALSE(parse_semver(bad)) << bad;
  }
}

}  // namespace
}  // namespace kestrune::base
