#pragma once
// The website builder's catalogue of built-in site templates, the scaffolder that fills one into a
// folder, and the text-change pass over an existing site.

#include <expected>
#include <filesystem>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "records/records.h"

namespace kestrune::commands::cloudflare_pages {

struct TemplateField {
  std::string key;
  std::string label;
  std::string field_type;  // "text", "textarea" or "color"
  std::string default_value;
};
inline auto describe(records::For<TemplateField> r) {
  using R = TemplateField;
  return r.record("TemplateField", r.required("key", &R::key), r.required("label", &R::label),
                  r.required("fieldType", &R::field_type), r.required("defaultValue", &R::default_value));
}

struct SiteTemplate {
  std::string id;
  std::string name;
  std::string description;
  std::string category;
  std::vector<TemplateField> customizable_fields;
};
inline auto describe(records::For<SiteTemplate> r) {
  using R = SiteTemplate;
  return r.record("SiteTemplate", r.required("id", &R::id), r.required("name", &R::name),
                  r.required("description", &R::description), r.required("category", &R::category),
                  r.required("customizableFields", &R::customizable_fields));
}

using TextMap = std::map<std::string, std::string>;

// The four templates, in catalogue order; a fresh copy on every call.
std::vector<SiteTemplate> site_templates();

// The page text of one template's file ("index.html" or "styles.css"); empty for anything else.
std::string_view site_page_text(std::string_view template_id, std::string_view file_name);

// Writes "index.html" and "styles.css" into `output_dir` (made when missing) with the
// placeholders filled from `customizations`, then from the fields' defaults, all HTML-escaped.
std::expected<std::vector<std::string>, std::string> scaffold_site(std::string_view template_id,
                                                                   const TextMap& customizations,
                                                                   const std::filesystem::path& output_dir);

std::string escape_html(std::string_view text);

// Replaces every search text by its replacement in every UTF-8 file below `dir`; the paths of the
// files that changed. Symbolic links are not followed, so a link cycle cannot trap the walk.
std::expected<std::vector<std::string>, std::string> apply_site_changes(const std::filesystem::path& dir,
                                                                        const TextMap& changes);

// "{key}({type})" per field.
std::vector<std::string> describe_template_fields(const std::vector<TemplateField>& fields);

// The members of a JSON object whose values are strings; anything else gives an empty map.
TextMap collect_string_members(const nlohmann::json& object);

}  // namespace kestrune::commands::cloudflare_pages
