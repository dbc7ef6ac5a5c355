#pragma once
// The content-security-policy source for a script: "'sha256-" + Base64(SHA-256) + "'".

#include <string>
#include <string_view>

namespace kestrune::config::asset_pack {

std::string sha256_policy_source(std::string_view script);

}  // namespace kestrune::config::asset_pack
