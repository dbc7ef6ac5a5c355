#include "runtime/cell.h"
#include "tool_text_gen/text_gen.h"

namespace text_gen {

Endpoints endpoints() { return kestrune::runtime::process_cell<Endpoints>().get(); }
void set_endpoints(Endpoints value) { kestrune::runtime::process_cell<Endpoints>().set(std::move(value)); }

}  // namespace text_gen
