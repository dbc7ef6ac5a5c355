#include "runtime/cell.h"
#include "tool_grok_voice/grok_voice.h"

namespace grok_voice {

Endpoints endpoints() { return kestrune::runtime::process_cell<Endpoints>().get(); }
void set_endpoints(Endpoints value) { kestrune::runtime::process_cell<Endpoints>().set(std::move(value)); }

}  // namespace grok_voice
