#pragma once
// Starting programs, opening documents with their registered programs and opening web addresses.

#include <string>
#include <vector>

class PlayFRAME;

// The argument vector of a registered command with a file: when the command begins with a
// double quote the program is the text up to the next quote, else it ends at the first blank;
// the file is the one argument after it (whatever followed the program, "%1" say, is replaced).
// The file stays one argument whatever blanks it holds.
std::vector<std::string> SpliceRegisteredCommand(const std::string& command, const std::string& file);

// Whether a title's web address may be handed to the browser: http, https and mailto addresses
// only, never one that begins with "-" (it would read as a browser option).
bool IsAcceptedWebAddress(const std::string& address);

// Runs a command line; with wait the player window's input, timed links and node freeing are off
// and its script-running flag on until the program ends. 1 started (and, waiting, ended), 0 failed.
int RunProgram(const std::string& commandLine, int show, int wait, PlayFRAME* window = nullptr);

// Opens the file with the program registered for its extension (the open command, else the play
// command); 1 started, 0 when there is no association or the start failed.
int OpenWithAssociation(const std::string& file, int wait, PlayFRAME* window = nullptr);

// Opens the address in the registered browser without waiting; nothing happens when there is no
// browser or the address is refused.
void OpenUrlInBrowser(const std::string& address);
