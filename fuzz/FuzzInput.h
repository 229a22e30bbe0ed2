// Helpers that cut a fuzzer input into its parts.
#pragma once
#include <stdlib.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <string_view>

// The fuzzer's bytes as text, and a way to cut them into parts at a byte
// that never occurs in the formats (0x01), so one input can carry several
// files.
inline std::string_view AsText(const uint8_t* data, size_t size) {
  return {reinterpret_cast<const char*>(data), size};
}

inline std::string_view NextPart(std::string_view& rest) {
  size_t cut = rest.find('\x01');
  std::string_view part = rest.substr(0, cut);
  rest = cut == std::string_view::npos ? std::string_view() : rest.substr(cut + 1);
  return part;
}

// One private directory per fuzzing process, for the targets that work on
// real files: made under TMPDIR and removed at exit.
inline const std::string& ScratchDirectory() {
  static const std::string path = [] {
    const char* tmp = getenv("TMPDIR");
    std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/fuzz-XXXXXX";
    if (!mkdtemp(pattern.data())) __builtin_trap();
    static const std::string removeAtExit = pattern;
    atexit([] {
      std::error_code ignored;
      std::filesystem::remove_all(removeAtExit, ignored);
    });
    return pattern;
  }();
  return path;
}

// Writes `content` as the file NAME of the scratch directory; its path.
inline std::string WriteScratchFile(const std::string& name, std::string_view content) {
  const std::string path = ScratchDirectory() + "/" + name;
  FILE* file = fopen(path.c_str(), "wb");
  if (!file || fwrite(content.data(), 1, content.size(), file) != content.size() ||
      fclose(file) != 0)
    __builtin_trap();
  return path;
}
