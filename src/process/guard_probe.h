#pragma once
// Whether a library meant to keep other programs out of a process of the app (the engine host's
// preloaded one, the web processes' extension) is that library: one found where it belongs may
// be an empty file or another library, which the loader skips or loads without a word.

#include <filesystem>
#include <string_view>

namespace kestrune::process {

// The variable that names the descriptor a guard library writes its mark on, once it has made the
// process it was loaded into not dumpable. Set only for the check below.
inline constexpr const char* guard_mark_fd_variable = "KESTRUNE_GUARD_MARK_FD";

// How the process it guards loads the library.
enum class GuardLoad {
  preloaded,  // named in LD_PRELOAD, which parts names at blanks and colons (the engine host)
  opened,     // opened by its path (WebKit's extensions)
};

// Preloads `library` into a program that does nothing else (/bin/true, else /bin/sh) and reads
// what it writes on the descriptor guard_mark_fd_variable names: true when that is `mark`, so the
// file is the guard and it took effect. An empty file, another library or a guard that could not
// keep its process from other programs writes no mark; one that writes nothing within a few
// seconds is ended. A library `preloaded` is named as its process names it, so a path LD_PRELOAD
// cannot carry fails here too; one `opened` is given by descriptor, whatever its path holds.
bool is_guard_library(const std::filesystem::path& library, std::string_view mark, GuardLoad load);

}  // namespace kestrune::process
