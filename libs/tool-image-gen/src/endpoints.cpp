#include "runtime/cell.h"
#include "tool_image_gen/image_gen.h"

namespace image_gen {

Endpoints endpoints() { return kestrune::runtime::process_cell<Endpoints>().get(); }
void set_endpoints(Endpoints value) { kestrune::runtime::process_cell<Endpoints>().set(std::move(value)); }

}  // namespace image_gen
