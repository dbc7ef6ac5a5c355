#include "config/asset_pack/policy_hash.h"

#include <openssl/sha.h>

#include "base/base64.h"

namespace kestrune::config::asset_pack {

std::string sha256_policy_source(std::string_view script) {
  unsigned char digest[SHA256_DIGEST_LENGTH];
  SHA256(reinterpret_cast<const unsigned char*>(script.data()), script.size(), digest);
  return "'sha256-" +
         base::base64_encode(std::string_view(reinterpret_cast<const char*>(digest), sizeof digest)) +
         "'";
}

}  // namespace kestrune::config::asset_pack
