// Arbitrary bytes as a glob and a text (split at the first line feed) through every glob syntax,
// and as an ignore file matched against a few paths: each compiles or reports an error, and
// matching never fails. A toolkit glob without wildcards or sets matches its own text.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "base/glob.h"
#include "base/ignore_rules.h"
#include "base/utf8.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace kestrune::base;
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const auto split = input.find('\n');
  const std::string_view pattern = input.substr(0, split);
  const std::string_view text = split == std::string_view::npos ? std::string_view() : input.substr(split + 1);
  for (auto syntax : {GlobSyntax::Labels, GlobSyntax::Paths, GlobSyntax::Toolkit}) {
    auto glob = GlobPattern::compile(pattern, syntax);
    if (!glob) {
      if (glob.error().empty()) std::abort();
      continue;
    }
    (void)glob->matches(text);
    const bool plain = pattern.find_first_of("*?[") == std::string_view::npos;
    if (syntax == GlobSyntax::Toolkit && plain && is_valid_utf8(pattern) && !glob->matches(pattern)) std::abort();
  }
  const auto rules = IgnoreRules::parse(input, "/root/project");
  for (std::string_view path : {"/root/project/a.log", "/root/project/src/build/x", "/elsewhere/a"}) {
    (void)rules.match_text(path, false);
    (void)rules.match_text(path, true);
  }
  return 0;
}
