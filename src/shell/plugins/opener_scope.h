#pragma once
// The opener's scope test. The scopes granted to each call are held by the command authority the
// application configures (src/config, above the shell), so the authority answers this test and
// the opener finds it through the shell context.

#include <expected>
#include <optional>
#include <string>
#include <string_view>

namespace kestrune::shell::plugins {

// What the opener is asked to open.
enum class OpenTarget { Url, Path };

class OpenerScope {
 public:
  virtual ~OpenerScope() = default;
  // Nothing when the scopes that apply to the opener's `command` ("open_url", "open_path")
  // called from `window` by the page at `page_url` admit opening `target` with `with` (the
  // desktop's handler when none); else open_refusal, or why a scope's values did not decode.
  virtual std::expected<void, std::string> check_open(std::string_view command, std::string_view window,
                                                      std::string_view page_url, OpenTarget kind,
                                                      std::string_view target,
                                                      const std::optional<std::string>& with) const = 0;
};

// "Not allowed to open url <target>" ("path <target>"), with " with <program>" when one was named.
inline std::string open_refusal(OpenTarget kind, std::string_view target, const std::optional<std::string>& with) {
  std::string refusal = kind == OpenTarget::Url ? "Not allowed to open url " : "Not allowed to open path ";
  refusal += target;
  if (with) refusal += " with " + *with;
  return refusal;
}

}  // namespace kestrune::shell::plugins
