#pragma once
// The play-time records of the player window: a node per object shown (PlayNODE) or played
// (MciNODE), a record per open page (PlayPAGE), the history, running effects, queued commands,
// the entering and leaving page, motions and drags, each kind in the list that owns it. Play
// nodes work on their own copy of the page object, never on the title.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "media/shockwaveflash.h"
#include "model/pagetree.h"
#include "model/virlist.h"
#include "platform/win/wintypes.h"
#include "shapes/moving_track.h"

class CodeBUFFER;
class CorvaneDoc;
class DrawOBJ;
class ObjectSOUND;
class PlayPAGE;
class PlayPageLIST;
class PlayFRAME;
class MciNODE;

// PlayNODE flag bits.
enum : uint32_t {
  kNodeShown = 0x1,
  kNodeAppearSoundDue = 0x4,
  kNodeBlinkedOff = 0x8,
  kNodeBlinkedInverted = 0x10,
  kNodeCornerMarks = 0x20,
  kNodePlayedToEnd = 0x40,
  kNodeDisappearSoundDue = 0x80,
  kNodeHasMouseAction = 0x100,
  kNodeHasHotText = 0x200,
  kNodeParked = 0x400,
  kNodeNothingToDraw = 0x800,
  kNodeDrawnDirect = 0x1000,
  kNodeClickThrough = 0x2000,
};

// Node states.
constexpr int32_t kStateNotEntered = -1;
constexpr int32_t kStateAppearing = 0;
constexpr int32_t kStateHolding = 1;
constexpr int32_t kStateDisappearing = 2;
constexpr int32_t kForEverMs = 0x7FFFFFFF;
constexpr uint16_t kNoMediaDevice = 0xFFFF;

// Event codes of FindEventAction besides the window messages.
enum : int32_t {
  kEventCursorEnter = 1280,
  kEventCursorLeave = 1281,
  kEventDrag = 1282,
  kEventDrop = 1283,
  kEventButtonOn = 1284,
  kEventButtonOff = 1285,
  kEventAnimEnd = 1286,
  kEventSoundEnd = 1287,
};

struct MoveINFO {
  std::unique_ptr<MovingTRACK> track;  // none for a motion in place
  int32_t halfWidth = 0, halfHeight = 0;
  uint32_t startTime = 0;
  int32_t cycleMs = 0;
  int32_t speed = 0;
  int32_t repeatCount = 1;  // 0 endless
  int32_t repeatMode = 0;
  int32_t rotateOption = 0;  // 1 turn with the track, 2 spin
  double rotateSpeed = 0;    // radians per second
  double lastAngle = 0;
};

struct DragINFO {
  int32_t rangeMode = 0;  // 0 free, 1 inside a rectangle, 2 along a track
  std::unique_ptr<MovingTRACK> track;
  int32_t halfWidth = 0, halfHeight = 0;
  RECT range{};
  std::unique_ptr<FeedbackSCRIPT> dragFeedback;
  std::unique_ptr<FeedbackSCRIPT> dropFeedback;
};

class PlayNODE : public ListNODE {
 public:
  PlayNODE(ObjectNODE* object, CorvaneDoc* document);
  ~PlayNODE() override;
  ListNODE* Clone() const override { return nullptr; }

  DrawOBJ* GetShape() const;
  uint16_t ClassCode() const { return object ? object->classCode : 0; }
  ObjectSCRIPT* Script() const { return copy ? copy->GetObjectScript() : nullptr; }
  virtual MciNODE* AsMedia() { return nullptr; }

  // The node's action for an event code, or none.
  FeedbackSCRIPT* FindEventAction(int32_t eventCode) const;

