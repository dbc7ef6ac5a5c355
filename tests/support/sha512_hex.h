#pragma once
// The SHA-512 of a file as hex, as sha512sum prints it (and as pnpm names its store's files); empty
// where it cannot be read.

#include <cstdio>
#include <filesystem>
#include <string>

namespace kestrune::testing {

inline std::string sha512_of(const std::filesystem::path& file) {
  const std::string command = "sha512sum '" + file.string() + "'";
  FILE* pipe = ::popen(command.c_str(), "r");
  std::string out(128, '\0');
  const std::size_t read = pipe ? std::fread(out.data(), 1, out.size(), pipe) : 0;
  if (pipe) ::pclose(pipe);
  out.resize(read);
  return out;
}

}  // namespace kestrune::testing
