#pragma once
// Google Cloud names that end up inside addresses: a region becomes part of a host name and a
// project id part of a path, so both are checked before any address is built.

#include <string>
#include <string_view>

namespace kestrune::base {

// A region such as "us-central1": lower-case letters, digits and hyphens only.
bool is_valid_gcp_location(std::string_view location);

// Lower-case letters, digits, '-', '.' and ':' (domain-scoped ids), starting with a letter or digit,
// at most 100 characters.
bool is_valid_gcp_project_id(std::string_view id);

// Every byte but RFC 3986's unreserved characters as %XX: one path segment or query value.
std::string percent_encode_component(std::string_view text);

// The address with its "{location}" placeholder (Vertex AI's regional host) replaced.
std::string with_gcp_location(std::string address, std::string_view location);

}  // namespace kestrune::base
