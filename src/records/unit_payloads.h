#pragma once
// Enums whose unit values, when named by an object's one key, take an empty object as that key's
// value as well as null ({"docker": {}} as much as {"docker": null}). Every other enum takes null
// only. An enum's describe() names it here before anything is read with it.

#include <string_view>

namespace kestrune::records {

void allow_empty_object_payloads(std::string_view enum_name);
bool allows_empty_object_payloads(std::string_view enum_name);

}  // namespace kestrune::records
