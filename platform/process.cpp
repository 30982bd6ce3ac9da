/*
 * Runs other programs, from a Windows-style command line or a ready argument list. WinExec and
 * CreateProcessAndWait split the line, resolve its program to an executable file and pass the
 * result to Start, while StartArgv goes there without that lookup. Start calls the installed
 * ProcessStarter if there is one, else posix_spawn. RunAndRead bypasses the starter and collects
 * the child's standard output through a pipe under a time limit. The starter is the only state
 * shared between calls, and a lock guards it.
 */
#include "platform/process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <thread>

#include "platform/files.h"

extern char** environ;

namespace platform {

namespace {

bool Blank(char c) { return c == ' ' || c == '\t'; }

// The pointers borrow from argv, which must stay alive and unchanged while they are used; the
// closing null marks the end of the list for the spawn calls.
std::vector<char*> CArgv(const std::vector<std::string>& argv) {
  std::vector<char*> out;
  out.reserve(argv.size() + 1);
  for (const std::string& a : argv) out.push_back(const_cast<char*>(a.c_str()));
  out.push_back(nullptr);
  return out;
}

// Waits for a child, retrying on signals.
int WaitFor(pid_t pid) {
  int status = 0;
  while (waitpid(pid, &status, 0) < 0)
    if (errno != EINTR) return -1;
  // This is the raw wait status, to be read with WIFEXITED and its kin, not an exit code.
  return status;
}

bool SpawnArgv(const std::vector<std::string>& argv, bool wait) {
  if (argv.empty() || argv[0].empty()) return false;
  std::vector<char*> args = CArgv(argv);
  pid_t pid = 0;
  // posix_spawn takes argv[0] as a path and does not search PATH.
  if (posix_spawn(&pid, argv[0].c_str(), nullptr, nullptr, args.data(), environ) != 0) return false;
  if (wait) {
    // The exit status is dropped: true means the program was started, not that it succeeded.
    WaitFor(pid);
    return true;
  }
  // Nobody waits for a program started without waiting; a thread of its own reaps it.
  std::thread([pid] { WaitFor(pid); }).detach();
  return true;
}

std::mutex g_starterLock;
ProcessStarter g_starter;

bool Start(const std::vector<std::string>& argv, bool wait) {
  ProcessStarter starter;
  {
    std::lock_guard<std::mutex> lock(g_starterLock);
    // Copied under the lock but called outside it, so a starter may itself call SetProcessStarter
    // without deadlock.
    starter = g_starter;
  }
  return starter ? starter(argv, wait) : SpawnArgv(argv, wait);
}

bool IsExecutableHere(const std::string& path) {
  struct stat st {};
  // Folders carry execute bits too, so only regular files pass.
  if (stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || access(path.c_str(), X_OK) != 0) return false;
  // A Windows program (an MZ header) cannot run on this system whatever its mode bits say.
  if (FILE* f = std::fopen(path.c_str(), "rb")) {
    char head[2] = {};
    const size_t n = std::fread(head, 1, 2, f);
    std::fclose(f);
    // A file too short for two bytes, or one that can't be opened for reading, is not ruled out
    // here.
    if (n == 2 && head[0] == 'M' && head[1] == 'Z') return false;
  }
  return true;
}

// argv with its program resolved, or empty.
std::vector<std::string> ResolvedArgv(const std::string& commandLine) {
  std::vector<std::string> argv = SplitCommandLine(commandLine);
  if (argv.empty()) return {};
  argv[0] = ResolveProgram(argv[0]);
  if (argv[0].empty()) return {};
  return argv;
}

}  // namespace

std::vector<std::string> SplitCommandLine(std::string_view s) {
  std::vector<std::string> out;
  size_t i = 0;
  while (i < s.size() && Blank(s[i])) ++i;
  if (i >= s.size()) return out;
  // The program name: no escapes, a quote only opens and closes it.
  std::string program;
  // Backslashes are plain characters in the program name, so C:\a\b.exe stays whole. A closing
  // quote ends the name even with no blank after it: "a b"c gives the program a b and the argument
  // c.
  if (s[i] == '"') {
    ++i;
    while (i < s.size() && s[i] != '"') program += s[i++];
    if (i < s.size()) ++i;
  } else {
    while (i < s.size() && !Blank(s[i])) program += s[i++];
  }
  out.push_back(program);
  for (;;) {
    while (i < s.size() && Blank(s[i])) ++i;
    if (i >= s.size()) break;
    std::string arg;
    // An unclosed quote makes the argument run to the end of the line.
    bool quoted = false;
    while (i < s.size()) {
      const char c = s[i];
      if (c == '\\') {
        size_t n = 0;
        while (i < s.size() && s[i] == '\\') ++n, ++i;
        // Backslashes are special only before a quote. Three and a quote give one backslash and a
        // literal quote; two and a quote give one backslash, and the quote then opens or closes on
        // the next round.
        if (i < s.size() && s[i] == '"') {
          arg.append(n / 2, '\\');
          if (n % 2) {
            arg += '"';
            ++i;
          }
        } else {
          arg.append(n, '\\');
        }
        continue;
      }
      if (c == '"') {
        // Inside quotes a doubled quote stands for one and quoting goes on: "a""b" gives a"b.
        if (quoted && i + 1 < s.size() && s[i + 1] == '"') {
          arg += '"';
          i += 2;
          continue;
        }
        quoted = !quoted;
        ++i;
        continue;
      }
      if (!quoted && Blank(c)) break;
      arg += c;
      ++i;
    }
    // Pushed even when empty, so "" passes an empty argument.
    out.push_back(std::move(arg));
  }
  return out;
}

std::string ResolveProgram(const std::string& name) {
  // A null inside the name would cut the path short once it became a C string.
  if (name.empty() || name.find('\0') != std::string::npos) return {};
  const bool hasFolder = name.find('/') != std::string::npos || name.find('\\') != std::string::npos ||
                         (name.size() >= 2 && name[1] == ':');
  if (hasFolder) {
    const std::string found = FindFile(name);
    return !found.empty() && IsExecutableHere(found) ? found : std::string();
  }
  const char* path = std::getenv("PATH");
  std::string_view rest = path && *path ? path : "/usr/local/bin:/usr/bin:/bin";
  while (!rest.empty()) {
    const size_t colon = rest.find(':');
    const std::string_view dir = rest.substr(0, colon);
    // "/a::/b" yields "/a", an empty entry that is skipped, then "/b".
    rest = colon == std::string_view::npos ? std::string_view() : rest.substr(colon + 1);
    if (dir.empty() || dir[0] != '/') continue;  // never the current folder
    const std::string candidate = std::string(dir) + "/" + name;
    if (IsExecutableHere(candidate)) return candidate;
  }
  return {};
}

// Hands back the previous starter so that the caller can restore it; an empty one brings back
// posix_spawn.
ProcessStarter SetProcessStarter(ProcessStarter starter) {
  std::lock_guard<std::mutex> lock(g_starterLock);
  ProcessStarter old = std::move(g_starter);
  g_starter = std::move(starter);
  return old;
}

unsigned WinExec(const std::string& commandLine, int) {
  const std::vector<std::string> argv = ResolvedArgv(commandLine);
  // WinExec's convention is that values above 31 mean success; 2, its file-not-found code, answers
  // every failure here.
  return !argv.empty() && Start(argv, false) ? 33u : 2u;
}

bool CreateProcessAndWait(const std::string& commandLine, int) {
  const std::vector<std::string> argv = ResolvedArgv(commandLine);
  return !argv.empty() && Start(argv, true);
}

bool StartArgv(const std::vector<std::string>& argv, bool wait) { return !argv.empty() && Start(argv, wait); }

bool RunAndRead(const std::vector<std::string>& argv, std::string* output, size_t limit) {
  output->clear();
  if (argv.empty()) return false;
  int fds[2];
  // Close-on-exec keeps the pipe out of other children started meanwhile, which would otherwise
  // hold the write end open; the copy made as descriptor 1 below stays open in this child.
  if (pipe2(fds, O_CLOEXEC) != 0) return false;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  std::vector<char*> args = CArgv(argv);
  pid_t pid = 0;
  // Unlike SpawnArgv, this searches PATH for a name without a slash.
  const int rc = posix_spawnp(&pid, argv[0].c_str(), &actions, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  // While this process held a write end, read would never report the end of the output.
  close(fds[1]);
  if (rc != 0) {
    close(fds[0]);
    return false;
  }
  // A helper that hangs is stopped after ten seconds rather than hanging the player.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  bool timedOut = false;
  char buffer[4096];
  for (;;) {
    // Recomputed each round, so neither signals nor a slow trickle of output extend the deadline.
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) {
      timedOut = true;
      break;
    }
    pollfd p{fds[0], POLLIN, 0};
    const int ready = poll(&p, 1, int(left.count()));
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) {
      timedOut = ready == 0;
      break;
    }
    const ssize_t n = read(fds[0], buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    // Output past the limit is still read but dropped, so the child doesn't block on a full pipe.
    // With a limit of 5000, a second read of 4096 bytes adds 904.
    const size_t room = limit > output->size() ? limit - output->size() : 0;
    output->append(buffer, std::min(size_t(n), room));
  }
  close(fds[0]);
  // The child is not yet reaped, so pid still names it; the wait below then collects it.
  if (timedOut) kill(pid, SIGKILL);
  const int status = WaitFor(pid);
  return !timedOut && status >= 0 && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

}  // namespace platform
