/*
 * Feeds the user-interface thread its messages from one queue. Other threads reach just the part
 * behind the mutex (posted messages, cross-thread sends and the quit flag), while device input,
 * timers and idle state are touched without a lock. Take picks the next message for GetMessage,
 * PeekMessage, WaitMessage and RunMessageLoop alike; when it finds none, the next deadline is
 * worked out and the backend waits for it. The first thread to reach OnUiThread becomes the
 * user-interface thread, so that thread has to make the first call.
 */
#include "platform/win/winqueue.h"

#include <algorithm>
#include <array>
#include <condition_variable>
#include <cstdio>
#include <deque>
#include <mutex>
#include <thread>

#include "platform/backends/backend.h"
#include "platform/win/scripted_input.h"
#include "platform/win/win_internal.h"
#include "platform/win/winclock.h"
#include "platform/win/wininput.h"
#include "platform/win/winpaint.h"

namespace {

// With an interval of 0 a timer would be due again at the very tick it was taken, and Take would
// keep finding it.
constexpr UINT kMinimumTimerMs = 10;
// A busy poll with nothing scheduled at all still lets this much time pass.
constexpr uint32_t kBusyPollStepMs = 10;

// The key table travels with its message and is handed to OnInputMessageTaken when the message is
// removed, not when the input arrives.
struct InputEntry {
  MSG msg;
  std::array<uint8_t, 256> keys;
};

// A message sent from another thread, waiting for the user-interface thread.
struct CrossThreadSend {
  // The whole object lives on the sending thread's stack; the queue holds a plain pointer to it.
  MSG msg{};
  LRESULT result = 0;
  bool done = false;
};

struct Timer {
  HWND window;
  UINT_PTR id;
  UINT intervalMs;
  TIMERPROC proc;
  // A 32-bit tick count that wraps after about 49.7 days, so it is compared through TickIsAfter
  // and not with <.
  uint32_t dueMs;
  // Settles ties between equal due times in favour of the older timer. A timer set again keeps its
  // number.
  uint64_t sequence;
};

// The mutex is released before any window procedure runs, because the procedure may post messages
// and the mutex is not recursive.
struct Queue {
  std::mutex mutex;  // guards posted, sends and the quit flag: the parts other threads reach
  std::condition_variable sendDone;
  std::deque<MSG> posted;
  std::deque<CrossThreadSend*> sends;
  bool quitPosted = false;
  int quitCode = 0;

