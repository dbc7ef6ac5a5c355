#pragma once
// "opener": open_url {url, with?} opens a link with the desktop's handler (or the named
// program) when the opener's link scope admits it, else answers "Not allowed to open url …";
// reveal_item_in_dir {path} shows a file in the file manager; open_path {path, with?} opens a
// file when a path scope admits it.

#include <memory>

#include "shell/plugin.h"
#include "shell/plugins/launcher.h"

namespace kestrune::shell::plugins {

std::shared_ptr<Plugin> make_opener_plugin(std::shared_ptr<Launcher> launcher = system_launcher());

// "file://" + the absolute path with every byte outside the unreserved set and "/" escaped.
std::string file_uri(std::string_view absolute_path);

}  // namespace kestrune::shell::plugins
