#include "runtime/cell.h"
#include "tool_image_gen/image_gen.h"

namespace image_gen {
namespace {

kestrune::runtime::Cell<Endpoints>& current() {
  static kestrune::runtime::Cell<Endpoints> value;
  return value;
}

}  // namespace

Endpoints endpoints() { return current().get(); }
void set_endpoints(Endpoints value) { current().set(std::move(value)); }

}  // namespace image_gen
