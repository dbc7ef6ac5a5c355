#include "commands/cloudflare_pages/site_secrets.h"

#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/objects.h>
#include <openssl/x509.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <climits>
#include <cstddef>
#include <vector>

#include <nlohmann/json.hpp>

namespace kestrune::commands::cloudflare_pages {
namespace {

constexpr std::string_view kSpace = " \t\r\n";

bool holds_pem_private_key(std::string_view content) {
  constexpr std::string_view kBegin = "-----BEGIN ";
  for (auto at = content.find(kBegin); at != std::string_view::npos; at = content.find(kBegin, at + 1)) {
    // The label is on the BEGIN line itself.
    const std::string_view line = content.substr(at + kBegin.size(), 80);
    const auto end = line.find("-----");
    if (end == std::string_view::npos) continue;
    const std::string_view label = line.substr(0, end);
    if (label.find('\n') == std::string_view::npos && label.contains("PRIVATE KEY")) return true;
  }
  return false;
}

// Whether `each` holds for the value (its first position) of some place where `quoted`
// ("\"name\"") stands as a JSON member name.
template <class Each>
bool any_member_value(std::string_view content, std::string_view quoted, Each&& each) {
  for (auto at = content.find(quoted); at != std::string_view::npos; at = content.find(quoted, at + 1)) {
    const auto colon = content.find_first_not_of(kSpace, at + quoted.size());
    if (colon == std::string_view::npos || content[colon] != ':') continue;
    if (each(content.find_first_not_of(kSpace, colon + 1))) return true;
  }
  return false;
}

bool has_member(std::string_view content, std::string_view quoted) {
  return any_member_value(content, quoted, [](std::size_t) { return true; });
}

// A member whose value is a text that is not empty.
bool has_text_member(std::string_view content, std::string_view quoted) {
  return any_member_value(content, quoted, [&](std::size_t value) {
    return value != std::string_view::npos && content[value] == '"' && value + 1 < content.size() &&
           content[value + 1] != '"';
  });
}

// The size of the DER element at the start of `content`, header and value; 0 when its length
// cannot be read.
std::size_t der_element_size(std::string_view content) {
  if (content.size() < 2) return 0;
  const auto first = static_cast<unsigned char>(content[1]);
  if (first < 0x80) return 2 + first;
  const std::size_t count = first & 0x7fU;
  if (count == 0 || count > 4 || content.size() < 2 + count) return 0;
  std::size_t length = 0;
  for (std::size_t i = 0; i < count; ++i) length = length << 8 | static_cast<unsigned char>(content[2 + i]);
  return 2 + count + length;
}

// The whole of `bytes` is what `parse` reads.
template <class T, class Parse, class Free>
bool parses_whole(std::string_view bytes, Parse parse, Free free) {
  const auto* start = reinterpret_cast<const unsigned char*>(bytes.data());
  const unsigned char* at = start;
  T* parsed = parse(nullptr, &at, static_cast<long>(bytes.size()));
  if (parsed == nullptr) return false;
  const bool whole = at == start + bytes.size();
  free(parsed);
  return whole;
}

// An EncryptedPrivateKeyInfo is a DigestInfo's shape too: its algorithm must be a password-based
// encryption.
bool is_encrypted_pkcs8(std::string_view bytes) {
  const auto* at = reinterpret_cast<const unsigned char*>(bytes.data());
  X509_SIG* sig = d2i_X509_SIG(nullptr, &at, static_cast<long>(bytes.size()));
  if (sig == nullptr) return false;
  bool found = false;
  if (at == reinterpret_cast<const unsigned char*>(bytes.data()) + bytes.size()) {
    const X509_ALGOR* algorithm = nullptr;
    X509_SIG_get0(sig, &algorithm, nullptr);
    const ASN1_OBJECT* oid = nullptr;
    X509_ALGOR_get0(&oid, nullptr, nullptr, algorithm);
    found = EVP_PBE_find(EVP_PBE_TYPE_OUTER, OBJ_obj2nid(oid), nullptr, nullptr, nullptr) == 1;
  }
  X509_SIG_free(sig);
  return found;
}

// The file is one DER SEQUENCE, whole, that reads as a private key. A certificate, a public key
// or parameters never read as one: each form's structure is checked, not a mark.
bool is_der_private_key(std::string_view content) {
  if (content.size() < 8 || content.size() > static_cast<std::size_t>(LONG_MAX)) return false;
  if (static_cast<unsigned char>(content[0]) != 0x30 || der_element_size(content) != content.size()) return false;
  const bool found = parses_whole<PKCS8_PRIV_KEY_INFO>(content, d2i_PKCS8_PRIV_KEY_INFO, PKCS8_PRIV_KEY_INFO_free) ||
                     is_encrypted_pkcs8(content) ||
                     parses_whole<EVP_PKEY>(content, d2i_AutoPrivateKey, EVP_PKEY_free);
  ERR_clear_error();  // the failed tries leave their errors on this thread's queue
  return found;
}

// One object with both: a public key beside an icon's path data ("d" in SVG) is no private key.
// Walked without recursion, however deep the file nests.
bool holds_private_jwk_object(const nlohmann::json& root) {
  std::vector<const nlohmann::json*> pending = {&root};
  while (!pending.empty()) {
    const nlohmann::json& value = *pending.back();
    pending.pop_back();
    if (value.is_object()) {
      const auto kty = value.find("kty");
      const auto d = value.find("d");
      if (kty != value.end() && kty->is_string() && d != value.end() && d->is_string() &&
          !d->get_ref<const std::string&>().empty())
        return true;
    }
    if (value.is_structured())
      for (const auto& element : value) pending.push_back(&element);
  }
  return false;
}

bool holds_jwk_private_part(std::string_view content) {
  if (!has_member(content, "\"kty\"") || !has_text_member(content, "\"d\"")) return false;
  // A key written into a script is not JSON on its own: the two members then decide.
  const auto parsed = nlohmann::json::parse(content, nullptr, false);
  return parsed.is_discarded() || holds_private_jwk_object(parsed);
}

bool holds_refresh_token(std::string_view content) {
  return has_text_member(content, "\"refresh_token\"") || has_text_member(content, "\"refreshToken\"");
}

std::string_view trimmed(std::string_view text) {
  const auto start = text.find_first_not_of(kSpace);
  if (start == std::string_view::npos) return {};
  return text.substr(start, text.find_last_not_of(kSpace) - start + 1);
}

std::string_view unquoted(std::string_view text) {
  if (text.size() >= 2 && (text.front() == '"' || text.front() == '\'') && text.back() == text.front())
    return text.substr(1, text.size() - 2);
  return text;
}

// One YAML line as key and value ("  - token: abc" gives "token" and "abc"); no key when the line
// holds none.
struct YamlLine {
  bool top_level = false;
  std::string_view key;
  std::string_view value;
};

YamlLine yaml_line(std::string_view line) {
  YamlLine out;
  out.top_level = !line.empty() && line.front() != ' ' && line.front() != '\t';
  std::string_view rest = trimmed(line);
  if (rest.starts_with("- ")) rest = trimmed(rest.substr(2));
  if (rest.starts_with('#')) return out;
  const auto colon = rest.find(':');
  if (colon == std::string_view::npos) return out;
  out.key = unquoted(trimmed(rest.substr(0, colon)));
  std::string_view value = trimmed(rest.substr(colon + 1));
  if (value.starts_with('#')) value = {};
  out.value = unquoted(value);
  return out;
}

bool holds_kubeconfig_credential(std::string_view content) {
  if (!content.contains("kind:") && !content.contains("clusters:")) return false;
  static constexpr std::array<std::string_view, 6> kCredentials = {
      "token", "password", "client-key-data", "id-token", "access-token", "refresh-token"};
  bool config = false, clusters = false, users = false, credential = false;
  for (std::size_t start = 0; start < content.size();) {
    auto end = content.find('\n', start);
    if (end == std::string_view::npos) end = content.size();
    const auto line = yaml_line(content.substr(start, end - start));
    start = end + 1;
    if (line.key.empty()) continue;
    if (line.top_level) {
      config = config || (line.key == "kind" && line.value == "Config");
      clusters = clusters || line.key == "clusters";
      users = users || line.key == "users";
    } else if (!line.value.empty() && std::ranges::find(kCredentials, line.key) != kCredentials.end()) {
      credential = true;
    }
    if (credential && (config || (clusters && users))) return true;
  }
  return false;
}

bool equals_without_case(std::string_view a, std::string_view b) {
  return std::ranges::equal(a, b, [](char x, char y) { return std::tolower(static_cast<unsigned char>(x)) ==
                                                              std::tolower(static_cast<unsigned char>(y)); });
}

// `define('DB_PASSWORD', ...)`: PHP's function names have no case, its constants' names do.
bool holds_php_database_password(std::string_view content) {
  constexpr std::string_view kName = "DB_PASSWORD";
  for (auto at = content.find(kName); at != std::string_view::npos; at = content.find(kName, at + 1)) {
    if (at == 0 || (content[at - 1] != '\'' && content[at - 1] != '"')) continue;
    const char quote = content[at - 1];
    if (at + kName.size() >= content.size() || content[at + kName.size()] != quote) continue;
    const std::string_view before = content.substr(0, at - 1);
    const auto open = before.find_last_not_of(kSpace);
    if (open == std::string_view::npos || before[open] != '(') continue;
    const std::string_view call = before.substr(0, open);
    const auto name_end = call.find_last_not_of(kSpace);
    if (name_end == std::string_view::npos || name_end + 1 < 6) continue;
    const std::size_t name_start = name_end + 1 - 6;
    if (name_start > 0 && (std::isalnum(static_cast<unsigned char>(call[name_start - 1])) ||
                           call[name_start - 1] == '_'))
      continue;
    if (equals_without_case(call.substr(name_start, 6), "define")) return true;
  }
  return false;
}

}  // namespace

bool holds_secret(std::string_view content) {
  return holds_pem_private_key(content) || has_member(content, "\"private_key\"") || is_der_private_key(content) ||
         holds_jwk_private_part(content) || holds_refresh_token(content) || holds_kubeconfig_credential(content) ||
         holds_php_database_password(content);
}

}  // namespace kestrune::commands::cloudflare_pages
