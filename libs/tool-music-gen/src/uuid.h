#pragma once
// A random version-4 UUID in the 36-character lower-case form, for result ids.

#include <string>

namespace music_gen {
std::string new_uuid_v4();
}
