#include "runtime/cell.h"
#include "tool_music_gen/music_gen.h"

namespace music_gen {
namespace {

kestrune::runtime::Cell<Endpoints>& current() {
  static kestrune::runtime::Cell<Endpoints> value;
  return value;
}

}  // namespace

Endpoints endpoints() { return current().get(); }
void set_endpoints(Endpoints value) { current().set(std::move(value)); }

}  // namespace music_gen
