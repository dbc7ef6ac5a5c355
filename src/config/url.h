#pragma once
// A small absolute-URL parser for the built-in addresses of the configuration.

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

namespace kestrune::config {

struct ParsedUrl {
  std::string scheme;  // lower case
  std::string host;    // lower case; empty for addresses without an authority ("mailto:x")
  std::optional<std::uint16_t> port;
  std::string path;    // "/" when an authority is given without a path
  std::string query;   // without "?"
  std::string fragment;
};

std::expected<ParsedUrl, std::string> parse_url(std::string_view text);

}  // namespace kestrune::config
