// Comparing output paths with input paths by the files they name.
#include "common/OutputPaths.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <optional>

#include "common/Console.h"

namespace common {

namespace {
// What a path names: a regular file by device and inode; a file that does
// not exist yet by its directory and base name.
struct FileIdentity {
  dev_t Device = 0;
  ino_t Inode = 0;
  std::string Missing;  // base name of a file that does not exist, else empty
  bool operator==(const FileIdentity&) const = default;
};

// The directory and the base name of a path.
std::string DirectoryOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? "." : (slash == 0 ? "/" : path.substr(0, slash));
}
std::string BaseNameOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// A file that does not exist yet: its directory and base name.
std::optional<FileIdentity> IdentifyMissing(const std::string& path) {
  struct stat st;
  const std::string base = BaseNameOf(path);
  if (base.empty() || ::stat(DirectoryOf(path).c_str(), &st) != 0) return std::nullopt;
  return FileIdentity{st.st_dev, st.st_ino, base};
}

// The path that opening `path` for writing creates, for a path that names
// no existing file: a dangling symlink creates the file it points to.
// Nothing for a loop of links (or one too long to follow).
std::optional<std::string> CreatedPath(const std::string& path) {
  struct stat st;
  std::string target = path;
  for (int hops = 0; ::lstat(target.c_str(), &st) == 0 && S_ISLNK(st.st_mode); ++hops) {
    if (hops == 40) return std::nullopt;
    std::string link(PATH_MAX + 1, '\0');
    const ssize_t length = ::readlink(target.c_str(), link.data(), link.size());
    if (length <= 0 || static_cast<size_t>(length) >= link.size()) return std::nullopt;
    link.resize(static_cast<size_t>(length));
    const size_t cut = target.rfind('/');
    target =
        link.front() == '/' || cut == std::string::npos ? link : target.substr(0, cut + 1) + link;
  }
  return target;
}

// True when `path` can be opened for writing as the programs open their
// outputs (created, or emptied when it exists), told without creating it.
bool CanBeCreated(const std::string& path) {
  struct stat st;
  if (::stat(path.c_str(), &st) == 0) {
    if (S_ISDIR(st.st_mode)) return false;
    // Devices and FIFOs are opened when they are written: a FIFO would
    // wait here for its reader.
    if (!S_ISREG(st.st_mode)) return true;
    return ::faccessat(AT_FDCWD, path.c_str(), W_OK, AT_EACCESS) == 0;
  }
  if (errno != ENOENT) return false;
  const std::optional<std::string> target = CreatedPath(path);
  if (!target || BaseNameOf(*target).empty()) return false;
  const std::string directory = DirectoryOf(*target);
  return ::stat(directory.c_str(), &st) == 0 && S_ISDIR(st.st_mode) &&
         ::faccessat(AT_FDCWD, directory.c_str(), W_OK | X_OK, AT_EACCESS) == 0;
}

std::optional<FileIdentity> Identify(const std::string& path, bool standardInput) {
  struct stat st;
  if (standardInput ? ::fstat(STDIN_FILENO, &st) == 0 : ::stat(path.c_str(), &st) == 0) {
    if (!S_ISREG(st.st_mode)) return std::nullopt;
    return FileIdentity{st.st_dev, st.st_ino, {}};
  }
  if (standardInput) return std::nullopt;
  // A loop of links cannot be opened at all (it fails later, when the
  // output is created), so it is no conflict.
  const std::optional<std::string> target = CreatedPath(path);
  if (!target) return std::nullopt;
  return IdentifyMissing(*target);
}
}  // namespace

int CheckOutputsCanBeCreated(const std::vector<std::string>& outputs) {
  for (const std::string& output : outputs) {
    if (CanBeCreated(output)) continue;
    PrintCannotWrite(output);
    return 1;
  }
  return 0;
}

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

}  // namespace common
