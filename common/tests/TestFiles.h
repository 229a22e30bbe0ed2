// Private scratch files for the unit tests.
#pragma once
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

// A directory of this test process's own, made under the test framework's
// temporary directory and removed with everything in it when the process
// ends, so that two test runs at once (or two users) never share a file.
class ScratchDirectory {
 public:
  ScratchDirectory() {
    std::string pattern = testing::TempDir() + "smallgenome-test-XXXXXX";
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    if (mkdtemp(name.data())) path_ = name.data();
  }
  ~ScratchDirectory() {
    std::error_code ignored;
    if (!path_.empty()) std::filesystem::remove_all(path_, ignored);
  }
  const std::string& Path() const { return path_; }

 private:
  std::string path_;
};

// A scratch path of the running test inside the process's own directory.
inline std::string TestPath(std::string_view name) {
  static ScratchDirectory directory;
  EXPECT_FALSE(directory.Path().empty()) << "no private temporary directory";
  return directory.Path() + "/" + testing::UnitTest::GetInstance()->current_test_info()->name() +
         "_" + std::string(name);
}

inline std::string ReadWholeFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}