  // User-interface thread only.
  std::thread::id uiThread;
  bool uiThreadKnown = false;
  std::deque<InputEntry> input;
  std::vector<Timer> timers;
  uint64_t timerSequence = 0;
  UINT_PTR nextThreadTimerId = 1;
  DWORD lastTime = 0;
  POINT lastPos{};
  // Empty PeekMessage calls since a message was last removed; looking at one without PM_REMOVE
  // leaves the count alone.
  int emptyPolls = 0;
  platform::IdleHandler idle;
  // A separate flag, since each value of runEndMs, 0 included, is a valid time.
  bool runEndSet = false;
  uint32_t runEndMs = 0;
  std::function<void()> atRunEnd;
};

Queue& Q() {
  static Queue* q = new Queue;  // never destroyed: decode threads may post during exit
  return *q;
}

// The first caller claims the role. GetMessage, PeekMessage and others call this for that effect
// alone and ignore the result.
bool OnUiThread() {
  Queue& q = Q();
  if (!q.uiThreadKnown) {
    q.uiThread = std::this_thread::get_id();
    q.uiThreadKnown = true;
  }
  return q.uiThread == std::this_thread::get_id();
}

// GetParent returns the owner of a top-level window, so owned windows count as descendants here
// too.
bool IsSameOrDescendant(HWND window, HWND ancestor) {
  for (HWND w = window; w; w = GetParent(w))
    if (w == ancestor) return true;
  return false;
}

// A null filter takes everything, the handle value -1 takes just thread messages (null window),
// and a real window takes its own messages and those of its descendants.
bool MatchesWindow(HWND msgWindow, HWND filter) {
  if (!filter) return true;
  if (filter == reinterpret_cast<HWND>(intptr_t(-1))) return msgWindow == nullptr;
  return msgWindow && IsSameOrDescendant(msgWindow, filter);
}

bool MatchesRange(UINT message, UINT filterMin, UINT filterMax) {
  if (filterMin == 0 && filterMax == 0) return true;
  return message >= filterMin && message <= filterMax;
}

bool IsMouseMessage(UINT m) { return m >= WM_MOUSEFIRST && m <= WM_MOUSELAST; }

POINT CursorNow() {
  POINT p{};
  GetCursorPos(&p);
  return p;
}

// Empties the list one entry at a time, so a send that arrives while a procedure runs is still
// handled in this call.
void ProcessCrossThreadSends() {
  Queue& q = Q();
  for (;;) {
    CrossThreadSend* send = nullptr;
    {
      std::lock_guard<std::mutex> lock(q.mutex);
      if (q.sends.empty()) return;
      send = q.sends.front();
      q.sends.pop_front();
    }
    LRESULT r = SendMessage(send->msg.hwnd, send->msg.message, send->msg.wParam, send->msg.lParam);
    {
      std::lock_guard<std::mutex> lock(q.mutex);
      send->result = r;
      // Once done is set and the lock released, the sender may return and its object vanish, so
      // `send` is not touched again.
      send->done = true;
    }
    // Several senders may share this condition variable; each wakes and checks its own done flag.
    q.sendDone.notify_all();
  }
}

// The earliest due time of a timer a filter lets through; false when none.
bool EarliestTimer(HWND filter, UINT filterMin, UINT filterMax, size_t* index) {
  Queue& q = Q();
  if (!MatchesRange(WM_TIMER, filterMin, filterMax)) return false;
  bool found = false;
  for (size_t i = 0; i < q.timers.size(); ++i) {
    const Timer& t = q.timers[i];
    if (!MatchesWindow(t.window, filter)) continue;
    // *index is read only after found is true, so the caller need not set it. With two timers due
    // at 500 and sequences 3 and 7, the one with 3 wins.
    if (!found || platform::TickIsAfter(q.timers[*index].dueMs, t.dueMs) ||
        (q.timers[*index].dueMs == t.dueMs && t.sequence < q.timers[*index].sequence)) {
      *index = i;
      found = true;
    }
  }
  return found;
}

// Takes the next message the filter lets through; false when there is none now.
bool Take(MSG* out, HWND filter, UINT filterMin, UINT filterMax, bool remove) {
  Queue& q = Q();
  // Sent messages run before anything is returned, then new input is gathered so that it takes
  // part in this very search.
  ProcessCrossThreadSends();
  platform::CurrentBackend().PollInput();
  platform::DeliverDueScriptedInput();

  {
    std::unique_lock<std::mutex> lock(q.mutex);
    // Searches from the oldest; messages the filter rejects keep their place for a later call.
    for (auto it = q.posted.begin(); it != q.posted.end(); ++it) {
      if (MatchesWindow(it->hwnd, filter) && MatchesRange(it->message, filterMin, filterMax)) {
        *out = *it;
        if (remove) q.posted.erase(it);
        return true;
      }
    }
  }
  for (auto it = q.input.begin(); it != q.input.end(); ++it) {
    if (!MatchesWindow(it->msg.hwnd, filter) || !MatchesRange(it->msg.message, filterMin, filterMax)) continue;
    *out = it->msg;
    if (remove) {
      // Copied out before the erase, because the calls below can run code that changes the input
      // queue.
      InputEntry entry = *it;
      q.input.erase(it);
      platform::OnInputMessageTaken(entry.msg, entry.keys.data());
      if (IsMouseMessage(entry.msg.message) && !GetCapture() && IsWindow(entry.msg.hwnd))
        SendMessage(entry.msg.hwnd, WM_SETCURSOR, WPARAM(entry.msg.hwnd), MAKELPARAM(HTCLIENT, WORD(entry.msg.message)));
    }
    return true;
  }
  {
    std::lock_guard<std::mutex> lock(q.mutex);
    // Looked at after posted messages and input, so those the filter admits are delivered before
    // the loop ends.
    if (q.quitPosted) {
      *out = MSG{nullptr, WM_QUIT, WPARAM(q.quitCode), 0, GetTickCount(), CursorNow()};
      if (remove) q.quitPosted = false;
      return true;
    }
  }
  // WM_PAINT is made afresh while an area is invalid, whatever `remove` says. A handler that does
  // not validate the area gets it again at once, and the timers below never have their turn.
  if (MatchesRange(WM_PAINT, filterMin, filterMax)) {
    // The value -1 is no window handle, so it is replaced by null here; MatchesWindow then rejects
    // whatever window is found.
    HWND w = platform::NextWindowToPaint(filter == reinterpret_cast<HWND>(intptr_t(-1)) ? nullptr : filter);
    if (w && MatchesWindow(w, filter)) {
      *out = MSG{w, WM_PAINT, 0, 0, GetTickCount(), CursorNow()};
      return true;
    }
  }
  size_t index = 0;
  uint32_t now = GetTickCount();
  if (EarliestTimer(filter, filterMin, filterMax, &index) && !platform::TickIsAfter(q.timers[index].dueMs, now)) {
    Timer& t = q.timers[index];
    *out = MSG{t.window, WM_TIMER, t.id, LPARAM(reinterpret_cast<intptr_t>(t.proc)), now, CursorNow()};
    // Counted from now, so missed ticks are dropped: a 100 ms timer due at 1000 but taken at 1250
    // is next due at 1350.
    if (remove) t.dueMs = now + t.intervalMs;
    return true;
  }
  return false;
}

bool FireRunEndIfDue() {
  Queue& q = Q();
  if (!q.runEndSet || platform::TickIsAfter(q.runEndMs, GetTickCount())) return false;
  // Cleared before the call, so atEnd runs once and may itself set a new run end.
  q.runEndSet = false;
  auto atEnd = std::move(q.atRunEnd);
  q.atRunEnd = nullptr;
  if (atEnd) atEnd();
  return true;
}

// The earliest deadline later than now: a timer, a scripted event or the run end.
bool NextFutureDeadline(uint32_t* deadline) {
  Queue& q = Q();
  uint32_t now = GetTickCount();
  bool found = false;
  auto consider = [&](uint32_t t) {
    // Times already reached are left out: a due timer that the caller's filter holds back would
    // otherwise give a deadline in the past.
    if (!platform::TickIsAfter(t, now)) return;
    if (!found || platform::TickIsAfter(*deadline, t)) *deadline = t;
    found = true;
  };
  for (const Timer& t : q.timers) consider(t.dueMs);
  uint32_t scripted = 0;
  if (platform::NextScriptedInputTime(&scripted)) consider(scripted);
  if (q.runEndSet) consider(q.runEndMs);
  return found;
}

void NoteTaken(const MSG& msg) {
  Queue& q = Q();
  q.lastTime = msg.time;
  q.lastPos = msg.pt;
  q.emptyPolls = 0;
}

// Paints, system timers and a mouse move that repeats the last position do not start a new idle
// pass. The statics remember the last move between calls.
bool IsIdleBreaking(const MSG& msg) {
  static POINT lastMovePos{-1, -1};
  static UINT lastMoveMessage = 0;
  if (msg.message == WM_PAINT || msg.message == WM_SYSTIMER) return false;
  if (msg.message == WM_MOUSEMOVE) {
    bool same = msg.pt.x == lastMovePos.x && msg.pt.y == lastMovePos.y && lastMoveMessage == msg.message;
    lastMovePos = msg.pt;
    lastMoveMessage = msg.message;
    if (same) return false;
  }
  return true;
}

}  // namespace

