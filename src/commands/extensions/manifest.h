#pragma once
// User extensions: the manifest records, the rules a manifest meets before it is stored, the
// extensions folder and its loader, the agent tools the manifests declare, and the response paths
// that pick one value out of a JSON reply.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "records/records.h"

namespace kestrune::commands::extensions {

inline constexpr std::string_view kLogTarget = "kestrune_lib::commands::user_extensions";

using TextMap = std::map<std::string, std::string>;

struct WidgetDataSource {
  std::string source_type;
  std::optional<std::string> name;
  std::optional<nlohmann::json> args;
  std::optional<std::string> url;
  std::optional<std::string> method;
  std::optional<TextMap> headers;
  std::optional<std::string> response_path;
  std::optional<nlohmann::json> value;
  std::optional<std::uint64_t> refresh_seconds;
};
inline auto describe(records::For<WidgetDataSource> r) {
  using R = WidgetDataSource;
  return r.record("WidgetDataSource", r.required("sourceType", &R::source_type), r.optional("name", &R::name),
                  r.optional("args", &R::args), r.optional("url", &R::url), r.optional("method", &R::method),
                  r.optional("headers", &R::headers), r.optional("responsePath", &R::response_path),
                  r.optional("value", &R::value), r.optional("refreshSeconds", &R::refresh_seconds));
}

struct ExtensionWidget {
  std::string id;
  std::string widget_type;
  std::string title;
  std::uint32_t span = 1;
  WidgetDataSource source;
  nlohmann::json config;
};
inline auto describe(records::For<ExtensionWidget> r) {
  using R = ExtensionWidget;
  return r.record("ExtensionWidget", r.required("id", &R::id), r.required("widgetType", &R::widget_type),
                  r.required("title", &R::title), r.defaulted("span", &R::span), r.required("source", &R::source),
                  r.defaulted("config", &R::config));
}

struct ExtensionPanel {
  std::string id;
  std::string label;
  std::vector<ExtensionWidget> widgets;
};
inline auto describe(records::For<ExtensionPanel> r) {
  using R = ExtensionPanel;
  return r.record("ExtensionPanel", r.required("id", &R::id), r.required("label", &R::label),
                  r.required("widgets", &R::widgets));
}

struct HttpToolConfig {
  std::string url;
  std::string method;
  std::optional<TextMap> headers;
  std::optional<std::string> body_template;
  std::optional<std::string> response_path;
};
inline auto describe(records::For<HttpToolConfig> r) {
  using R = HttpToolConfig;
  return r.record("HttpToolConfig", r.required("url", &R::url), r.required("method", &R::method),
                  r.defaulted("headers", &R::headers), r.optional("bodyTemplate", &R::body_template),
                  r.optional("responsePath", &R::response_path));
}

struct DelegateToolConfig {
  std::string tool;
  TextMap arg_mapping;
};
inline auto describe(records::For<DelegateToolConfig> r) {
  using R = DelegateToolConfig;
  return r.record("DelegateToolConfig", r.required("tool", &R::tool), r.required("argMapping", &R::arg_mapping));
}

struct ExtensionToolDef {
  std::string name;
  std::string description;
  std::string tool_type;
  std::string permission;
  std::optional<HttpToolConfig> http;
  std::optional<DelegateToolConfig> delegate;
  nlohmann::json parameters;
};
inline auto describe(records::For<ExtensionToolDef> r) {
  using R = ExtensionToolDef;
  return r.record("ExtensionToolDef", r.required("name", &R::name), r.required("description", &R::description),
                  r.required("toolType", &R::tool_type), r.required("permission", &R::permission),
                  r.optional("http", &R::http), r.optional("delegate", &R::delegate),
                  r.defaulted("parameters", &R::parameters));
}

struct UserExtensionManifest {
  std::string id;
  std::string name;
  std::string description;
  std::string version;
  std::string icon;
  std::string accent;
  std::vector<ExtensionPanel> panels;
  std::vector<ExtensionToolDef> tools;
};
inline auto describe(records::For<UserExtensionManifest> r) {
  using R = UserExtensionManifest;
  return r.record("UserExtensionManifest", r.required("id", &R::id), r.required("name", &R::name),
                  r.required("description", &R::description), r.required("version", &R::version),
                  r.required("icon", &R::icon), r.required("accent", &R::accent), r.required("panels", &R::panels),
                  r.defaulted("tools", &R::tools));
}

// One tool of an installed extension as the model is offered it.
struct ExtensionAgentTool {
  std::string name;
  nlohmann::json definition;  // "type" "function", "name", "description", "parameters"
  std::string permission;
};

// Nothing when valid, else the text of the first broken rule.
std::optional<std::string> validate_extension_id(std::string_view id);
std::optional<std::string> validate_manifest(const UserExtensionManifest& manifest);

// HOME's ".kestrune/extensions" (relative when HOME is empty); none when HOME is unset.
std::optional<std::filesystem::path> extensions_dir();
// "{extensions folder}/{id}/manifest.json"; none when HOME is unset.
std::optional<std::filesystem::path> manifest_path(std::string_view id);
// Removes the temporary files that manifest saves, cut short by a run that has ended, left in the
// extensions' folders.
void sweep_stale_files();

// Every installed manifest, sorted by `name` in byte order; a manifest that cannot be read or
// decoded is skipped with a warning.
std::expected<std::vector<UserExtensionManifest>, std::string> load_user_extensions();
// The tools of every installed extension, in load order; none when loading fails.
std::vector<ExtensionAgentTool> extension_tools_for_agent();
// The `permission` of the first installed tool of that name.
std::optional<std::string> extension_tool_permission(std::string_view tool_name);

// A copy of what `path` names in `value` ("data.items[0].price"), null when it names nothing.
nlohmann::json extract_json_path(const nlohmann::json& value, std::string_view path);

// Validates and stores a manifest: "Extension '{name}' saved to {path}", or the failure text.
std::expected<std::string, std::string> save_user_extension(const UserExtensionManifest& manifest);
std::expected<std::string, std::string> delete_user_extension(std::string_view extension_id);

// The agent's generate_extension: decodes the text, stores the manifest with every tool's
// permission "graylist", and answers the summary for the model.
std::expected<std::string, std::string> create_extension(std::string_view manifest_json);

}  // namespace kestrune::commands::extensions
