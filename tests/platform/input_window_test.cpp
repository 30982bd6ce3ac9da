/*
 * Feeds scripted or injected input to windows, menus, message boxes and dialogs, and checks both
 * what the calls return and which messages the windows received. Script turns text into timed
 * events, SetEventScript sets them going from a base tick, and pumping messages moves them along
 * to the window procedure, whose record Only then filters. Tests that count messages drain the
 * queue and clear that record first, since creating a window leaves messages of its own. Times are
 * exact because they are compared with the fixture's clock, which starts at kStart.
 */
#include "platform_fixture.h"
#include "player/events_file.h"

using InputTest = PlatformTest;
using WindowTest = PlatformTest;
using ModalTest = PlatformTest;

namespace {

// A parse error fails the test with the parser's own message but does not stop it; whatever events
// were read are still returned.
std::vector<platform::ScriptedEvent> Script(const char* text) {
  std::vector<platform::ScriptedEvent> events;
  std::string error;
  EXPECT_TRUE(cvplayer::ParseEvents(text, &events, &error)) << error;
  return events;
}

// The result keeps the order in which messages arrived, not the order of `kinds`, and holds
// copies, so clearing the record later leaves it intact. A kind listed twice would give its
// messages twice.
std::vector<Seen> Only(const std::vector<UINT>& kinds) {
  std::vector<Seen> r;
  for (const Seen& s : PlatformTest::seen())
    for (UINT k : kinds)
      if (s.message == k) r.push_back(s);
  return r;
}

}  // namespace

TEST_F(InputTest, ScriptedClickArrivesInClientCoordinatesAtItsTime) {
  HWND w = MakeWindow(100, 50, 300, 200);
  Drain();
  seen().clear();
  // Script times count from the tick passed here. The clock still stands at kStart after the
  // drain, so the click is due at kStart + 30.
  platform::SetEventScript(Script("30 click left 12 34\n"), GetTickCount());
  // The quit is what ends the message loop; it has to lie after the last scripted event, or that
  // event would not be seen.
  platform::SetRunEnd(kStart + 50, [] { PostQuitMessage(0); });
  platform::RunMessageLoop();
  auto clicks = Only({WM_LBUTTONDOWN, WM_LBUTTONUP});
  ASSERT_EQ(clicks.size(), 2u);
  EXPECT_EQ(clicks[0].message, WM_LBUTTONDOWN);
  EXPECT_EQ(clicks[0].window, w);
  EXPECT_EQ(GET_X_LPARAM(clicks[0].lParam), 12);
  EXPECT_EQ(GET_Y_LPARAM(clicks[0].lParam), 34);
  // The down message already counts its own button as held, and the up message no longer does.
  EXPECT_EQ(clicks[0].wParam & MK_LBUTTON, MK_LBUTTON);
  EXPECT_EQ(clicks[1].wParam & MK_LBUTTON, 0u);
  EXPECT_EQ(clicks[0].tick, kStart + 30);
  POINT p;
  GetCursorPos(&p);
  // The cursor is in screen coordinates: the window's corner (100, 50) plus the click at (12, 34)
  // gives (112, 84).
  EXPECT_EQ(p.x, 112);
  EXPECT_EQ(p.y, 84);
}

TEST_F(InputTest, DoubleClickNeedsTheClassStyle) {
  // A class with the double-click style gets WM_LBUTTONDBLCLK in place of the second
  // WM_LBUTTONDOWN, not in addition to it, so both cases expect four messages.
  struct Case {
    const char* cls;
    std::vector<UINT> expected;
  } cases[] = {
      {"recorder", {WM_LBUTTONDOWN, WM_LBUTTONUP, WM_LBUTTONDBLCLK, WM_LBUTTONUP}},
      {"recorder-nodbl", {WM_LBUTTONDOWN, WM_LBUTTONUP, WM_LBUTTONDOWN, WM_LBUTTONUP}},
  };
  for (const Case& c : cases) {
    // Each class starts from a fresh fixture, and t0 is read after that, so the script and the end
    // of the run count from wherever the clock then stands.
    Reset();
    SetUp();
    MakeWindow(0, 0, 100, 100, c.cls);
    Drain();
    seen().clear();
    DWORD t0 = GetTickCount();
    platform::SetEventScript(Script("10 dblclick left 5 5\n"), t0);
    platform::SetRunEnd(t0 + 20, [] { PostQuitMessage(0); });
    platform::RunMessageLoop();
    std::vector<UINT> got;
    for (const Seen& s : Only({WM_LBUTTONDOWN, WM_LBUTTONUP, WM_LBUTTONDBLCLK})) got.push_back(s.message);
    EXPECT_EQ(got, c.expected) << c.cls;
  }
}