  // Motion and drag records made from the object's settings; null when none applies.
  static std::unique_ptr<MoveINFO> CreateMoveInfo(PlayNODE* node, const EnterSCRIPT* setting, bool leaving,
                                                  const RECT& client);
  static std::unique_ptr<MoveINFO> BuildScriptMove(PlayNODE* node, const SimpleMOVE* setting, int trackOption);
  static std::unique_ptr<MoveINFO> CreateMoveForScript(PlayNODE* node, const HoldSCRIPT* setting, bool fresh);
  static std::unique_ptr<DragINFO> CreateDragInfo(PlayNODE* node);

  // Lets process-wide state name a node without holding a pointer that may dangle.
  uint32_t id = 0;
  uint32_t flags = 0;
  PlayPAGE* page = nullptr;
  ObjectNODE* object = nullptr;          // the title's object, not owned
  std::unique_ptr<ObjectNODE> copy;      // what is drawn, moved and changed
  int32_t state = kStateNotEntered;
  uint32_t stateTime = 0;
  int32_t stateDuration = 0;
  std::unique_ptr<MoveINFO> motion;
  std::unique_ptr<DragINFO> drag;
  uint8_t markPhase = 0;
  uint8_t markStep = 0;
  int32_t markColour = 0;
  CodeBUFFER* condition = nullptr;  // owned
  int32_t eventsOn = 1;
  // Cached colour bitmap and mask of the shape at its pixel bounds (engine-drawn shapes).
  HBITMAP colourBitmap = nullptr;
  HBITMAP maskBitmap = nullptr;
};

class MciNODE : public PlayNODE {
 public:
  MciNODE(ObjectNODE* object, CorvaneDoc* document);
  ~MciNODE() override;
  MciNODE* AsMedia() override { return this; }
  void Reset();

  int32_t kind = -1;
  int32_t device = kNoMediaDevice;
  int32_t plays = 0;
  RECT rectangle{};
  int32_t startsWithPage = 0;
  CodeBUFFER* endScript = nullptr;  // owned
  uint8_t mediaFlags = 1;
  ScriptBASE* mediaObject = nullptr;  // the copy's shape, or privateSound
  std::unique_ptr<ObjectSOUND> privateSound;
  // A Flash object's control: the movie's header and the play state the player keeps.
  std::unique_ptr<CShockwaveFlash> flash;
  bool flashWasPlaying = false;  // playing when the title was paused
  int32_t stillFrame = 0;        // the frame kept when the animation was closed, shown as a still
};

class PlayLIST : public MyLIST0<PlayNODE> {
 public:
  ~PlayLIST() override { Clear(); }
  ListNODE* NewNode() override;
  size_t GetNodeSize() const override { return sizeof(PlayNODE); }
};

class MciLIST : public MyLIST0<MciNODE> {
 public:
  ~MciLIST() override { Clear(); }
  ListNODE* NewNode() override;
  size_t GetNodeSize() const override { return sizeof(MciNODE); }
};

struct TimedEVENT {
  uint32_t firstDue = 0;
  uint32_t periodMs = 0;  // 0 fires once
  int64_t lastPeriodFired = -1;
  TimeACTION* action = nullptr;
};

class PlayPageLIST : public MyLIST0<PlayPAGE> {
 public:
  ~PlayPageLIST() override { Clear(); }
  ListNODE* NewNode() override;
  size_t GetNodeSize() const override;
  // An open page of this list (not its sub-pages) whose page is named so (case-sensitive).
  PlayPAGE* FindByName(const std::string& name) const;
  // An open page anywhere in the tree with that path.
  PlayPAGE* FindByPath(const std::string& path) const;
};

class PlayPAGE : public ListNODE {
 public:
  explicit PlayPAGE(PageNODE* pageNode = nullptr);
  ~PlayPAGE() override;
  ListNODE* Clone() const override { return nullptr; }
  // Arms the page's link timer and timed events from t.
  void StartTimedActions(uint32_t t);

  PageNODE* pageNode = nullptr;
  PlayPageLIST* holder = nullptr;
  PlayPageLIST subPages;
  // The link timer: a flag says whether it runs, so no time value doubles as "fired".
  bool linkArmed = false;
  uint32_t linkTime = 0;
  std::string path;
  int32_t pageState = 0;
  std::vector<TimedEVENT> timedEvents;
  std::vector<int32_t> keyStates;
  int32_t loadedHere = 0;
};

