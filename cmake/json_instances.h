// The JSON library's classes are instantiated once, in json_instances.cpp, instead of in every
// file that parses or builds a value: most of an object file's code was otherwise these same
// functions, compiled again for each file. Included through the shared precompiled header.
#pragma once

#include <map>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#define KESTRUNE_JSON_INSTANCES(kind)                                                                    \
  kind template class nlohmann::basic_json<>;                                                            \
  kind template class std::vector<nlohmann::json>;                                                       \
  kind template class std::map<std::string, nlohmann::json, std::less<>>;                                \
  kind template class nlohmann::detail::iter_impl<const nlohmann::json>;                                 \
  kind template class nlohmann::detail::serializer<nlohmann::json>;                                      \
  kind template class nlohmann::detail::json_sax_dom_parser<nlohmann::json>;                             \
  kind template class nlohmann::detail::json_sax_dom_callback_parser<nlohmann::json>;                    \
  /* text given as a string_view or a C string, and as a std::string */                                  \
  kind template class nlohmann::detail::lexer<nlohmann::json,                                            \
                                              nlohmann::detail::iterator_input_adapter<const char*>>;    \
  kind template class nlohmann::detail::parser<nlohmann::json,                                           \
                                               nlohmann::detail::iterator_input_adapter<const char*>>;   \
  kind template class nlohmann::detail::lexer<                                                           \
      nlohmann::json, nlohmann::detail::iterator_input_adapter<std::string::const_iterator>>;            \
  kind template class nlohmann::detail::parser<                                                          \
      nlohmann::json, nlohmann::detail::iterator_input_adapter<std::string::const_iterator>>;

#ifndef KESTRUNE_JSON_INSTANCES_DEFINE
KESTRUNE_JSON_INSTANCES(extern)
#endif
