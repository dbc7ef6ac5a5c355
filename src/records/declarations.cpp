#include <string>

#include "records/schema.h"

namespace kestrune::records {

void finish_record_decl(RecordDecl& decl, std::string_view prefix, std::string_view name) {
  decl.name = name;
  decl.expectation = std::string(prefix) + std::string(name);
  const std::size_t n = decl.fields.size();
  decl.array_expectation = decl.expectation + " with " + std::to_string(n) + (n == 1 ? " element" : " elements");
}

void finish_enum_decl(EnumDecl& decl) {
  switch (decl.tagging) {
    case Tagging::named: break;
    case Tagging::internal: decl.expectation = "internally tagged enum " + decl.name; break;
    case Tagging::adjacent: decl.expectation = "adjacently tagged enum " + decl.name; break;
  }
  for (auto& variant : decl.variants)
    if (variant.data == VariantDecl::Data::fields)
      finish_record_decl(variant.fields, "struct variant ", decl.name + "::" + variant.type_name);
}

}  // namespace kestrune::records
