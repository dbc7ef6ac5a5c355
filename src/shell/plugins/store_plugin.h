#pragma once
// "store": named key-value stores kept as JSON files in the application data folder.
//
// Commands (arguments by key; `rid` is the number `load` answers):
//   load {path, defaults?, autoSave?, createNew?} → rid   autoSave: false, true (100 ms) or ms
//   get_store {path} → rid | null
//   set {rid, key, value}          get {rid, key} → [value, exists]
//   has {rid, key} → bool          delete {rid, key} → bool (whether it existed)
//   clear {rid}  (no keys left)    reset {rid}  (back to the defaults)
//   keys / values / entries / length {rid}
//   reload {rid}  (read the file again)        save {rid}  (write the file now)
// `path` is relative to the data folder and stays inside it. Files are written atomically.

#include <filesystem>
#include <memory>
#include <optional>

#include "shell/plugin.h"

namespace kestrune::shell::plugins {

struct StoreOptions {
  // Where store files live; by default the application data folder.
  std::optional<std::filesystem::path> folder;
};

std::shared_ptr<Plugin> make_store_plugin(StoreOptions options = {});

}  // namespace kestrune::shell::plugins
