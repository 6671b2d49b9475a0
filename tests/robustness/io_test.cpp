// What the command reads and writes, through the real executable: bounded
// input, read errors, outputs that would destroy data, pipes and devices,
// and signals. Every case gives its exit status and its one line, and
// leaves in the folder exactly the files it should: no temporary behind.
#include <fcntl.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <sstream>

#include "command.h"

namespace fs = std::filesystem;

namespace {

const std::string kTool = std::string(TESSAREA_BIN_DIR) + "/tessarea";
const std::string kSolar = (fs::path(TESSAREA_SOURCE_DIR) / "examples" / "solar.json").string();

// Where the command's standard input comes from.
enum class Stdin { Empty, Input, Root, Closed, Zero, Yes };

class Io : public Robustness {
 protected:
  // Runs tessarea with `args` in `dir`, its standard input as `in` says
  // (Input: the file in.json of `dir`, Root: the folder /, Zero: /dev/zero,
  // Yes: an endless pipe of "y" lines). With a `signal`, the signal is sent once the run is blocked
  // writing into the pipe fifo.svg, which this test holds open for
  // reading but never reads.
  Outcome run(const std::vector<std::string>& args, Stdin in = Stdin::Empty, int signal = 0) {
    std::vector<std::string> words{kTool};
    words.insert(words.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& w : words) argv.push_back(w.data());
    argv.push_back(nullptr);
    const fs::path out = dir / "..stdout", err = dir / "..stderr";
    int feed[2] = {-1, -1};
    pid_t yes = -1;
    if (in == Stdin::Yes) {
      EXPECT_EQ(pipe(feed), 0);
      yes = fork();
      if (yes == 0) {
        ::signal(SIGPIPE, SIG_DFL);
        close(feed[0]);
        char lines[4096];
        for (size_t i = 0; i < sizeof lines; i += 2) lines[i] = 'y', lines[i + 1] = '\n';
        while (write(feed[1], lines, sizeof lines) > 0) {
        }
        _exit(0);
      }
      close(feed[1]);
    }
    int reader = -1;
    if (signal) reader = open((dir / "fifo.svg").c_str(), O_RDONLY | O_NONBLOCK);
    const std::string input = (dir / "in.json").string();
    const char* source = in == Stdin::Input  ? input.c_str()
                         : in == Stdin::Root ? "/"
                         : in == Stdin::Zero ? "/dev/zero"
                                             : "/dev/null";
    const pid_t pid = fork();
    if (pid == 0) {
      // Only async-signal-safe calls between fork and exec.
      for (int s : {SIGINT, SIGTERM, SIGHUP, SIGPIPE}) ::signal(s, SIG_DFL);
      if (memoryLimit) {
        const rlimit limit{memoryLimit, memoryLimit};
        if (setrlimit(RLIMIT_AS, &limit) != 0) _exit(127);
      }
      const int fout = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644),
                ferr = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      if (fout < 0 || ferr < 0 || dup2(fout, 1) < 0 || dup2(ferr, 2) < 0 || chdir(dir.c_str()) != 0)
        _exit(127);
      if (in == Stdin::Yes) {
        if (dup2(feed[0], 0) < 0) _exit(127);
      } else if (in == Stdin::Closed) {
        close(0);
      } else {
        const int fin = open(source, O_RDONLY);
        if (fin < 0 || dup2(fin, 0) < 0) _exit(127);
      }
      execv(kTool.c_str(), argv.data());
      _exit(125);
    }
    if (in == Stdin::Yes) close(feed[0]);
    if (signal) {
      // Blocked: the pipe holds all it can and nothing more arrives.
      const int capacity = fcntl(reader, F_GETPIPE_SZ);
      int held = 0;
      while (waitpid(pid, nullptr, WNOHANG) == 0 && (ioctl(reader, FIONREAD, &held) != 0 || held < capacity))
        usleep(1000);
      kill(pid, signal);
    }
    int raw = 0;
    Outcome r;
    if (pid > 0 && waitpid(pid, &raw, 0) == pid && WIFEXITED(raw)) r.status = WEXITSTATUS(raw);
    if (reader >= 0) close(reader);
    if (yes > 0) {
      kill(yes, SIGKILL);
      waitpid(yes, nullptr, 0);
    }
    r.out = get(out.filename());
    r.err = get(err.filename());
    fs::remove(out);
    fs::remove(err);
    return r;
  }

  // The address space of every run, when not 0.
  rlim_t memoryLimit = 0;

  // The names in `dir`, sorted, each followed by a blank.
  std::string listing() const {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    std::string all;
    for (const auto& n : names) all += n + " ";
    return all;
  }
};

}  // namespace

