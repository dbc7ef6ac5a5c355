#include "process/unreadable_self.h"

#include <sys/prctl.h>

namespace kestrune::process {

bool make_unreadable_to_children() { return ::prctl(PR_SET_DUMPABLE, 0, 0, 0, 0) == 0; }

}  // namespace kestrune::process
