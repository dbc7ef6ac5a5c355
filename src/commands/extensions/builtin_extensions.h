#pragma once
// The two extensions that ship with the program: the broker integration and the website builder.
// Their pages are pages of the interface itself; their tools are the executor's own.

#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "records/records.h"

namespace kestrune::commands::extensions {

struct BuiltinExtension {
  std::string id;
  std::string name;
  std::string description;
  std::string version;
  std::string icon;
  std::string accent;
  bool enabled_by_default = false;
  std::vector<std::string> required_keys;
  std::string route;
  std::vector<nlohmann::json> agent_tools;
  std::vector<std::string> whitelist_tools;
  std::vector<std::string> graylist_tools;
};
inline auto describe(records::For<BuiltinExtension> r) {
  using R = BuiltinExtension;
  return r.record("BuiltinExtension", r.required("id", &R::id), r.required("name", &R::name),
                  r.required("description", &R::description), r.required("version", &R::version),
                  r.required("icon", &R::icon), r.required("accent", &R::accent),
                  r.required("enabledByDefault", &R::enabled_by_default),
                  r.required("requiredKeys", &R::required_keys), r.required("route", &R::route),
                  r.required("agentTools", &R::agent_tools), r.required("whitelistTools", &R::whitelist_tools),
                  r.required("graylistTools", &R::graylist_tools));
}

// `trading` then `cloudflare_pages`, built afresh.
std::vector<BuiltinExtension> builtin_extensions();
}  // namespace kestrune::commands::extensions