// GetKeyState answers for the message being handled, not for the keyboard now.
TEST_F(InputTest, ScriptedKeyWithModifiersAndKeyStateAtEachMessage) {
  HWND w = MakeWindow();
  SetFocus(w);
  Drain();
  seen().clear();
  std::vector<std::pair<UINT, bool>> ctrlAtKey;
  platform::SetEventScript(Script("10 key ctrl+F1\n20 key alt+X\n"), GetTickCount());
  platform::SetRunEnd(kStart + 30, [] { PostQuitMessage(0); });
  MSG msg;
  while (GetMessage(&msg, nullptr, 0, 0) > 0) {
    // The state is sampled between GetMessage and DispatchMessage, while the F1 message is the
    // latest one retrieved. Sampling after the loop would find Ctrl released again.
    if (msg.message == WM_KEYDOWN && msg.wParam == VK_F1) ctrlAtKey.emplace_back(VK_F1, GetKeyState(VK_CONTROL) < 0);
    DispatchMessage(&msg);
  }
  std::vector<std::pair<UINT, WPARAM>> keys;
  for (const Seen& s : Only({WM_KEYDOWN, WM_KEYUP, WM_SYSKEYDOWN, WM_SYSKEYUP})) keys.emplace_back(s.message, s.wParam);
  // Ctrl+F1 makes ordinary key messages and Alt+X makes WM_SYSKEY ones, except that the final
  // release of Alt is expected as plain WM_KEYUP although its press was WM_SYSKEYDOWN.
  std::vector<std::pair<UINT, WPARAM>> expected{
      {WM_KEYDOWN, VK_CONTROL}, {WM_KEYDOWN, VK_F1}, {WM_KEYUP, VK_F1},   {WM_KEYUP, VK_CONTROL},
      {WM_SYSKEYDOWN, VK_MENU}, {WM_SYSKEYDOWN, 'X'}, {WM_SYSKEYUP, 'X'}, {WM_KEYUP, VK_MENU},
  };
  EXPECT_EQ(keys, expected);
  ASSERT_EQ(ctrlAtKey.size(), 1u);
  EXPECT_TRUE(ctrlAtKey[0].second);
  // GetKeyState sets the high bit of a SHORT for a key that is down, so a value that is not
  // negative means up.
  EXPECT_GE(GetKeyState(VK_CONTROL), 0);
  EXPECT_EQ(GetAsyncKeyState(VK_CONTROL), 0);
}

TEST_F(InputTest, CaptureTakesTheMouseOutsideTheWindow) {
  HWND a = MakeWindow(0, 0, 100, 100);
  HWND b = MakeWindow(200, 0, 100, 100);
  Drain();
  seen().clear();
  SetCapture(a);
  platform::InputMouseMove(POINT{250, 10});
  // Draining here delivers the first move while `a` still holds the capture, and keeps it apart
  // from the two moves that follow.
  Drain();
  ReleaseCapture();
  platform::InputMouseMove(POINT{250, 10});
  platform::InputMouseMove(POINT{251, 10});
  Drain();
  auto moves = Only({WM_MOUSEMOVE});
  ASSERT_EQ(moves.size(), 2u);  // the two uncaptured moves were merged
  EXPECT_EQ(moves[0].window, a);
  EXPECT_EQ(GET_X_LPARAM(moves[0].lParam), 250);
  EXPECT_EQ(moves[1].window, b);
  // The merged move keeps the latest position: screen 251 less the window's left edge at 200 is
  // 51. Under capture, 250 stayed 250 because `a` begins at 0.
  EXPECT_EQ(GET_X_LPARAM(moves[1].lParam), 51);
}

TEST_F(InputTest, CursorsByIdAndClassCursorOnSetCursor) {
  HCURSOR arrow = LoadCursor(nullptr, IDC_ARROW);
  EXPECT_EQ(arrow, LoadCursor(nullptr, IDC_ARROW));
  EXPECT_NE(arrow, LoadCursor(nullptr, IDC_HAND));
  EXPECT_EQ(platform::CursorId(arrow), 32512u);
  // A non-null instance asks for a program's own cursor rather than a system one; the number is
  // made up, and just the resource id has to come back.
  HINSTANCE program = reinterpret_cast<HINSTANCE>(uintptr_t(0x1000));
  EXPECT_EQ(platform::CursorId(LoadCursor(program, MAKEINTRESOURCE(1006))), 1006u);
  EXPECT_EQ(LoadCursor(nullptr, "name"), nullptr);
  // SetCursor returns the previous cursor, and none has been set so far.
  EXPECT_EQ(SetCursor(arrow), nullptr);
  EXPECT_EQ(GetCursor(), arrow);
}

