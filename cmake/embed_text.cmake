# Writes INPUT into OUTPUT as the body of `std::string_view NAME()` in namespace NAMESPACE, as
# one raw string literal. Run with `cmake -DINPUT=... -DOUTPUT=... -DNAMESPACE=... -DNAME=... -P`.
file(READ "${INPUT}" text)
get_filename_component(source_name "${INPUT}" NAME)
set(delimiter "kestrune_embed")
string(FIND "${text}" ")${delimiter}\"" clash)
if(NOT clash EQUAL -1)
  message(FATAL_ERROR "${INPUT} contains the raw string delimiter )${delimiter}\"")
endif()
file(WRITE "${OUTPUT}"
"// Generated from ${source_name}; do not edit.
#include <string_view>

namespace ${NAMESPACE} {

std::string_view ${NAME}() {
  static constexpr std::string_view text = R\"${delimiter}(${text})${delimiter}\";
  return text;
}

}  // namespace ${NAMESPACE}
")
