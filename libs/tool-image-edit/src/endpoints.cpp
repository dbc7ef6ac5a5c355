#include "runtime/cell.h"
#include "tool_image_edit/image_edit.h"

namespace image_edit {

Endpoints endpoints() { return kestrune::runtime::process_cell<Endpoints>().get(); }
void set_endpoints(Endpoints value) { kestrune::runtime::process_cell<Endpoints>().set(std::move(value)); }

}  // namespace image_edit
