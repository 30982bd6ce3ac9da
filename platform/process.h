#pragma once
// Starting programs: WinExec and CreateProcess in the form titles expect, on posix_spawn. A
// command line is split into an argument vector by the Windows rules and started without a
// shell, so nothing a title writes can become shell syntax.

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

// The argument vector of a Windows command line, as CommandLineToArgvW and the C runtime give it:
// the program name ends at the closing quote when it starts with one, else at the first blank,
// and takes no escapes; in the arguments 2n backslashes before a quote give n backslashes and the
// quote opens or closes quoting, 2n+1 give n backslashes and a literal quote, "" inside quotes is
// one literal quote, and backslashes elsewhere stand as they are.
std::vector<std::string> SplitCommandLine(std::string_view commandLine);

// Where a program named by a title's command line runs from on this machine: a name with a folder
// (either slash, or a drive letter) is found through the Windows-path layer and must be an
// executable file of this system (a Windows program is not); a bare name is looked up on PATH.
// Empty when it cannot run here.
std::string ResolveProgram(const std::string& name);

// What starts a process: the resolved argument vector and whether to wait for it. The default
// spawns it; tests put a recorder in its place. Answers whether it started (and, waiting, ran).
using ProcessStarter = std::function<bool(const std::vector<std::string>& argv, bool wait)>;
// Installs a starter (an empty one restores the default) and gives back the one it replaces.
ProcessStarter SetProcessStarter(ProcessStarter starter);

// Shown states of CreateProcess and WinExec; a new process here has no window of ours to show.
constexpr int SW_HIDE = 0;
constexpr int SW_SHOWNORMAL = 1;

// Starts the command line without waiting: 33 when it started, else ERROR_FILE_NOT_FOUND (2),
// as WinExec answers (32 or more is success).
unsigned WinExec(const std::string& commandLine, int show);

// Starts the command line and waits for the program to end: true when it ran, false when it
// could not be started.
bool CreateProcessAndWait(const std::string& commandLine, int show);

// Starts an argument vector whose first entry is already a program path of this system (the
// openers of the desktop's associations). Waits when asked.
bool StartArgv(const std::vector<std::string>& argv, bool wait);

// Runs a helper program of this system with fixed arguments and gives back what it writes to
// standard output (at most `limit` bytes); false when it cannot start or does not exit 0.
bool RunAndRead(const std::vector<std::string>& argv, std::string* output, size_t limit = 65536);

}  // namespace platform
