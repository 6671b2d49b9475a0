// The real tessarea command (the built executable, loading the real
// plugin), run in a fresh folder per test. Arguments go to it as they are,
// without a shell, so that names with blanks, quotes, line ends or any
// other bytes reach it intact.
#ifndef TESSAREA_TESTS_ROBUSTNESS_COMMAND_H
#define TESSAREA_TESTS_ROBUSTNESS_COMMAND_H

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tool/readers.h"

struct Outcome {
  int status = -1;  // the exit status; -1 when it did not exit normally
  std::string out, err;
};

class Robustness : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Runs tessarea with `args` in `dir`. `input` is its standard input.
  // `unprivileged`: as the user nobody when the tests run as root, so that
  // file permissions hold as they do for a user.
  Outcome tessarea(const std::vector<std::string>& args, const std::string& input = "",
                   bool unprivileged = false);

  // A file under `dir`, written or read whole.
  void put(const std::filesystem::path& name, const std::string& content);
  std::string get(const std::filesystem::path& name) const;

  // The tree the command draws from `name` under `dir`, read here
  // in-process: with its chains merged unless `keepChains`.
  tessarea::InputTree treeOf(const std::filesystem::path& name, bool keepChains = false) const;

  // Maps `input` (under `dir`, or a folder) to m.svg, m.json, m.geojson,
  // m.html and m.png, expects success in silence, and checks every output
  // against the tree drawn from `input` (fuzz/checks.h), its chains merged
  // unless `options` hold --keep-chains; with `validate`, the map validator
  // too, on the layout JSON. `unprivileged` as above; `options` go to the
  // command as well.
  void expectSoundMap(const std::string& input, bool validate, bool unprivileged = false,
                      const std::vector<std::string>& options = {});

  std::filesystem::path dir;
  // The address space (RLIMIT_AS, bytes) of the next runs of tessarea; 0: as
  // the test has it.
  unsigned long long addressSpace = 0;
};

// Whether `text` is exactly one line: non-empty, one line end, at the end.
bool oneLine(const std::string& text);

#endif
