#pragma once
// The folders this program keeps keys and credentials in, which no agent tool reads: the
// application data folder (db_config.json with the external database's credentials, the compute
// instances' SSH keys, the stored settings), the bridge's keystore folder (its signing seed and
// paired devices) and the extensions folder (manifests with their configured request headers).
// Read afresh from the environment on every call.

#include <filesystem>
#include <vector>

namespace kestrune::base {

// $XDG_DATA_HOME (when absolute, else $HOME/.local/share)/<identifier>, $HOME/.krn-bridge and
// $HOME/.kestrune/extensions; the HOME ones left out while HOME is unset or empty.
std::vector<std::filesystem::path> app_key_folders();

// `path` (absolute) is one of those folders or lies in one, by the folders as written and by their
// real paths.
bool in_app_key_folder(const std::filesystem::path& path);

// Each of those folders as written (normalised) and by its real path: for a caller that asks of
// many paths in one go, so that the folders are resolved once.
std::vector<std::filesystem::path> app_key_folder_forms();

// `path` (absolute) is one of `forms` (app_key_folder_forms()) or lies in one.
bool in_folders(const std::filesystem::path& path, const std::vector<std::filesystem::path>& forms);

}  // namespace kestrune::base
