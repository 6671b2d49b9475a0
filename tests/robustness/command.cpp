/*
 * Runs the built command as a child process in a scratch folder and checks what it leaves there.
 * Inputs, outputs and the child's working directory share that folder, and the standard streams
 * pass through hidden files in it. The map check runs the command first, then reads the same input
 * in-process and holds the outputs against that tree. An address space limit must be set before
 * the run it is meant for.
 */
#include "command.h"

#include <fcntl.h>
#include <grp.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <sstream>

#include "fuzz/checks.h"
#include "tool/chains.h"

namespace fs = std::filesystem;

namespace {
// The child changes to dir before execv, so the build folder must be given as an absolute path.
const std::string kTool = std::string(TESSAREA_BIN_DIR) + "/tessarea";
constexpr uid_t kNobody = 65534;
}  // namespace

void Robustness::SetUp() {
  const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
  std::string name = std::string(info->test_suite_name()) + "_" + info->name();
  // A parameterized test has slashes in its name, which would split the folder name into several
  // levels.
  for (char& c : name)
    if (!isalnum((unsigned char)c)) c = '_';
  dir = fs::temp_directory_path() / ("tessarea_robust_" + name + "_" + std::to_string(getpid()));
  fs::remove_all(dir);
  fs::create_directories(dir);
  // An unprivileged run writes here too.
  fs::permissions(dir, fs::perms::all);
}

void Robustness::TearDown() {
  // Folders a test locked must open again to be removed.
  std::error_code ec;
  // A folder is visited before increment descends into it, so its permissions are restored in
  // time. Links are skipped because the change would reach the folder they name.
  for (auto it = fs::recursive_directory_iterator(dir, fs::directory_options::skip_permission_denied, ec);
       !ec && it != fs::recursive_directory_iterator(); it.increment(ec))
    if (it->is_directory(ec) && !it->is_symlink(ec))
      fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ec);
  fs::remove_all(dir, ec);
}

Outcome Robustness::tessarea(const std::vector<std::string>& args, const std::string& input,
                             bool unprivileged) {
  const fs::path in = dir / ".stdin", out = dir / ".stdout", err = dir / ".stderr";
  put(".stdin", input);
  std::vector<std::string> words{kTool};
  words.insert(words.end(), args.begin(), args.end());
  // Built before fork because the child may not allocate; the pointers hold only as long as words
  // is left unchanged.
  std::vector<char*> argv;
  for (std::string& w : words) argv.push_back(w.data());
  argv.push_back(nullptr);
  const bool drop = unprivileged && geteuid() == 0;
  const pid_t pid = fork();
  if (pid == 0) {
    // Only async-signal-safe calls between fork and exec.
    const int fin = open(in.c_str(), O_RDONLY), fout = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644),
              ferr = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fin < 0 || fout < 0 || ferr < 0 || dup2(fin, 0) < 0 || dup2(fout, 1) < 0 || dup2(ferr, 2) < 0 ||
        chdir(dir.c_str()) != 0)
      _exit(127);
    // The user id goes last: once root is given up, the process may no longer change its groups.
    if (drop && (setgroups(0, nullptr) != 0 || setgid(kNobody) != 0 || setuid(kNobody) != 0)) _exit(126);
    const struct rlimit space = {rlim_t(addressSpace), rlim_t(addressSpace)};
    if (addressSpace && setrlimit(RLIMIT_AS, &space) != 0) _exit(124);
    execv(kTool.c_str(), argv.data());
    _exit(125);
  }
  int raw = 0;
  Outcome r;
  // A failed fork or a death by signal leaves status at -1.
  if (pid > 0 && waitpid(pid, &raw, 0) == pid && WIFEXITED(raw)) r.status = WEXITSTATUS(raw);
  r.out = get(".stdout");
  r.err = get(".stderr");
  // The stream files go, so that a test listing dir does not find them among the outputs.
  for (const fs::path& p : {in, out, err}) fs::remove(p);
  return r;
}

void Robustness::put(const fs::path& name, const std::string& content) {
  std::ofstream f(dir / name, std::ios::binary);
  f << content;
  ASSERT_TRUE(f.good()) << name;
}

// A missing file reads as an empty string, without a failure.
std::string Robustness::get(const fs::path& name) const {
  std::ifstream f(dir / name, std::ios::binary);
  std::stringstream ss;
  ss << f.rdbuf();
  return ss.str();
}

tessarea::InputTree Robustness::treeOf(const fs::path& name, bool keepChains) const {
  tessarea::InputTree tree = tessarea::readInput((dir / name).string(), tessarea::Format::Auto, {}).tree;
  if (!keepChains) tessarea::mergeChains(tree);
  return tree;
}

void Robustness::expectSoundMap(const std::string& input, bool validate, bool unprivileged,
                                const std::vector<std::string>& options) {
  std::vector<std::string> args = {input, "-q",        "-o", "m.svg",  "-o", "m.json",
                                   "-o",  "m.geojson", "-o", "m.html", "-o", "m.png"};
  // Every property, so that the map validator sees the glyph data too.
  args.push_back("--all-properties");
  args.insert(args.end(), options.begin(), options.end());
  // The tree must be built with the chain setting the command ran with, or its outputs would be
  // compared with a different tree.
  const bool keepChains = std::find(options.begin(), options.end(), "--keep-chains") != options.end();
  const Outcome r = tessarea(args, "", unprivileged);
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "");
  const tessarea::InputTree tree = treeOf(input, keepChains);
  using namespace output_check;
  auto expectNone = [](const Problems& p, const char* what) {
    EXPECT_TRUE(p.empty()) << what << ":\n" << lines(p);
  };
  expectNone(svgProblems(get("m.svg"), tree), "m.svg");
  nlohmann::json layout;
  const Problems inLayout = layoutProblems(get("m.json"), tree, &layout);
  expectNone(inLayout, "m.json");
  expectNone(geoJsonProblems(get("m.geojson"), tree, false), "m.geojson");
  expectNone(htmlProblems(get("m.html"), tree), "m.html");
  expectNone(pngProblems(get("m.png"), 1200), "m.png");
  if (validate && inLayout.empty()) expectNone(layoutMapProblems(layout), "the map of m.json");
}

// The size test also covers empty text: there size() - 1 wraps to npos, which find returns as
// well.
bool oneLine(const std::string& text) { return text.size() > 1 && text.find('\n') == text.size() - 1; }
