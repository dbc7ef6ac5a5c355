#pragma once
// The one way to find the user's home folder and the temporary folder, and to expand a leading
// tilde in a path typed by the user or the model. Each call reads the environment afresh.

#include <filesystem>
#include <string>
#include <string_view>

namespace kestrune::platform {

// HOME as text (invalid UTF-8 replaced by U+FFFD); empty when HOME is unset or empty.
std::string home_dir();

// TMPDIR unchanged (an empty value stays empty); "/tmp" when TMPDIR is unset.
std::filesystem::path temp_dir();

// "~" gives HOME; "~/rest" gives HOME followed by "/rest" (no slash added or removed). Every
// other path, and every path while HOME is unset, comes back unchanged.
std::string expand_tilde(std::string_view path);

}  // namespace kestrune::platform
