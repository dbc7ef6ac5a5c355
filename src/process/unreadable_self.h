#pragma once
// Keeps this program's own memory and environment (its keys among them) from the programs it
// starts: a child that runs as the same user, such as code a model wrote, cannot open
// /proc/<ours>/environ or /proc/<ours>/mem, nor attach to us. A started program is readable
// again once it has executed, so children themselves work as before.

namespace kestrune::process {

// Marks the process not dumpable (which also ends its core dumps). Call first in `main`, before
// any thread starts. False when the system refused it.
bool make_unreadable_to_children();

}  // namespace kestrune::process
