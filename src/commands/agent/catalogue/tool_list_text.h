#pragma once
// A request's tool list written as one JSON array: whole encoded sets, single encoded entries
// (after a request's filters) and values made for the request, in the order they are added. The
// bytes are those of encode_tool_list() over the same values.

#include <initializer_list>
#include <string>

#include "commands/agent/catalogue/encoded_tool_sets.h"
#include "commands/agent/catalogue/tool_definition.h"

namespace kestrune::commands::agent::catalogue {

class ToolListText {
 public:
  ToolListText();

  void add(ToolSet set);
  // The entries of `set` that `keep(entry)` accepts, in the set's order.
  template <class Keep>
  void add_if(ToolSet set, Keep&& keep) {
    for (const auto& entry : encoded_tool_set(set).entries)
      if (keep(entry)) add(entry);
  }
  void add(const EncodedTool& entry);
  void add(const ToolDefinition& value);

  // The closed array; the writer starts again from an empty list.
  std::string finish();

 private:
  void separate();

  std::string text_;
  bool empty_ = true;
};

// The sets joined in the given order.
std::string join_tool_sets(std::initializer_list<ToolSet> sets);

}  // namespace kestrune::commands::agent::catalogue
