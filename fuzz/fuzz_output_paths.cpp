// Fuzz target: the check that no output overwrites an input or another
// output, on small trees of files, links, FIFOs and directories.
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "FuzzInput.h"
#include "common/OutputPaths.h"

namespace fs = std::filesystem;

namespace {
// The file an output path would write, worked out independently of the
// check: an existing regular file (by fs::equivalent), or the canonical name
// a missing file would be created under (after any dangling symlinks).
struct Target {
  fs::path Existing;
  std::string Created;
};

std::optional<Target> TargetOf(const fs::path& path) {
  std::error_code error;
  const fs::file_status status = fs::status(path, error);
  if (fs::exists(status)) {
    if (!fs::is_regular_file(status)) return std::nullopt;
    return Target{path, {}};
  }
  fs::path at = path;
  for (int hops = 0; fs::is_symlink(fs::symlink_status(at, error)); ++hops) {
    if (hops == 40) return std::nullopt;
    const fs::path link = fs::read_symlink(at, error);
    at = link.is_absolute() ? link : at.parent_path() / link;
  }
  if (!fs::is_directory(at.parent_path(), error)) return std::nullopt;
  // A loop of links cannot be opened at all.
  const std::string created = fs::weakly_canonical(at, error).string();
  if (error) return std::nullopt;
  return Target{{}, created};
}

bool SameTarget(const std::optional<Target>& a, const std::optional<Target>& b) {
  if (!a || !b) return false;
  std::error_code error;
  if (!a->Existing.empty() && !b->Existing.empty())
    return fs::equivalent(a->Existing, b->Existing, error);
  return a->Existing.empty() && b->Existing.empty() && a->Created == b->Created;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const fs::path root = ScratchDirectory();
  std::error_code error;
  for (const fs::directory_entry& entry : fs::directory_iterator(root, error))
    fs::remove_all(entry.path(), error);
  fs::create_directory(root / "s", error);
  fs::create_directory_symlink("s", root / "l", error);

  size_t at = 0;
  auto next = [&]() -> unsigned { return at < size ? data[at++] : 0; };
  // Four names, each made one of: missing, a file, a symlink (absolute or
  // relative) or a hard link to another name, a FIFO, a directory.
  const char* names[] = {"a", "b", "c", "s/a"};
  for (const char* name : names) {
    const fs::path path = root / name;
    const unsigned kind = next(), other = next() % 4;
    const fs::path target = root / names[other];
    switch (kind % 7) {
      case 1:
        if (FILE* file = fopen(path.c_str(), "w")) fclose(file);
        break;
      case 2:
        fs::create_symlink(target, path, error);
        break;
      case 3:
        fs::create_symlink(fs::relative(target, path.parent_path(), error), path, error);
        break;
      case 4:
        fs::create_hard_link(target, path, error);
        break;
      case 5:
        mkfifo(path.c_str(), 0600);
        break;
      case 6:
        fs::create_directory(path, error);
        break;
      default:
        break;
    }
  }
  // Several spellings of each name, through ".", "..", "//" and the link l.
  std::vector<std::string> spellings;
  for (const char* name : {"a", "b", "c"}) {
    for (const char* way : {"/", "/./", "//", "/s/../", "/l/../"})
      spellings.push_back(root.string() + way + name);
  }
  for (const char* way : {"/s/a", "/l/a", "/./l/a", "/s//a"})
    spellings.push_back(root.string() + way);

  std::vector<std::string> inputs, outputs;
  const unsigned inputCount = next() % 4, outputCount = next() % 4;
  for (unsigned i = 0; i < inputCount; ++i) inputs.push_back(spellings[next() % spellings.size()]);
  for (unsigned i = 0; i < outputCount; ++i)
    outputs.push_back(spellings[next() % spellings.size()]);

  bool expected = false;
  for (size_t o = 0; o < outputs.size(); ++o) {
    const std::optional<Target> output = TargetOf(outputs[o]);
    for (const std::string& input : inputs) expected |= SameTarget(output, TargetOf(input));
    for (size_t earlier = 0; earlier < o; ++earlier)
      expected |= SameTarget(output, TargetOf(outputs[earlier]));
  }
  if ((common::CheckOutputPaths(inputs, outputs) != 0) != expected) __builtin_trap();
  return 0;
}
