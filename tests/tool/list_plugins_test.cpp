// The command finds the plugin beside itself and lists what registered.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

namespace {
std::string runCommand(const std::string& cmd, int& status) {
  std::string out;
  FILE* p = popen(cmd.c_str(), "r");
  char buf[4096];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
  status = pclose(p);
  return out;
}
}  // namespace

TEST(ListPlugins, NamesCategoryAndGroup) {
  int status;
  std::string out = runCommand(std::string(TESSAREA_BIN_DIR) + "/tessarea --list-plugins", status);
  EXPECT_EQ(status, 0);
  EXPECT_NE(out.find("Tessarea\tAlgorithm\tTree"), std::string::npos) << out;
}

TEST(ListPlugins, ABrokenLibraryIsNamedAndTheOthersStillLoad) {
  std::string dir = std::string(TESSAREA_BIN_DIR) + "/../broken_plugins";
  std::string cmd = "mkdir -p " + dir + " && echo junk > " + dir + "/libbroken.so && " + TESSAREA_BIN_DIR +
                    "/tessarea --list-plugins --plugins " + dir + " 2>&1";
  int status;
  std::string out = runCommand(cmd, status);
  EXPECT_EQ(status, 0);
  EXPECT_NE(out.find("cannot load plugin " + dir + "/libbroken.so"), std::string::npos) << out;
  EXPECT_NE(out.find("Tessarea\tAlgorithm\tTree"), std::string::npos) << out;
}
