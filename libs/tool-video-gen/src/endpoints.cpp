#include "runtime/cell.h"
#include "tool_video_gen/video_gen.h"

namespace video_gen {
namespace {

kestrune::runtime::Cell<Endpoints>& current() {
  static kestrune::runtime::Cell<Endpoints> value;
  return value;
}

}  // namespace

Endpoints endpoints() { return current().get(); }
void set_endpoints(Endpoints value) { current().set(std::move(value)); }

}  // namespace video_gen
