#include "runtime/cell.h"
#include "tool_tts/tts.h"

namespace tts {
namespace {

kestrune::runtime::Cell<Endpoints>& current() {
  static kestrune::runtime::Cell<Endpoints> value;
  return value;
}

}  // namespace

Endpoints endpoints() { return current().get(); }
void set_endpoints(Endpoints value) { current().set(std::move(value)); }

}  // namespace tts