struct PageSTATE {
  int32_t type = 0;  // 1 one page and its state, 3 the open-page tree, 0 and 2 nothing
  PageNODE* pageNode = nullptr;
  int32_t pageState = 0;
  std::vector<PageSTATE> subStates;

  // Null when type 3 finds no open page.
  static std::unique_ptr<PageSTATE> Create(PlayFRAME* window, int32_t type, PlayPAGE* reference);
  static void Capture(PageSTATE* state, const PlayPAGE* page);
};

class HistoryNODE : public ListNODE {
 public:
  ListNODE* Clone() const override { return nullptr; }
  std::unique_ptr<PageSTATE> state;
  PageNODE* pageNode = nullptr;
};

class HistoryLIST : public MyLIST0<HistoryNODE> {
 public:
  ~HistoryLIST() override { Clear(); }
  ListNODE* NewNode() override { return new HistoryNODE; }
  size_t GetNodeSize() const override { return sizeof(HistoryNODE); }
};

struct RotateINFO {
  uint32_t centreNodeId = 0;  // by id: the centre node may be freed while the step runs
  double radius = 0, startAngle = 0;
  uint32_t startTime = 0;
  int32_t durationMs = 0;
  double speed = 0;  // radians per second
  double work[2] = {};
};

struct ActionSTEP {
  SimpleEFFECT* step = nullptr;
  std::vector<PlayNODE*> targets;
  std::unique_ptr<MoveINFO> motion;
  RotateINFO rotation;
  uint32_t startTime = 0;
  bool running = false;
  bool finished = false;
};

class EffectNODE : public ListNODE {
 public:
  EffectNODE() = default;
  EffectNODE(PlayPAGE* page, FeedbackSCRIPT* action);
  ListNODE* Clone() const override { return nullptr; }

  PlayPAGE* page = nullptr;
  int32_t stepCount = 0;
  std::vector<ActionSTEP> steps;
  int32_t repetitions = 0;  // completed runs of all its steps
  FeedbackSCRIPT* source = nullptr;
  std::unique_ptr<EffectSCRIPT> effects;
  std::unique_ptr<LinkSCRIPT> link;
};

class EffectLIST : public MyLIST0<EffectNODE> {
 public:
  ~EffectLIST() override { Clear(); }
  ListNODE* NewNode() override { return new EffectNODE; }
  size_t GetNodeSize() const override { return sizeof(EffectNODE); }
  bool FindBySource(const FeedbackSCRIPT* action) const;
  EffectNODE* cursor = nullptr;
};

class CommandNODE : public ListNODE {
 public:
  ListNODE* Clone() const override { return nullptr; }
  PageNODE* target = nullptr;
  std::string command;
};

class CommandLIST : public MyLIST0<CommandNODE> {
 public:
  ~CommandLIST() override { Clear(); }
  ListNODE* NewNode() override { return new CommandNODE; }
  size_t GetNodeSize() const override { return sizeof(CommandNODE); }
};

struct EnterPAGE {
  ~EnterPAGE();
  PlayPAGE* page = nullptr;
  int32_t option = 0;  // 0 the page as a whole, 1 objects one after another, 2 together
  std::vector<PlayNODE*> nodes;  // entries cleared as each is done
  HBITMAP background = nullptr;
  RECT bounds{};
  HBITMAP pageImage = nullptr;
  uint32_t startTime = 0;
  int32_t duration = 0;
  int32_t effect = 0;
  int32_t fade = 0;
  int32_t blockRate = 0;
};

// Milliseconds of a setting given in tenths of a second, with the 10 ms floor of motions and
// appearances; negative values count as 0.
int32_t TenthsToMs(int32_t tenths);
int32_t TenthsToMsAtLeast10(int32_t tenths);
