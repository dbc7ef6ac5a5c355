#include "runtime/cell.h"
#include "tool_video_gen/video_gen.h"

namespace video_gen {

Endpoints endpoints() { return kestrune::runtime::process_cell<Endpoints>().get(); }
void set_endpoints(Endpoints value) { kestrune::runtime::process_cell<Endpoints>().set(std::move(value)); }

}  // namespace video_gen