TEST_F(WindowTest, CaptionFrameAndMenuTakeTheirPlaceFromTheClientArea) {
  // A caption makes the frame 3 pixels on each side and adds 19 rows on top: 100 - 3 - 19 = 78. A
  // menu takes 19 more, giving 59, and a thick frame widens every side by one.
  struct Case {
    DWORD style;
    bool menu;
    RECT expected;  // the window rectangle around client (100, 100, 740, 580)
  } cases[] = {
      {WS_POPUP, false, {100, 100, 740, 580}},
      {WS_POPUP | WS_BORDER, false, {99, 99, 741, 581}},
      {WS_POPUP | WS_CAPTION, false, {97, 78, 743, 583}},
      {WS_POPUP | WS_CAPTION | WS_THICKFRAME, false, {96, 77, 744, 584}},
      {WS_POPUP | WS_CAPTION, true, {97, 59, 743, 583}},
  };
  for (const Case& c : cases) {
    RECT r{100, 100, 740, 580};
    AdjustWindowRect(&r, c.style, c.menu);
    EXPECT_EQ(r.left, c.expected.left);
    EXPECT_EQ(r.top, c.expected.top);
    EXPECT_EQ(r.right, c.expected.right);
    EXPECT_EQ(r.bottom, c.expected.bottom);
    // Creating the window with the adjusted rectangle checks that window layout and
    // AdjustWindowRect use the same measures: the client area has to come out as 640 x 480 at
    // (100, 100) again.
    HWND w = CreateWindowEx(0, "recorder", "", c.style, r.left, r.top, r.right - r.left, r.bottom - r.top, nullptr,
                            c.menu ? CreateMenu() : nullptr, nullptr, nullptr);
    RECT client;
    GetClientRect(w, &client);
    EXPECT_EQ(client.right, 640);
    EXPECT_EQ(client.bottom, 480);
    POINT origin{0, 0};
    ClientToScreen(w, &origin);
    EXPECT_EQ(origin.x, 100);
    EXPECT_EQ(origin.y, 100);
    DestroyWindow(w);
  }
}

TEST_F(WindowTest, MenuBarAfterCreationShrinksTheClientArea) {
  // 646 x 505 is a 640 x 480 client area plus 3 pixels at each side, 22 above and 3 below.
  HWND w = CreateWindowEx(0, "recorder", "", WS_POPUP | WS_CAPTION, 0, 0, 646, 505, nullptr, nullptr, nullptr, nullptr);
  RECT c;
  GetClientRect(w, &c);
  EXPECT_EQ(c.bottom, 480);
  HMENU bar = CreateMenu();
  HMENU file = CreatePopupMenu();
  HMENU sub = CreatePopupMenu();
  AppendMenu(sub, MF_STRING, 102, "Deeper");
  AppendMenu(file, MF_STRING, 100, "Open\tCtrl+O");
  AppendMenu(file, MF_SEPARATOR, 0, nullptr);
  AppendMenu(file, MF_POPUP, UINT_PTR(sub), "More");
  AppendMenu(bar, MF_POPUP, UINT_PTR(file), "File");
  ASSERT_TRUE(SetMenu(w, bar));
  GetClientRect(w, &c);
  EXPECT_EQ(c.bottom, 480 - GetSystemMetrics(SM_CYMENU));
  EXPECT_EQ(GetMenu(w), bar);
  EXPECT_EQ(GetMenuItemCount(file), 3);
  EXPECT_EQ(GetMenuItemID(file, 0), 100u);
  EXPECT_EQ(GetMenuItemID(file, 1), UINT(-1));
  EXPECT_EQ(GetSubMenu(file, 2), sub);
  char text[32];
  // A lookup by command searches the submenus too, here two levels below the bar. The result is
  // the text's length without its terminator.
  EXPECT_EQ(GetMenuString(bar, 102, text, sizeof text, MF_BYCOMMAND), 6);
  EXPECT_STREQ(text, "Deeper");
  seen().clear();
  EXPECT_TRUE(platform::ChooseMenuCommand(w, 102));
  // Greying also goes by command through the bar. A greyed item and an unknown id are both
  // refused, so 102 is the one command that reaches the window.
  EnableMenuItem(bar, 100, MF_GRAYED);
  EXPECT_FALSE(platform::ChooseMenuCommand(w, 100));
  EXPECT_FALSE(platform::ChooseMenuCommand(w, 999));
  Drain();
  auto commands = Only({WM_COMMAND});
  ASSERT_EQ(commands.size(), 1u);
  EXPECT_EQ(LOWORD(commands[0].wParam), 102);
  DestroyWindow(w);
  EXPECT_FALSE(IsMenu(bar));  // the window's bar goes with it
  EXPECT_FALSE(IsMenu(sub));
}