namespace platform::detail {

// `keys` must point to 256 bytes. A move merges just with the last entry, so it cannot slip past a
// click that came in between.
void QueueInput(const MSG& msg, const uint8_t* keys) {
  Queue& q = Q();
  InputEntry e;
  e.msg = msg;
  std::copy(keys, keys + 256, e.keys.begin());
  // Moves that nobody has taken yet are merged, as a real queue does.
  if (msg.message == WM_MOUSEMOVE && !q.input.empty() && q.input.back().msg.message == WM_MOUSEMOVE &&
      q.input.back().msg.hwnd == msg.hwnd) {
    // The waiting move takes the new position, time and keys but stays at the same place in the
    // queue.
    q.input.back() = e;
    return;
  }
  q.input.push_back(e);
}

// DestroyTree calls this before the window is deleted, so that no queued message keeps a dead
// handle.
void RemoveMessagesOf(HWND window) {
  Queue& q = Q();
  {
    std::lock_guard<std::mutex> lock(q.mutex);
    q.posted.erase(std::remove_if(q.posted.begin(), q.posted.end(), [&](const MSG& m) { return m.hwnd == window; }),
                   q.posted.end());
  }
  q.input.erase(std::remove_if(q.input.begin(), q.input.end(), [&](const InputEntry& e) { return e.msg.hwnd == window; }),
                q.input.end());
}

void KillTimersOf(HWND window) {
  Queue& q = Q();
  q.timers.erase(std::remove_if(q.timers.begin(), q.timers.end(), [&](const Timer& t) { return t.window == window; }),
                 q.timers.end());
}

void WakeQueue() { platform::CurrentBackend().Wake(); }

}  // namespace platform::detail

