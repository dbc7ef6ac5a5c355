#include "runtime/cell.h"
#include "tool_grok_voice/grok_voice.h"

namespace grok_voice {
namespace {

kestrune::runtime::Cell<Endpoints>& current() {
  static kestrune::runtime::Cell<Endpoints> value;
  return value;
}

}  // namespace

Endpoints endpoints() { return current().get(); }
void set_endpoints(Endpoints value) { current().set(std::move(value)); }

}  // namespace grok_voice