TEST_F(WindowTest, ChildLayersAreComposedOverTheClientArea) {
  HWND parent = MakeWindow(0, 0, 8, 6);
  HWND child = CreateWindowEx(0, "recorder", "", WS_CHILD | WS_VISIBLE, 2, 1, 3, 2, parent, nullptr, nullptr, nullptr);
  // Without WS_VISIBLE this child must stay out of the picture, although it covers the whole
  // parent and was created last.
  HWND hidden = CreateWindowEx(0, "recorder", "", WS_CHILD, 0, 0, 8, 6, parent, nullptr, nullptr, nullptr);
  platform::GetWindowSurface(parent)->Fill(0x000011);
  platform::GetWindowSurface(child)->Fill(0x220000);
  platform::GetWindowSurface(hidden)->Fill(0x333333);
  platform::Surface out;
  ASSERT_TRUE(platform::ComposeWindow(parent, &out));
  ASSERT_EQ(out.width(), 8);
  ASSERT_EQ(out.height(), 6);
  for (int y = 0; y < 6; ++y)
    for (int x = 0; x < 8; ++x) {
      bool inChild = x >= 2 && x < 5 && y >= 1 && y < 3;
      EXPECT_EQ(out.at(x, y), inChild ? 0x220000u : 0x000011u) << x << "," << y;
    }
  // Moving the child repaints what it uncovered.
  Drain();
  // The drain before this leaves nothing to repaint, so the update rectangle comes from the move
  // alone: the old place (2, 1, 5, 3) joined with the new one (4, 3, 7, 5) is (2, 1, 7, 5).
  SetWindowPos(child, nullptr, 4, 3, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
  RECT r;
  ASSERT_TRUE(GetUpdateRect(parent, &r, FALSE));
  EXPECT_EQ(r.left, 2);
  EXPECT_EQ(r.top, 1);
  EXPECT_EQ(r.right, 7);
  EXPECT_EQ(r.bottom, 5);
}

TEST_F(WindowTest, WindowWordsAndUserData) {
  WNDCLASS wc{};
  wc.lpfnWndProc = DefWindowProc;
  // Eight extra bytes hold a LONG at offset 0, but one at offset 6 would need bytes 6 to 9, so
  // reading there gives 0.
  wc.cbWndExtra = 8;
  wc.lpszClassName = "FLC_WINDOW";
  ASSERT_NE(RegisterClass(&wc), 0);
  EXPECT_EQ(RegisterClass(&wc), 0);  // once
  HWND w = CreateWindowEx(WS_EX_TRANSPARENT, "flc_window", "???", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr,
                          nullptr);
  ASSERT_NE(w, nullptr);  // class names ignore case
  EXPECT_EQ(SetWindowLong(w, 0, 17), 0);
  EXPECT_EQ(GetWindowLong(w, 0), 17);
  EXPECT_EQ(GetWindowLong(w, 6), 0);  // past the words: nothing
  SetWindowLongPtr(w, GWLP_USERDATA, 1234);
  EXPECT_EQ(GetWindowLongPtr(w, GWLP_USERDATA), 1234);
  EXPECT_EQ(DWORD(GetWindowLong(w, GWL_EXSTYLE)), WS_EX_TRANSPARENT);
  char title[8];
  GetWindowText(w, title, sizeof title);
  EXPECT_STREQ(title, "???");
}

TEST_F(WindowTest, RepaintsArePresentedAndCapturedAsFrames) {
  HWND w = MakeWindow(0, 0, 4, 4);
  Drain();
  uint64_t before = platform::PresentedFrameCount();
  platform::GetWindowSurface(w)->Fill(0x123456);
  // FALSE asks for no background erase, which would paint over the fill. UpdateWindow then paints
  // at once instead of waiting for the message loop, so exactly one frame is added.
  InvalidateRect(w, nullptr, FALSE);
  UpdateWindow(w);
  EXPECT_EQ(platform::PresentedFrameCount(), before + 1);
  platform::Surface last;
  ASSERT_TRUE(platform::LastFrame(&last));
  EXPECT_EQ(last.at(3, 3), 0x123456u);
}

TEST_F(ModalTest, MessageBoxTakesTheScriptedAnswerWhenItsTimeComes) {
  HWND w = MakeWindow();
  Drain();
  // The timer is due at 20, 40, 60 and 80 while the box is open; the answer at 100 closes it
  // before a fifth tick is recorded.
  SetTimer(w, 1, 20, nullptr);
  seen().clear();
  platform::SetEventScript(Script("100 answer no\n"), GetTickCount());
  EXPECT_EQ(MessageBox(w, "Quit?", "Title", MB_YESNO | MB_ICONEXCLAMATION), IDNO);
  EXPECT_EQ(GetTickCount(), kStart + 100);
  EXPECT_EQ(Only({WM_TIMER}).size(), 4u);  // the program ran on meanwhile
}

TEST_F(ModalTest, UnansweredOrMisfittingBoxesTakeTheirDefault) {
  // With no usable answer the box returns its default button: the first, or the one MB_DEFBUTTON2
  // or MB_DEFBUTTON3 names. A `type` event is no answer to a message box, so it leads to the
  // default as well.
  struct Case {
    const char* script;
    UINT type;
    int expected;
  } cases[] = {
      {"", MB_OK, IDOK},
      {"", MB_YESNO, IDYES},
      {"", MB_YESNO | MB_DEFBUTTON2, IDNO},
      {"", MB_YESNOCANCEL | MB_DEFBUTTON3, IDCANCEL},
      {"0 answer cancel\n", MB_OK, IDOK},         // Escape on an OK box
      {"0 answer ok\n", MB_YESNO, IDYES},         // no OK button: the default
      {"0 type hello\n", MB_OKCANCEL | MB_DEFBUTTON2, IDCANCEL},
      {"0 answer cancel\n", MB_OKCANCEL, IDCANCEL},
  };
  for (const Case& c : cases) {
    platform::SetEventScript(Script(c.script), GetTickCount());
    EXPECT_EQ(MessageBox(nullptr, "text", nullptr, c.type), c.expected) << c.script << " " << c.type;
  }
}

TEST_F(ModalTest, OpenDialogAndPromptTakeTheirAnswersInOrder) {
  platform::SetEventScript(Script("0 open /tmp\n0 answer cancel\n5 type first\n5 type second\n9 type third\n"),
                           GetTickCount());
  char file[260] = "";
  OPENFILENAME ofn{};
  ofn.lpstrFile = file;
  ofn.nMaxFile = sizeof file;
  ofn.Flags = OFN_FILEMUSTEXIST;
  ASSERT_TRUE(GetOpenFileName(&ofn));
  EXPECT_STREQ(file, "/tmp");
  EXPECT_FALSE(GetOpenFileName(&ofn));  // cancelled
  std::vector<std::string> answers;
  // The two events at 5 fill the first two fields and the third keeps its initial "z". The event
  // at 9 is not drawn into this prompt; it answers the next one.
  ASSERT_TRUE(platform::PromptTexts(nullptr, "INPUT", {"a", "b", "c"}, {"x", "y", "z"}, &answers));
  EXPECT_EQ(answers, (std::vector<std::string>{"first", "second", "z"}));
  ASSERT_TRUE(platform::PromptTexts(nullptr, "INPUT", {"a"}, {}, &answers));
  EXPECT_EQ(answers, (std::vector<std::string>{"third"}));
  EXPECT_FALSE(platform::PromptTexts(nullptr, "INPUT", {"a"}, {}, &answers));  // nothing left: cancel
}

TEST_F(ModalTest, OpenDialogRefusesAMissingFileAndATooSmallBuffer) {
  platform::SetEventScript(Script("0 open /nonexistent/x.cvr\n0 open /tmp\n"), GetTickCount());
  // "/tmp" needs five bytes with its terminator. The first open fails on the missing file, the
  // second on this buffer, and neither may leave part of a path behind.
  char file[4] = "";
  OPENFILENAME ofn{};
  ofn.lpstrFile = file;
  ofn.nMaxFile = sizeof file;
  ofn.Flags = OFN_FILEMUSTEXIST;
  EXPECT_FALSE(GetOpenFileName(&ofn));
  EXPECT_FALSE(GetOpenFileName(&ofn));
  EXPECT_STREQ(file, "");
}