BOOL PostMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (window && !IsWindow(window)) return FALSE;
  Queue& q = Q();
  MSG msg{window, message, wParam, lParam, GetTickCount(), {}};
  // Messages from other threads keep the position 0,0, as the cursor is read on the user-interface
  // thread only.
  if (OnUiThread()) msg.pt = CursorNow();
  {
    std::lock_guard<std::mutex> lock(q.mutex);
    q.posted.push_back(msg);
  }
  platform::CurrentBackend().Wake();
  return TRUE;
}

LRESULT SendMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (!OnUiThread()) {
    Queue& q = Q();
    // Pointing the queue at a local is sound because this function does not return before done is
    // set. The wait has no time limit, so the user-interface thread must not be waiting for this
    // one.
    CrossThreadSend send;
    send.msg = MSG{window, message, wParam, lParam, GetTickCount(), {}};
    std::unique_lock<std::mutex> lock(q.mutex);
    q.sends.push_back(&send);
    lock.unlock();
    platform::CurrentBackend().Wake();
    lock.lock();
    // The condition also covers an answer that came before the wait began, and spurious wake-ups.
    q.sendDone.wait(lock, [&] { return send.done; });
    return send.result;
  }
  WindowObject* w = platform::detail::Get(window);
  if (!w || !w->proc) return 0;
  return w->proc(window, message, wParam, lParam);
}

// Sets a flag and no queue entry, so a second call before WM_QUIT is taken merely replaces the
// exit code.
void PostQuitMessage(int exitCode) {
  Queue& q = Q();
  {
    std::lock_guard<std::mutex> lock(q.mutex);
    q.quitPosted = true;
    q.quitCode = exitCode;
  }
  platform::CurrentBackend().Wake();
}

BOOL PeekMessage(MSG* msg, HWND window, UINT filterMin, UINT filterMax, UINT removeFlags) {
  OnUiThread();
  Queue& q = Q();
  if (Take(msg, window, filterMin, filterMax, (removeFlags & PM_REMOVE) != 0)) {
    if (removeFlags & PM_REMOVE) NoteTaken(*msg);
    return TRUE;
  }
  // A caller that polls twice and finds nothing is waiting in a loop of its own.
  if (++q.emptyPolls >= 2) {
    // Starting over means that every second empty poll in a row lets time pass.
    q.emptyPolls = 0;
    // When the run end fires no time passes, and the caller's next poll sees whatever atEnd
    // posted.
    if (!FireRunEndIfDue()) {
      uint32_t deadline = 0;
      bool has = NextFutureDeadline(&deadline);
      if (!has) deadline = GetTickCount() + kBusyPollStepMs;
      platform::CurrentBackend().OnBusyPoll(true, deadline);
    }
  }
  return FALSE;
}

