#pragma once
// Models asked for JSON often wrap it in a Markdown code fence; this removes one such fence.

#include <string>
#include <string_view>

namespace kestrune::providers::openai {

// The reply trimmed; when it begins with a fence ("```json" or "```"), the fence and a closing
// "```" at its very end are removed and the inside is trimmed.
std::string strip_code_fences(std::string_view reply);

}  // namespace kestrune::providers::openai
