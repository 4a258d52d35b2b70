// The command sink's child: another program started in a process group of
// its own with the three descriptors it is given, waited for until a
// deadline or a stop, and ended whole. Between fork() and exec() the child
// makes only async-signal-safe calls.
#pragma once

#include <sys/types.h>

#include <optional>
#include <string>
#include <vector>

#include "kit/system/waiter.h"

namespace kirjuri {

// The child's standard input, output and error.
struct ChildFds {
  int in, out, err;
};

// Starts the program at `path` with `argv` (where `path` is empty: argv[0],
// a name without a slash looked for in PATH, here, before the fork) as a child with `fds` as its
// descriptors 0 to 2 and every other one closed, its ignored signals and
// its signal mask back to the defaults, in a process group of its own, so
// the keyboard's signals do not reach it and it can be ended whole. The
// child's pid, or -1 with errno set. An exec that fails ends the child with
// status 127.
pid_t start_child(const std::vector<std::string>& argv, const ChildFds& fds,
                  const std::string& path = {});

// How waiting for a child ended.
struct ChildWait {
  std::optional<int> status;  // as waitpid gives it; none: the wait ended first
  kit::WaitEnd end = kit::WaitEnd::kDone;  // why it ended first
  bool lost = false;          // the status could not be had (someone else reaped it)
};

// Waits for `pid` as `wait` says (its break, its stop, its deadline, looked
// at every slice); sleeps in the kernel meanwhile.
ChildWait wait_child(pid_t pid, const kit::Waiter& wait);

// Kills the child and everything it started, and reaps it.
void end_child(pid_t pid);

}  // namespace kirjuri