BOOL GetMessage(MSG* msg, HWND window, UINT filterMin, UINT filterMax) {
  OnUiThread();
  for (;;) {
    if (Take(msg, window, filterMin, filterMax, true)) {
      NoteTaken(*msg);
      return msg->message == WM_QUIT ? FALSE : TRUE;
    }
    // atEnd may have posted messages or closed windows, so the queue is searched again before any
    // wait.
    if (FireRunEndIfDue()) continue;
    uint32_t deadline = 0;
    bool has = NextFutureDeadline(&deadline);
    if (!platform::CurrentBackend().WaitForEvents(has, deadline)) {
      std::fprintf(stderr, "cvplayer: waiting for a message that nothing can send\n");
      return -1;
    }
  }
}

// The message found stays in the queue, but messages sent from other threads are handled on the
// way.
BOOL WaitMessage() {
  OnUiThread();
  MSG msg;
  for (;;) {
    if (Take(&msg, nullptr, 0, 0, false)) return TRUE;
    if (FireRunEndIfDue()) continue;
    uint32_t deadline = 0;
    bool has = NextFutureDeadline(&deadline);
    if (!platform::CurrentBackend().WaitForEvents(has, deadline)) return FALSE;
  }
}

BOOL TranslateMessage(const MSG* msg) {
  if (!msg || (msg->message != WM_KEYDOWN && msg->message != WM_SYSKEYDOWN)) return FALSE;
  UINT vk = UINT(msg->wParam);
  bool shift = (GetKeyState(VK_SHIFT) & 0x8000) != 0;
  bool ctrl = (GetKeyState(VK_CONTROL) & 0x8000) != 0;
  // The high bit of a key state means held down, the low bit toggled on, which is what matters for
  // Caps Lock.
  bool caps = (GetKeyState(VK_CAPITAL) & 1) != 0;
  int ch = -1;
  if (vk >= 'A' && vk <= 'Z') {
    // Ctrl+C gives 'C' - 'A' + 1 = 3. Shift and Caps Lock cancel each other, so both together give
    // a small letter.
    ch = ctrl ? int(vk - 'A' + 1) : ((shift != caps) ? int(vk) : int(vk - 'A' + 'a'));
  } else if (vk >= '0' && vk <= '9') {
    static constexpr char kShiftedDigits[] = ")!@#$%^&*(";
    // Indexed by the digit itself: '1' gives index 1, '!', and '0' gives index 0, ')'.
    ch = shift ? kShiftedDigits[vk - '0'] : int(vk);
  } else if (vk == VK_SPACE) {
    ch = ' ';
  } else if (vk == VK_RETURN) {
    ch = '\r';
  } else if (vk == VK_ESCAPE) {
    ch = 0x1B;
  } else if (vk == VK_BACK) {
    ch = 0x08;
  } else if (vk == VK_TAB) {
    ch = '\t';
  }
  if (ch < 0) return FALSE;
  UINT charMessage = msg->message == WM_SYSKEYDOWN ? WM_SYSCHAR : WM_CHAR;
  Queue& q = Q();
  std::lock_guard<std::mutex> lock(q.mutex);
  q.posted.push_back(MSG{msg->hwnd, charMessage, WPARAM(ch), msg->lParam, msg->time, msg->pt});
  return TRUE;
}

LRESULT DispatchMessage(const MSG* msg) {
  if (!msg) return 0;
  // A timer with a procedure bypasses the window procedure, which lets thread timers work without
  // a window.
  if (msg->message == WM_TIMER && msg->lParam != 0) {
    auto proc = reinterpret_cast<TIMERPROC>(msg->lParam);
    proc(msg->hwnd, WM_TIMER, UINT_PTR(msg->wParam), GetTickCount());
    return 0;
  }
  if (!msg->hwnd) return 0;
  return SendMessage(msg->hwnd, msg->message, msg->wParam, msg->lParam);
}

DWORD GetMessageTime() { return Q().lastTime; }
// Each coordinate is cut to 16 bits; GET_X_LPARAM brings the sign back, so -5 is stored as 0xFFFB
// and read as -5.
DWORD GetMessagePos() { return DWORD(MAKELPARAM(WORD(Q().lastPos.x), WORD(Q().lastPos.y))); }

