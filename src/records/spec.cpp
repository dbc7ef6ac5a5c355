/*
 * Composes the expectation phrases of record and enum specs from their names, reusing the record
 * code for enum variants that carry fields.
 */
#include <string>

#include "records/schema.h"

namespace kestrune::records {

void complete_record_spec(RecordSpec& spec, std::string_view prefix, std::string_view name) {
  spec.name = name;
  spec.expectation = std::string(prefix) + std::string(name);
  const std::size_t n = spec.fields.size();
  // Only a count of one takes the singular; zero gives "with 0 elements".
  spec.array_expectation = spec.expectation + " with " + std::to_string(n) + (n == 1 ? " element" : " elements");
}

void complete_enum_spec(EnumSpec& spec) {
  switch (spec.tagging) {
    // The expectation already in the spec is left as it is.
    case Tagging::named: break;
    case Tagging::internal: spec.expectation = "internally tagged enum " + spec.name; break;
    case Tagging::adjacent: spec.expectation = "adjacently tagged enum " + spec.name; break;
  }
  for (auto& variant : spec.variants)
    if (variant.data == VariantSpec::Data::fields)
      complete_record_spec(variant.fields, "struct variant ", spec.name + "::" + variant.type_name);
}

}  // namespace kestrune::records
