#include "tool/temporaries.h"

#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <mutex>

namespace tessarea {

// Entries are never freed: a run registers one per output, and an entry
// that a handler might be reading must outlive it. They stay reachable
// from the list's head.
struct Temporary {
  std::atomic<bool> live{true};
  char* path = nullptr;
  Temporary* next = nullptr;
};

namespace {

static_assert(std::atomic<bool>::is_always_lock_free && std::atomic<Temporary*>::is_always_lock_free,
              "the signal handler reads these");

std::atomic<Temporary*> head{nullptr};

extern "C" void removeTemporariesAndExit(int signal) {
  for (Temporary* t = head.load(); t; t = t->next)
    if (t->live.load()) ::unlink(t->path);
  ::_exit(128 + signal);
}

void installHandlers() {
  const int signals[] = {SIGINT, SIGTERM, SIGHUP, SIGPIPE};
  struct sigaction action;
  std::memset(&action, 0, sizeof action);
  action.sa_handler = removeTemporariesAndExit;
  sigemptyset(&action.sa_mask);
  for (int s : signals) sigaddset(&action.sa_mask, s);
  for (int s : signals) {
    struct sigaction old;
    if (::sigaction(s, nullptr, &old) == 0 && old.sa_handler == SIG_IGN) continue;
    ::sigaction(s, &action, nullptr);
  }
}

}  // namespace

Temporary* registerTemporary(const std::string& path) {
  static std::once_flag installed;
  std::call_once(installed, installHandlers);
  auto* t = new Temporary;
  t->path = new char[path.size() + 1];
  std::memcpy(t->path, path.c_str(), path.size() + 1);
  t->next = head.load();
  while (!head.compare_exchange_weak(t->next, t)) {
  }
  return t;
}

void releaseTemporary(Temporary* temporary) {
  if (temporary) temporary->live.store(false);
}

}  // namespace tessarea