// Inputs that never end, or that cannot be read: one line, and nothing
// written. The bound is lowered where the default (a share of the memory)
// would take seconds to reach.
TEST_F(Io, EndlessOrUnreadableInputsEndWithTheirReason) {
  put("in.json", "{\"name\": \"r\", \"children\": [{\"name\": \"a\"}, {\"name\": \"b\"}]}");  // 58 bytes
  std::string links = "source,target\n";
  for (int i = 0; i < 20; ++i) links += "a,b\n";
  put("links.csv", links);
  struct Case {
    const char* what;
    std::vector<std::string> args;
    Stdin in;
    int status;
    std::string err;
  };
  const std::string bound = ", the --max-input bound; a larger --max-input reads it\n";
  const Case cases[] = {
      {"a folder as standard input",
       {"-", "-o", "m.svg"},
       Stdin::Root,
       3,
       "tessarea: cannot read standard input: Is a directory\n"},
      {"standard input closed",
       {"-", "-o", "m.svg"},
       Stdin::Closed,
       3,
       "tessarea: cannot read standard input: Bad file descriptor\n"},
      {"/dev/zero",
       {"/dev/zero", "--max-input", "1M", "-o", "m.svg"},
       Stdin::Empty,
       1,
       "tessarea: /dev/zero: the input is larger than 1 MiB" + bound},
      {"/dev/zero as standard input",
       {"-", "--max-input", "1500", "-o", "m.svg"},
       Stdin::Zero,
       1,
       "tessarea: <stdin>: the input is larger than 1.5 KiB" + bound},
      {"yes |",
       {"-", "--max-input", "64k", "-o", "m.svg"},
       Stdin::Yes,
       1,
       "tessarea: <stdin>: the input is larger than 64 KiB" + bound},
      {"a file over the bound",
       {"in.json", "--max-input", "20", "-o", "m.svg"},
       Stdin::Empty,
       1,
       "tessarea: in.json: the input is larger than 20 bytes" + bound},
      {"links over the bound",
       {"in.json", "-q", "--max-input", "60", "--links", "links.csv", "-o", "m.svg"},
       Stdin::Empty,
       1,
       "tessarea: links.csv: the input is larger than 60 bytes" + bound},
      {"a bound that is no size",
       {"in.json", "--max-input", "12Q", "-o", "m.svg"},
       Stdin::Empty,
       2,
       "tessarea: --max-input takes a size such as 800M or 8G, not \"12Q\"\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Outcome r = run(c.args, c.in);
    EXPECT_EQ(r.status, c.status);
    EXPECT_EQ(r.err, c.err);
    EXPECT_EQ(listing(), "in.json links.csv ");
  }
  // At the bound exactly, the input is read.
  const Outcome fits =
      run({"in.json", "-q", "--max-input", std::to_string(fs::file_size(dir / "in.json")), "-o", "m.svg"});
  EXPECT_EQ(fits.status, 0) << fits.err;
  EXPECT_EQ(listing(), "in.json links.csv m.svg ");
}

// Outputs that would destroy data or cannot be made are refused before any
// work, with exit status 2 (the same file as an input, through any path or
// link; a PNG too large) or 3 (a pipe that no process reads, a device that
// fails); every file stays as it
// was, since devices and pipes are written before any file is renamed.
TEST_F(Io, OutputsThatWouldLoseDataChangeNothing) {
  const std::string tree = "{\"name\": \"r\", \"children\": [{\"name\": \"a\"}, {\"name\": \"b\"}]}";
  put("in.json", tree);
  put("links.csv", "source,target\na,b\n");
  put("good.svg", "old");
  fs::create_symlink("in.json", dir / "link.json");
  ASSERT_EQ(mkfifo((dir / "fifo.svg").c_str(), 0644), 0);
  struct Case {
    const char* what;
    std::vector<std::string> args;
    Stdin in;
    int status;
    std::string err;
  };
  const std::string another = "; name another output\n";
  const Case cases[] = {
      {"the input",
       {"in.json", "-o", "good.svg", "-o", "in.json"},
       Stdin::Empty,
       2,
       "tessarea: the output in.json is the input" + another},
      {"the input by another path",
       {"in.json", "-o", "./in.json"},
       Stdin::Empty,
       2,
       "tessarea: the output ./in.json is the input in.json" + another},
      {"the input through a link",
       {"in.json", "-o", "link.json"},
       Stdin::Empty,
       2,
       "tessarea: the output link.json is the input in.json" + another},
      {"the file on standard input",
       {"-", "-o", "in.json", "--to", "json"},
       Stdin::Input,
       2,
       "tessarea: the output in.json is the file on standard input" + another},
      {"the links",
       {"in.json", "--links", "links.csv", "-o", "links.csv", "--to", "svg"},
       Stdin::Empty,
       2,
       "tessarea: the output links.csv is the input" + another},
      {"a PNG too wide for cairo, refused before the input is read",
       {"in.json", "-o", "good.svg", "-o", "m.png", "--width", "5000", "--dpi", "960"},
       Stdin::Empty,
       2,
       "tessarea: a PNG 50000 pixels wide (--width 5000 at --dpi 960) is more than the 32767 pixels a side "
       "can have; lower --width or --dpi\n"},
      {"a pipe without a reader",
       {"in.json", "-q", "-o", "good.svg", "-o", "fifo.svg"},
       Stdin::Empty,
       3,
       "tessarea: cannot write fifo.svg: no process reads the pipe\n"},
      {"a full device",
       {"in.json", "-q", "-o", "good.svg", "-o", "/dev/full", "--to", "svg"},
       Stdin::Empty,
       3,
       "tessarea: cannot write /dev/full: No space left on device\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Outcome r = run(c.args, c.in);
    EXPECT_EQ(r.status, c.status);
    EXPECT_EQ(r.err, c.err);
    EXPECT_EQ(listing(), "fifo.svg good.svg in.json link.json links.csv ");
    EXPECT_EQ(get("in.json"), tree);
    EXPECT_EQ(get("links.csv"), "source,target\na,b\n");
    EXPECT_EQ(get("good.svg"), "old");
  }
}

// A signal while the run is blocked writing into a pipe, with the other
// outputs complete in their temporaries: every temporary is removed, no
// output appears, and the exit status is 128 + the signal's number.
TEST_F(Io, SignalsRemoveEveryTemporary) {
  ASSERT_EQ(mkfifo((dir / "fifo.svg").c_str(), 0644), 0);
  for (int signal : {SIGINT, SIGTERM, SIGHUP}) {
    SCOPED_TRACE(strsignal(signal));
    const Outcome r =
        run({kSolar, "-q", "-o", "m.svg", "-o", "m.json", "-o", "fifo.svg"}, Stdin::Empty, signal);
    EXPECT_EQ(r.status, 128 + signal) << r.err;
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(listing(), "fifo.svg ");
  }
}

// The map of a folder, without -o, is written here and named after the
// folder; / gives root.svg rather than a hidden file in /.
TEST_F(Io, AFolderMapIsWrittenHereNamedAfterTheFolder) {
  fs::create_directories(dir / "sub" / "deep");
  put("sub/deep/a.txt", "some text");
  put("sub/deep/b.txt", "more text, longer");
  const Outcome r = run({"sub/deep", "-q"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(listing(), "deep.svg sub ");
  EXPECT_FALSE(fs::exists(dir / "sub" / "deep.svg"));
  EXPECT_EQ(tessarea::inputBaseName("/"), "root");
  EXPECT_EQ(tessarea::inputBaseName((dir / "sub" / "deep" / "..").string()), "sub");
}

// Paths of any depth, under a 2 GiB address space (the sanitizers aside): a node's id is its path
// only while that is short, and a merged chain's long name is written
// once per output, so every output stays within a small multiple of the
// input. Whole-path ids made these a bad_alloc (the du line) and 1.2 GB of
// GeoJSON and layout JSON each (the csv path, 129 kB).
TEST_F(Io, OutputsOfDeepPathsGrowLinearlyWithTheInput) {
#ifndef __SANITIZE_ADDRESS__
  // The address sanitizer's shadow memory takes far more address space.
  memoryLimit = rlim_t(2) << 30;
#endif
  std::string du = "1\t", csv = "path,value\n", ncdu = "[1, 2, {}, ";
  for (unsigned i = 0; i < 100000; ++i) du += (i ? "/p" : "p") + std::to_string(i);
  for (unsigned i = 0; i < 20000; ++i) csv += (i ? "/p" : "p") + std::to_string(i);
  for (unsigned i = 0; i < 30000; ++i) ncdu += "[{\"name\": \"p" + std::to_string(i) + "\"}, ";
  ncdu += "{\"name\": \"leaf\", \"asize\": 1}" + std::string(30000, ']') + "]";
  struct Case {
    const char* what;
    const char* file;
    std::string content;
  };
  const Case cases[] = {
      {"one du line of 100,000 parts", "deep.du", du + "\n"},
      {"a csv path 20,000 deep", "deep.csv", csv + ",1\n"},
      {"an ncdu export 30,000 deep", "deep.json", ncdu},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    put(c.file, c.content);
    const Outcome r = run({c.file, "-q", "-o", "m.svg", "-o", "m.json", "-o", "m.geojson"});
    EXPECT_EQ(r.status, 0) << r.err;
    for (const char* out : {"m.svg", "m.json", "m.geojson"}) {
      ASSERT_TRUE(fs::exists(dir / out)) << out;
      EXPECT_LT(fs::file_size(dir / out), 16 * c.content.size()) << out;
      fs::remove(dir / out);
    }
    fs::remove(dir / c.file);
    EXPECT_EQ(listing(), "");
  }
}
