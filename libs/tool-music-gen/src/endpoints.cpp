#include "runtime/cell.h"
#include "tool_music_gen/music_gen.h"

namespace music_gen {

Endpoints endpoints() { return kestrune::runtime::process_cell<Endpoints>().get(); }
void set_endpoints(Endpoints value) { kestrune::runtime::process_cell<Endpoints>().set(std::move(value)); }

}  // namespace music_gen
