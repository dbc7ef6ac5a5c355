#pragma once
// The built-in templates as the user interface receives them: names, descriptions, categories and
// parameters only; the prompts, schemas and styles behind them stay with the toolkits.

#include <string>
#include <vector>

#include "records/records.h"

namespace kestrune::commands::models {

struct TemplateParameterInfo {
  std::string name;
  std::string description;
  std::string default_value;
  std::vector<std::string> options;
};
inline auto describe(records::For<TemplateParameterInfo> r) {
  return r.record("TemplateParameterInfo", r.required("name", &TemplateParameterInfo::name),
                  r.required("description", &TemplateParameterInfo::description),
                  r.required("defaultValue", &TemplateParameterInfo::default_value),
                  r.required("options", &TemplateParameterInfo::options));
}

struct TextTemplateInfo {
  std::string name;
  std::string description;
  std::string category;
  std::vector<TemplateParameterInfo> parameters;
};
inline auto describe(records::For<TextTemplateInfo> r) {
  return r.record("TextTemplateInfo", r.required("name", &TextTemplateInfo::name),
                  r.required("description", &TextTemplateInfo::description),
                  r.required("category", &TextTemplateInfo::category),
                  r.required("parameters", &TextTemplateInfo::parameters));
}

struct StructuredTemplateInfo {
  std::string name;
  std::string description;
  std::string category;
  std::string schema_name;
  std::vector<TemplateParameterInfo> parameters;
};
inline auto describe(records::For<StructuredTemplateInfo> r) {
  return r.record("StructuredTemplateInfo", r.required("name", &StructuredTemplateInfo::name),
                  r.required("description", &StructuredTemplateInfo::description),
                  r.required("category", &StructuredTemplateInfo::category),
                  r.required("schemaName", &StructuredTemplateInfo::schema_name),
                  r.required("parameters", &StructuredTemplateInfo::parameters));
}

// An image or video style.
struct StyleTemplateInfo {
  std::string name;
  std::string description;
  std::string category;
};
inline auto describe(records::For<StyleTemplateInfo> r) {
  return r.record("StyleTemplateInfo", r.required("name", &StyleTemplateInfo::name),
                  r.required("description", &StyleTemplateInfo::description),
                  r.required("category", &StyleTemplateInfo::category));
}

}  // namespace kestrune::commands::models
