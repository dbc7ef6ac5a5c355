#pragma once
// Media commands through a headless shell that answers only the media areas' commands: the engine
// in memory for the usage rows, one loopback fake standing in for the maker's service and the
// providers.
#include "commands/media_shell.h"
#include "commands/service_shell_fixture.h"

namespace kestrune::testing {

class MediaServiceTest : public ServiceShellTest<&make_media_shell> {};

}  // namespace kestrune::testing
