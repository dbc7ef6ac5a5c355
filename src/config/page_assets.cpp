#include "config/page_assets.h"

#include <algorithm>
#include <utility>

namespace kestrune::config {
namespace {

using Directive = std::pair<std::string, std::vector<std::string>>;

std::vector<std::string> split_sources(std::string_view text) {
  std::vector<std::string> out;
  std::size_t start = 0;
  while (start < text.size()) {
    auto end = text.find_first_of(" \t\n", start);
    if (end == std::string_view::npos) end = text.size();
    if (end > start) out.emplace_back(text.substr(start, end - start));
    start = end + 1;
  }
  return out;
}

std::vector<Directive> parse_policy(std::string_view policy) {
  std::vector<Directive> directives;
  std::size_t start = 0;
  while (start <= policy.size()) {
    auto end = policy.find(';', start);
    if (end == std::string_view::npos) end = policy.size();
    auto words = split_sources(policy.substr(start, end - start));
    if (!words.empty()) {
      std::string name = words.front();
      words.erase(words.begin());
      directives.emplace_back(std::move(name), std::move(words));
    }
    start = end + 1;
  }
  return directives;
}

std::string_view extension_of(std::string_view path) {
  auto slash = path.rfind('/');
  auto dot = path.rfind('.');
  if (dot == std::string_view::npos || (slash != std::string_view::npos && dot < slash)) return {};
  return path.substr(dot + 1);
}

}  // namespace

std::string mime_type_for(std::string_view path) {
  static constexpr std::pair<std::string_view, std::string_view> kTypes[] = {
      {"html", "text/html"},       {"js", "text/javascript"},  {"mjs", "text/javascript"},
      {"css", "text/css"},         {"json", "application/json"}, {"svg", "image/svg+xml"},
      {"png", "image/png"},        {"jpg", "image/jpeg"},        {"jpeg", "image/jpeg"},
      {"webp", "image/webp"},      {"ico", "image/x-icon"},      {"woff2", "font/woff2"},
      {"woff", "font/woff"},       {"wasm", "application/wasm"}, {"txt", "text/plain"},
      {"map", "application/json"},
  };
  std::string_view extension = extension_of(path);
  for (auto [known, type] : kTypes) {
    if (known == extension) return std::string(type);
  }
  return "application/octet-stream";
}

std::string policy_with_script_hashes(std::string_view policy,
                                      const std::vector<PolicyHash>& hashes) {
  auto directives = parse_policy(policy);
  auto named = [&](std::string_view name) {
    return std::ranges::find_if(directives, [&](const Directive& d) { return d.first == name; });
  };
  auto script = named("script-src");
  if (script == directives.end()) {
    auto fallback = named("default-src");
    Directive made{"script-src", fallback == directives.end() ? std::vector<std::string>{}
                                                              : fallback->second};
    directives.push_back(std::move(made));
    script = directives.end() - 1;
  }
  for (const auto& hash : hashes) {
    if (std::ranges::find(script->second, hash.text) == script->second.end()) {
      script->second.emplace_back(hash.text);
    }
  }
  std::string out;
  for (const auto& [name, sources] : directives) {
    if (!out.empty()) out += "; ";
    out += name;
    for (const auto& source : sources) out += " " + source;
  }
  return out;
}

std::optional<shell::Asset> PageAssets::get(std::string_view path) const {
  if (path == "/") path = "/index.html";
  auto bytes = table_->lookup_asset(path);
  if (!bytes) return std::nullopt;
  shell::Asset asset{std::move(*bytes), mime_type_for(path), std::nullopt};
  if (extension_of(path) == "html") {
    asset.content_security_policy = policy_with_script_hashes(policy_, table_->script_hashes_for(path));
  }
  return asset;
}

}  // namespace kestrune::config
