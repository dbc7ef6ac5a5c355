#pragma once
// Which PATH folders say something about the user's setup: everything but the system folders.

#include <string>
#include <string_view>
#include <vector>

namespace kestrune::base {

// False for an empty entry and for one that begins (exact case, prefix only) with a system
// folder: /usr/bin, /usr/sbin, /bin, /sbin, C:\Windows\system32, C:\Windows\System32.
bool is_notable_path_entry(std::string_view entry);

// The entries of a PATH value (split at every ":") that pass is_notable_path_entry, in PATH
// order, duplicates kept. `path` is empty when PATH is unset or not valid UTF-8.
std::vector<std::string> notable_path_entries(std::string_view path);

}  // namespace kestrune::base