BOOL GetInputState() {
  platform::CurrentBackend().PollInput();
  platform::DeliverDueScriptedInput();
  return Q().input.empty() ? FALSE : TRUE;
}

UINT_PTR SetTimer(HWND window, UINT_PTR id, UINT intervalMs, TIMERPROC proc) {
  OnUiThread();
  Queue& q = Q();
  if (window && !IsWindow(window)) return 0;
  intervalMs = std::max(intervalMs, kMinimumTimerMs);
  uint32_t due = GetTickCount() + intervalMs;
  if (window || id != 0) {
    for (Timer& t : q.timers) {
      if (t.window == window && t.id == id) {
        t.intervalMs = intervalMs;
        t.proc = proc;
        t.dueMs = due;
        return window ? id : t.id;
      }
    }
  }
  // The id passed for an unknown thread timer is not kept; a free one is chosen instead.
  if (!window) {
    auto used = [&](UINT_PTR candidate) {
      return std::any_of(q.timers.begin(), q.timers.end(),
                         [&](const Timer& t) { return !t.window && t.id == candidate; });
    };
    do {
      id = q.nextThreadTimerId++;
      // Ids run from 1 to 0x7FFF and start over; `used` skips those of timers still running.
      if (q.nextThreadTimerId == 0x8000) q.nextThreadTimerId = 1;
    } while (used(id));
  }
  q.timers.push_back(Timer{window, id, intervalMs, proc, due, q.timerSequence++});
  return window ? (id ? id : 1) : id;
}

// WM_TIMER is never stored by the timer code, so a killed timer leaves no message behind in the
// queue.
BOOL KillTimer(HWND window, UINT_PTR id) {
  Queue& q = Q();
  for (auto it = q.timers.begin(); it != q.timers.end(); ++it) {
    if (it->window == window && it->id == id) {
      q.timers.erase(it);
      return TRUE;
    }
  }
  return FALSE;
}

namespace platform {

void SetIdleHandler(IdleHandler handler) { Q().idle = std::move(handler); }

int RunMessageLoop() {
  OnUiThread();
  Queue& q = Q();
  bool idle = true;
  LONG idleCount = 0;
  MSG peek;
  for (;;) {
    // One idle pass per burst: the result asks for more, but more would make runs differ.
    if (idle && !Take(&peek, nullptr, 0, 0, false)) {
      // Runs before the first message too if the queue starts empty; with messages waiting it is
      // put off until the inner loop has drained them.
      if (q.idle) q.idle(idleCount++);
      idle = false;
    }
    do {
      MSG msg;
      BOOL r = GetMessage(&msg, nullptr, 0, 0);
      if (r == 0) return int(msg.wParam);
      // Nothing could ever end the wait, so the loop gives up with exit code 1.
      if (r < 0) return 1;
      TranslateMessage(&msg);
      DispatchMessage(&msg);
      if (IsIdleBreaking(msg)) {
        idle = true;
        idleCount = 0;
      }
    } while (Take(&peek, nullptr, 0, 0, false));
  }
}

void SetRunEnd(uint32_t endTickMs, std::function<void()> atEnd) {
  Queue& q = Q();
  q.runEndSet = true;
  q.runEndMs = endTickMs;
  q.atRunEnd = std::move(atEnd);
}

void ClearRunEnd() {
  Queue& q = Q();
  q.runEndSet = false;
  q.atRunEnd = nullptr;
}

bool NextDeadline(uint32_t* tickMs) { return NextFutureDeadline(tickMs); }

void ResetQueueForTests() {
  Queue& q = Q();
  {
    std::lock_guard<std::mutex> lock(q.mutex);
    q.posted.clear();
    q.quitPosted = false;
    q.quitCode = 0;
  }
  q.input.clear();
  q.timers.clear();
  q.nextThreadTimerId = 1;
  q.emptyPolls = 0;
  q.idle = nullptr;
  q.runEndSet = false;
  q.atRunEnd = nullptr;
  // The next thread to call in becomes the user-interface thread, so tests may run on different
  // threads.
  q.uiThreadKnown = false;
}

}  // namespace platform
