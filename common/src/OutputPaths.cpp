// Comparing output paths with input paths by the files they name.
#include "OutputPaths.h"

#include <sys/stat.h>
#include <unistd.h>

#include <optional>

#include "Console.h"

namespace {
// What a path names: a regular file by device and inode; a file that does
// not exist yet by its directory and base name.
struct FileIdentity {
  dev_t Device = 0;
  ino_t Inode = 0;
  std::string Missing;  // base name of a file that does not exist, else empty
  bool operator==(const FileIdentity&) const = default;
};

std::optional<FileIdentity> Identify(const std::string& path, bool standardInput) {
  struct stat st;
  if (standardInput ? ::fstat(STDIN_FILENO, &st) == 0 : ::stat(path.c_str(), &st) == 0) {
    if (!S_ISREG(st.st_mode)) return std::nullopt;
    return FileIdentity{st.st_dev, st.st_ino, {}};
  }
  if (standardInput) return std::nullopt;
  const size_t slash = path.rfind('/');
  const std::string directory =
      slash == std::string::npos ? "." : (slash == 0 ? "/" : path.substr(0, slash));
  const std::string base = slash == std::string::npos ? path : path.substr(slash + 1);
  if (base.empty() || ::stat(directory.c_str(), &st) != 0) return std::nullopt;
  return FileIdentity{st.st_dev, st.st_ino, base};
}
}  // namespace

int CheckOutputPaths(const std::vector<std::string>& inputs,
                     const std::vector<std::string>& outputs) {
  std::vector<std::optional<FileIdentity>> inputIds;
  for (const std::string& input : inputs) inputIds.push_back(Identify(input, input == "-"));
  std::vector<std::optional<FileIdentity>> outputIds;
  for (const std::string& output : outputs) outputIds.push_back(Identify(output, false));
  for (size_t o = 0; o < outputs.size(); ++o) {
    if (!outputIds[o]) continue;
    for (const auto& input : inputIds) {
      if (input && *input == *outputIds[o]) {
        Print("Error: output file ");
        Print(outputs[o]);
        Print(" is also an input.\n");
        return 1;
      }
    }
    for (size_t earlier = 0; earlier < o; ++earlier) {
      if (outputIds[earlier] && *outputIds[earlier] == *outputIds[o]) {
        Print("Error: output file ");
        Print(outputs[o]);
        Print(" is given twice.\n");
        return 1;
      }
    }
  }
  return 0;
}
