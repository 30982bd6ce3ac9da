#pragma once
// What the built-in library needs of the player window. The player window implements it;
// the script engine itself never sees it.

#include <cstdint>

struct PgmInputDLG;

class PlayFrameSERVICES {
 public:
  virtual ~PlayFrameSERVICES() = default;
  // The player clock in milliseconds.
  virtual uint32_t GetPlayTime() = 0;
  // Draws PRINT text at the window's text cursor and moves the cursor (to the next line
  // with `newline`).
  virtual void PrintText(const char* text, int newline) = 0;
  // Shows the INPUT dialog; 1 when it was closed with OK (the answers are then filled).
  virtual int RunInputDialog(PgmInputDLG& dialog) = 0;
};
