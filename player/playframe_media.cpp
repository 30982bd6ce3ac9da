// Media nodes of the player: sounds in their channels, movies, animations and Flash objects
// made, started, stopped and ended by their notices.

#include <algorithm>

#include "media/imagecache.h"
#include "media/medialayer.h"
#include "model/corvanedoc.h"
#include "model/paths.h"
#include "platform/asciicase.h"
#include "platform/files.h"
#include "player/mediacall.h"
#include "player/playcodes.h"
#include "player/playframe.h"
#include "shapes/shape_media.h"

namespace {

// The channel of a sound: CD audio by its type; a file by the first of ".wav", ".mid" or ".rmi",
// ".mp" that its lower-cased name holds after its first character; -1 for none.
int ChannelOfSound(const ObjectSOUND& sound) {
  if (sound.SoundType != 0) return kChannelOther;
  const std::string name = platform::AsciiLower(sound.SoundFile);
  auto has = [&](const char* pattern) { return name.find(pattern, 1) != std::string::npos; };
  if (has(".wav")) return kChannelWave;
  if (has(".mid") || has(".rmi")) return kChannelMidi;
  if (has(".mp")) return kChannelMp3;
  return -1;
}

// An exclusive movie's window shows this long after its play starts.
constexpr uint32_t kMovieShowDelayMs = 100;
// Messages are handled this long after a sound starts to play.
constexpr uint32_t kSoundStartWaitMs = 50;

// Flags of a sound's play: to its end time when that is after its start, else to the end.
uint32_t SoundPlayFlags(const ObjectSOUND& sound) {
  return sound.StartTime < sound.EndTime ? kMciNotify | kMciFrom | kMciTo : kMciNotify | kMciFrom;
}

void PlaySoundOf(MciNODE* node, ObjectSOUND& sound, HWND window) {
  if (sound.SoundType != 0)
    MediaPlayCDTracks(window, node->device, sound.StartTrack, sound.EndTrack, SoundPlayFlags(sound));
  else
    MediaPlaySound(window, node->device, sound.StartTime, sound.EndTime, SoundPlayFlags(sound));
}

ObjectSOUND* SoundOf(MciNODE* node) { return dynamic_cast<ObjectSOUND*>(node->mediaObject); }
ObjectANIMATE* AnimOf(MciNODE* node) { return dynamic_cast<ObjectANIMATE*>(node->mediaObject); }

template <class LIST>
bool Holds(const LIST& list, const PlayNODE* node) {
  for (auto* n = list.First(); n; n = LIST::Next(n))
    if (n == node) return true;
  return false;
}

void CloseMedia(MciNODE* media) {
  if (media->device == kNoMediaDevice) return;
  if (media->ClassCode() == kClassObjectSOUND || !media->object) MediaCloseSound(media->device);
  else MediaCloseAnim(media->device, media->kind);
  media->device = kNoMediaDevice;
}

// The play range of an animation: from its start frame (at least 1) to its end frame, at most
// its last; to the end when the start is not before the end.
void PlayAnimRange(MciNODE* node, ObjectANIMATE& anim, HWND window) {
  // An animation object is drawn by the player at its place in the window; a movie fills its
  // own window.
  const RECT box = NormalizedRect(anim.GetRectPixels());
  const bool movie = node->ClassCode() == kClassObjectMOVIE;
  MediaSetAnimRect(node->device, node->kind,
                   movie ? RECT{0, 0, box.right - box.left, box.bottom - box.top} : box);
  const int32_t last = MediaGetAnimLength(node->device, node->kind) - 1;
  const int32_t from = std::max(anim.StartFrame, 1);
  const int32_t to = std::min(anim.EndFrame, last);
  const uint32_t flags = anim.StartFrame < anim.EndFrame ? kMciNotify | kMciFrom | kMciTo : kMciNotify | kMciFrom;
  MediaPlayAnim(node->device, node->kind, std::min(from, std::max(last, 0)), to, anim.FrameRate, flags, window);
}

// A node whose media could not start: what it opened is closed and it holds no device.
bool FailedMediaNode(MciNODE* media) {
  CloseMedia(media);
  return false;
}

// A sound's play condition ("HasCondition", "ExpCondition") becomes the node's end script,
// run once now: bit 0 of the media flags says whether the sound may start. A condition that
// does not compile has shown its error box and leaves the sound to start unconditionally.
void CompileSoundCondition(PlayFRAME& frame, MciNODE* node, const std::string& name) {
  node->mediaFlags |= 1;
  ObjectSOUND* sound = SoundOf(node);
  if (!sound || !sound->HasCondition || sound->ExpCondition.empty()) return;
  node->endScript = frame.CompileCondition(sound->ExpCondition, name, kTextInSoundCondition);
  if (!node->endScript) return;
  const int on = frame.EvalCondition(node->endScript, kTextInSoundCondition, node, node->page);
  node->mediaFlags = uint8_t((node->mediaFlags & ~1u) | (on ? 1u : 0u));
}

// "UseOldSize": the object takes the size of the media as it opened, from its window when it
// has one, else from its pictures; kept in eighths of a pixel from the object's top left.
void TakeMediaSize(MciNODE* node, ObjectANIMATE& anim) {
  RECT window{};
  int32_t width = 0, height = 0;
  if (MediaGetAnimWindow(node->device, node->kind)) {
    MediaGetAnimWindowRect(node->device, node->kind, &window);
    width = window.right - window.left;
    height = window.bottom - window.top;
  } else {
    MediaGetAnimSize(node->device, node->kind, &width, &height);
  }
  if (width <= 0 || height <= 0) return;
  anim.Right = anim.Left + width * 8;
  anim.Bottom = anim.Top + height * 8;
  anim.GeometryChanged();
}

// The animation list holds this many movies at most: one of them started again while the
// list is full is refused.
constexpr int32_t kMaxAnimationNodes = 8;

}  // namespace

void WaitMilliseconds(HWND, uint32_t ms) {
  // Mouse and key input stay queued for after the wait, and a movie library notice (0x4C9) stays
  // for its own handler; every other message is handled meanwhile. The end of the wait is a
  // timer, so that a clock that runs on to what is due next never passes it, and the wait sleeps
  // instead of spinning on a message it leaves queued.
  constexpr UINT kVideoEvent = 0x4C9;
  struct RANGE {
    UINT first, last;
  };
  constexpr RANGE kHandled[] = {{0, WM_KEYFIRST - 1},
                                {WM_KEYLAST + 1, WM_MOUSEFIRST - 1},
                                {WM_MOUSELAST + 1, kVideoEvent - 1},
                                {kVideoEvent + 1, 0xFFFFFFFFu}};
  const DWORD start = GetTickCount();
  const UINT_PTR endTimer = ms ? SetTimer(nullptr, 0, UINT(ms), nullptr) : 0;
  while (DWORD(GetTickCount() - start) < ms) {
    MSG msg;
    bool handled = false;
    for (const RANGE& r : kHandled) {
      if (!PeekMessage(&msg, nullptr, r.first, r.last, PM_REMOVE)) continue;
      if (msg.message == WM_QUIT) {
        PostQuitMessage(int(msg.wParam));
        if (endTimer) KillTimer(nullptr, endTimer);
        return;
      }
      if (!(msg.message == WM_TIMER && msg.wParam == endTimer && !msg.hwnd)) {
        TranslateMessage(&msg);
        DispatchMessage(&msg);
      }
      handled = true;
      break;
    }
    if (!handled) Sleep(std::min<DWORD>(10, ms - DWORD(GetTickCount() - start)));
  }
  if (endTimer) KillTimer(nullptr, endTimer);
}

MciNODE* PlayFRAME::CreateSoundNode(ObjectNODE* object, PlayPAGE* page) {
  auto* node = new MciNODE(object, title.document);
  node->page = page;
  node->flags |= kNodeClickThrough | kNodeNothingToDraw;
  CompileSoundCondition(*this, node, object ? object->name : std::string());
  return node;
}

MciNODE* PlayFRAME::CreateMovieNode(ObjectNODE* object, PlayPAGE* page) {
  auto* node = new MciNODE(object, title.document);
  node->page = page;
  ObjectANIMATE* movie = AnimOf(node);
  // Without the movie library every movie plays as an exclusive one.
  const bool overlay = movie && movie->CanOverlay && IsAMovieInstalled();
  node->startsWithPage = overlay ? 0 : 1;
  node->kind = movie ? AnimKindOfExtension(GetExtension(movie->FileName)) : -1;
  ClassifyNode(node, 1);
  return node;
}

MciNODE* PlayFRAME::CreateFlashNode(ObjectNODE* object, PlayPAGE* page) {
  auto* node = new MciNODE(object, title.document);
  node->page = page;
  node->startsWithPage = 1;
  ClassifyNode(node, 1);
  return node;
}

MciNODE* PlayFRAME::CreateAnimNode(ObjectNODE* object, PlayPAGE* page) {
  auto* node = new MciNODE(object, title.document);
  node->page = page;
  ObjectANIMATE* anim = AnimOf(node);
  node->kind = anim ? AnimKindOfExtension(GetExtension(anim->FileName)) : -1;
  // A file of no known kind gives no node.
  if (node->kind < 0) {
    delete node;
    return nullptr;
  }
  // Without its frame the object shows nothing until it plays.
  if (anim) LoadStillFrame(node, anim->StartFrame);
  return node;
}

bool PlayFRAME::LoadStillFrame(MciNODE* node, int32_t frame) {
  ObjectANIMATE* anim = AnimOf(node);
  if (!anim) return false;
  anim->ReleaseFirstFrame();
  const RECT box = NormalizedRect(anim->GetRectPixels());
  const int folder = node->ClassCode() == kClassObjectMOVIE ? kMediaFolderVideo : kMediaFolderAnimation;
  const std::string path = title.document ? title.document->ResolveMediaPath(folder, anim->FileName) : anim->FileName;
  ImageBuffNODE* still = LoadMovieFrame(path, box.right - box.left, box.bottom - box.top, frame,
                                        anim->Transparent ? int32_t(anim->TransColor) : -1);
  if (!still) return false;
  StillFrameCache().Add(still);
  anim->stillImage = still;
  return true;
}

void PlayFRAME::KeepShownFrame(MciNODE* node) {
  if (!node || node->device == kNoMediaDevice) return;
  MediaCallOk([&] { node->stillFrame = MediaGetAnimPos(node->device, node->kind); });
  MediaCloseAnim(node->device, node->kind);
  node->device = kNoMediaDevice;
  LoadStillFrame(node, node->stillFrame);
}

MciNODE* PlayFRAME::CreateSettingSound(const SoundSCRIPT* sound, PlayPAGE* page) {
  if (!sound || (sound->SoundType == 0 && sound->SoundFile.empty())) return nullptr;
  auto* node = new MciNODE(nullptr, title.document);
  node->page = page;
  node->privateSound = std::make_unique<ObjectSOUND>();
  ObjectSOUND& own = *node->privateSound;
  own.ControlType = sound->ControlType;
  own.Times = sound->Times;
  own.SoundType = sound->SoundType;
  own.SoundFile = sound->SoundFile;
  own.StartTime = sound->StartTime;
  own.EndTime = sound->EndTime;
  own.StartTrack = sound->StartTrack;
  own.EndTrack = sound->EndTrack;
  own.HasCondition = sound->HasCondition;
  own.ExpCondition = sound->ExpCondition;
  own.BreakOnAct = sound->NoBreak ? 0 : 1;
  node->mediaObject = node->privateSound.get();
  node->flags |= kNodeClickThrough | kNodeNothingToDraw;
  CompileSoundCondition(*this, node, std::string());
  return node;
}

void PlayFRAME::PlaySettingSound(const SoundSCRIPT* sound, PlayPAGE* page, uint32_t t) {
  if (MciNODE* node = CreateSettingSound(sound, page))
    if (!StartSoundNode(node, t)) delete node;
}

bool PlayFRAME::StartSoundNode(MciNODE* node, uint32_t t) {
  ObjectSOUND* sound = SoundOf(node);
  if (!sound || (sound->SoundType == 0 && sound->SoundFile.empty())) return false;
  // A node started again leaves its channel first: should it fail now, the caller deletes it,
  // and no channel may still name it.
  for (MciNODE*& held : media.channels)
    if (held == node) {
      CloseMedia(node);
      held = nullptr;
    }
  const int channel = ChannelOfSound(*sound);
  if (channel < 0) return false;
  auto replacePrevious = [&] {
    if (MciNODE* previous = media.channels[channel]; previous && previous != node) {
      media.channels[channel] = nullptr;
      CloseMedia(previous);
      delete previous;
    }
  };
  const std::string path =
      title.document ? title.document->ResolveMediaPath(kMediaFolderSound, sound->SoundFile) : sound->SoundFile;
  node->plays = 0;
  // A sound file is opened before the channel's sound is replaced: one that cannot be opened
  // leaves the sound that plays there playing. The one CD drive is closed first.
  if (sound->SoundType != 0) replacePrevious();
  if (!MediaCallOk([&] { node->device = sound->SoundType != 0 ? MediaOpenCD() : MediaOpenSound(path); }))
    return FailedMediaNode(node);
  replacePrevious();
  // A sound that outlives its page keeps that page's content loaded: its object lives there.
  if ((sound->SoundStates & kSoundOutlivesPage) && node->page) node->page->loadedHere = 0;
  // The sound is only opened here: it plays once its time has come (OnTimeReached).
  media.channels[channel] = node;
  node->state = kMediaWaiting;
  node->stateTime = t;
  return true;
}

int PlayFRAME::OnTimeReached(MciNODE* node, uint32_t t) {
  if (!node || node->state != kMediaWaiting || int32_t(t - node->stateTime) < 0) return 0;
  node->stateTime = t;
  node->state = kMediaStarted;
  ObjectSOUND* sound = SoundOf(node);
  // Its play condition false, the sound stays open in its channel but does not play.
  if (!sound || !(node->mediaFlags & 1) || node->device == kNoMediaDevice) return 0;
  const bool ok = MediaCallOk([&] { PlaySoundOf(node, *sound, window_); });
  // The device gets going before the tick goes on.
  WaitMilliseconds(window_, kSoundStartWaitMs);
  return ok ? 1 : 0;
}

void PlayFRAME::StartDueSounds(uint32_t t) {
  // Each channel is read afresh: the wait after a start handles notices that may empty one.
  for (int c = 0; c < int(std::size(media.channels)); ++c) OnTimeReached(media.channels[c], t);
}

bool PlayFRAME::StartMovieNode(MciNODE* node, uint32_t t) {
  if (node->ClassCode() == kClassObjectFLASH) {
    // The control reads the movie's header and keeps the play state; no Flash player exists
    // here, so the object stays drawn as its placeholder.
    auto* flash = dynamic_cast<ObjectFLASH*>(node->GetShape());
    node->flash = CShockwaveFlash::CreateObject();
    if (flash) {
      const std::string path =
          title.document ? title.document->ResolveMediaPath(kMediaFolderFlash, flash->FileName) : flash->FileName;
      node->flash->SetMoviePath(platform::FindFile(path));
      node->flash->SetQualityText(flash->InitQuality <= 0 ? "Low" : flash->InitQuality == 1 ? "Medium" : "High");
      node->flash->SetScaleText(flash->KeepRatio ? "ShowAll" : "ExactFit");
      if (flash->AutoPlay) node->flash->StartPlay();
    }
    node->state = kMediaStarted;
    node->stateTime = t;
    media.flashObjects.AppendNode(node);
    return true;
  }
  ObjectANIMATE* movie = AnimOf(node);
  if (!movie) return false;
  const bool listed = Holds(media.animations, node);
  if (listed) {
    if (media.animations.count >= kMaxAnimationNodes) return false;
    CloseMedia(node);
  }
  const std::string path =
      title.document ? title.document->ResolveMediaPath(kMediaFolderVideo, movie->FileName) : movie->FileName;
  RECT box = NormalizedRect(movie->GetRectPixels());
  node->plays = 0;
  if (!MediaCallOk([&] {
        node->device = MediaOpenAnim(path, node->kind, !movie->NeedSound, movie->HideImage != 0, window_,
                                     movie->UseOldSize ? nullptr : &box, WS_CHILD,
                                     movie->Transparent ? int32_t(movie->TransColor) : -1, true);
        if (movie->UseOldSize) {
          TakeMediaSize(node, *movie);
          box = NormalizedRect(movie->GetRectPixels());
        }
        const bool ownWindow = node->kind >= 2;  // AVI, MOV, MPEG: the device's child window
        if (ownWindow) {
          // Out of sight and deaf to the mouse until its first picture is up.
          MediaSetAnimRect(node->device, node->kind, RECT{0, 0, box.right - box.left, box.bottom - box.top});
          MediaHideAnim(node->device, node->kind);
          MediaEnableAnimMouse(node->device, node->kind, false);
        }
        MediaPlayAnim(node->device, node->kind, 0, 0, 0, kMciNotify, window_);
        if (ownWindow) {
          WaitMilliseconds(window_, kMovieShowDelayMs);
          if (node->device != kNoMediaDevice)
            MediaSetAnimWindowPos(node->device, node->kind, nullptr, box, SWP_NOZORDER | SWP_SHOWWINDOW);
        }
      })) {
    // A node of the list that cannot start again leaves it, for its caller to drop.
    if (listed) media.animations.Unlink(node);
    return FailedMediaNode(node);
  }
  node->state = kMediaStarted;
  node->stateTime = t;
  node->flags |= kNodeShown;
  if (!listed) {
    // The hold motion and drag of the object's hold setting, from the start on.
    ObjectSCRIPT* script = node->Script();
    node->motion = PlayNODE::CreateMoveForScript(node, script ? script->HoldScript.get() : nullptr, true);
    if (node->motion) node->motion->startTime = t;
    node->drag = PlayNODE::CreateDragInfo(node);
    media.animations.AppendNode(node);
  }
  // Its extra sound, in the sound's own channel.
  if (movie->NeedSound) PlaySettingSound(dynamic_cast<const SoundSCRIPT*>(movie->Sound.get()), node->page, t);
  return true;
}

int PlayFRAME::StartAnimObject(MciNODE* node) {
  ObjectANIMATE* anim = AnimOf(node);
  if (!anim || node->device != kNoMediaDevice) return 2;
  if (!anim->NeedSound && anim->HideImage) return -1;
  if (node->kind < 0) return -1;
  const std::string path =
      title.document ? title.document->ResolveMediaPath(kMediaFolderAnimation, anim->FileName) : anim->FileName;
  const RECT box = NormalizedRect(anim->GetRectPixels());
  node->plays = 0;
  // Drawn by the player into its own picture (no window of its own), told of new frames by 0x4C8.
  const bool ok = MediaCallOk([&] {
    node->device = MediaOpenAnim(path, node->kind, !anim->NeedSound, anim->HideImage != 0, window_,
                                 anim->UseOldSize ? nullptr : &box, WS_CHILD,
                                 anim->Transparent ? int32_t(anim->TransColor) : -1, false);
  });
  if (!ok) return -1;
  try {
    if (anim->UseOldSize) TakeMediaSize(node, *anim);
    PlayAnimRange(node, *anim, window_);
  } catch (const MciEXPECTION& error) {
    MediaShowError(error, window_);
    return -1;
  }
  if (anim->NeedSound) PlaySettingSound(dynamic_cast<const SoundSCRIPT*>(anim->Sound.get()), node->page, GetPlayTime());
  return 0;
}

void PlayFRAME::PollAnimObjects(RECT* rect) {
  for (PlayNODE* n = nodes.objects.First(); n;) {
    PlayNODE* next = PlayLIST::Next(n);
    MciNODE* media = n->AsMedia();
    if (media && n->ClassCode() == kClassObjectANIMATE && (n->flags & kNodeShown) && media->device == kNoMediaDevice &&
        !(n->flags & kNodePlayedToEnd)) {
      const int started = StartAnimObject(media);
      if (started < 0) {
        CloseMedia(media);
        StopMediaNode(n, rect);
      } else if (started == 0) {
        if (rect) *rect = UnionRect(*rect, GetNodeRedrawRect(n));
      }
    }
    n = next;
  }
}

LRESULT PlayFRAME::OnAnimFrame(WPARAM device, LPARAM rectangle) {
  for (PlayNODE* n = nodes.objects.First(); n; n = PlayLIST::Next(n)) {
    MciNODE* media = n->AsMedia();
    if (!media || n->ClassCode() != kClassObjectANIMATE || !(n->flags & kNodeShown) || media->device != int32_t(device))
      continue;
    // The device's rectangle is in the object's own frame: the whole object is redrawn.
    if (rectangle) AddDirtyRect(GetNodeRedrawRect(n));
    break;
  }
  return 0;
}

// The end notice of an animation of the object list: 0 finished, 1 held on its last frame, 2
// playing again, 3 not this node.
int PlayFRAME::OnAnimObjectNotify(MciNODE* node, int32_t device) {
  if (node->device == kNoMediaDevice || node->device != device || (node->flags & kNodePlayedToEnd)) return 3;
  ObjectANIMATE* anim = AnimOf(node);
  ++node->plays;
  if (anim && anim->Times != 0 && node->plays >= anim->Times) {
    if (anim->HoldEndFrame) {
      node->flags |= kNodePlayedToEnd;
      MediaCallOk([&] { MediaPauseAnim(node->device, node->kind); });
      return 1;
    }
    CloseMedia(node);
    node->flags &= ~kNodeShown;
    node->flags |= kNodePlayedToEnd;
    return 0;
  }
  if (!anim || !MediaCallOk([&] { PlayAnimRange(node, *anim, window_); })) {
    CloseMedia(node);
    node->flags |= kNodePlayedToEnd;
    return 0;
  }
  return 2;
}

// The end notice of a movie of the animation list: 0 finished (closed, its still frame the one
// it ended on), 1 held on its last frame, 2 playing again, 3 not this node.
int PlayFRAME::OnMovieNotify(MciNODE* node, int32_t device) {
  if (node->device == kNoMediaDevice || node->device != device || (node->flags & kNodePlayedToEnd)) return 3;
  ObjectANIMATE* movie = AnimOf(node);
  ++node->plays;
  // "Times" 0 plays for ever.
  if (movie && (movie->Times == 0 || node->plays < movie->Times) &&
      MediaCallOk([&] { MediaPlayAnim(node->device, node->kind, 0, 0, 0, kMciNotify, window_); }))
    return 2;
  // A device at its end reports the frame count as its position: the frame shown is the last.
  MediaCallOk([&] {
    const int32_t length = MediaGetAnimLength(node->device, node->kind);
    node->stillFrame = std::max(0, std::min(MediaGetAnimPos(node->device, node->kind), length - 1));
  });
  if (movie && movie->HoldEndFrame) {
    node->flags |= kNodePlayedToEnd;
    MediaCallOk([&] { MediaPauseAnim(node->device, node->kind); });
    return 1;
  }
  // Closing the movie's window must not leave the keyboard focus nowhere.
  const HWND focus = GetFocus();
  CloseMovie(node);
  node->flags &= ~kNodeShown;
  if (focus && IsWindow(focus)) SetFocus(focus);
  // The object shows the frame the movie ended on whenever it is drawn again.
  LoadStillFrame(node, node->stillFrame);
  return 0;
}

void PlayFRAME::CloseMovie(MciNODE* node) {
  if (node->device == kNoMediaDevice) return;
  if (node->startsWithPage && MediaGetAnimWindow(node->device, node->kind)) {
    // Out of sight before it goes, so that the page under it is drawn again at once.
    RECT away{};
    MediaCallOk([&] {
      RECT window{};
      MediaGetAnimWindowRect(node->device, node->kind, &window);
      away = RECT{-10000, -10000, -10000 + (window.right - window.left), -10000 + (window.bottom - window.top)};
      MediaSetAnimWindowPos(node->device, node->kind, nullptr, away, SWP_NOSIZE | SWP_NOZORDER);
    });
    RECT redraw = GetNodeRedrawRect(node);
    redraw = RECT{redraw.left - 1, redraw.top - 1, redraw.right + 1, redraw.bottom + 1};
    InvalidateRect(window_, &redraw, FALSE);
  }
  MediaCallOk([&] { MediaCloseAnim(node->device, node->kind); });
  node->device = kNoMediaDevice;
}

void PlayFRAME::PauseAnimations(bool pause) {
  auto step = [&](MciNODE* n) {
    // A node held on its last frame stays paused.
    if (n->device == kNoMediaDevice || (n->flags & kNodePlayedToEnd)) return;
    MediaCallOk([&] { pause ? MediaPauseAnim(n->device, n->kind) : MediaResumeAnim(n->device, n->kind); });
  };
  for (MciNODE* n = media.animations.First(); n; n = MciLIST::Next(n)) step(n);
  // Flash objects stop while the title is paused and those that played go on after it.
  for (MciNODE* n = media.flashObjects.First(); n; n = MciLIST::Next(n)) {
    if (!n->flash) continue;
    if (pause) {
      n->flashWasPlaying = n->flash->IsPlaying();
      n->flash->StopPlay();
    } else if (n->flashWasPlaying) {
      n->flash->StartPlay();
    }
  }
  for (PlayNODE* n = nodes.objects.First(); n; n = PlayLIST::Next(n))
    if (MciNODE* m = n->AsMedia(); m && (n->ClassCode() == kClassObjectANIMATE || n->ClassCode() == kClassObjectMOVIE))
      step(m);
}

void PlayFRAME::StopMediaNode(PlayNODE* node, RECT* rect) {
  if (!node) return;
  if (rect) *rect = UnionRect(*rect, GetNodeRedrawRect(node));
  if (input.pressedButton == node) input.pressedButton = nullptr;
  if (input.draggedNode == node) input.draggedNode = nullptr;
  for (int i = 0; i < input.hoverCount; ++i)
    if (input.hover[i] == node) {
      std::copy(input.hover + i + 1, input.hover + input.hoverCount, input.hover + i);
      --input.hoverCount;
      break;
    }
  if (MciNODE* mci = node->AsMedia()) {
    CloseMedia(mci);
    for (MciNODE*& s : media.channels)
      if (s == mci) s = nullptr;
    for (MciLIST* list : {&media.animations, &media.flashObjects, &media.idle})
      if (Holds(*list, mci)) list->Unlink(mci);
  }
  if (Holds(nodes.objects, node)) nodes.objects.Unlink(node);
  if (pages.entering)
    std::replace(pages.entering->nodes.begin(), pages.entering->nodes.end(), node, static_cast<PlayNODE*>(nullptr));
  if (pages.leaving)
    std::replace(pages.leaving->nodes.begin(), pages.leaving->nodes.end(), node, static_cast<PlayNODE*>(nullptr));
  delete node;
}

void PlayFRAME::StopPageMedia(PlayPAGE* page, int what) {
  if (!page) return;
  if (what & kStopSounds) {
    for (int c : {kChannelWave, kChannelMidi, kChannelOther}) {
      MciNODE* s = media.channels[c];
      if (!s || s->page != page) continue;
      ObjectSOUND* sound = SoundOf(s);
      if (sound && (sound->SoundStates & kSoundOutlivesPage)) continue;
      StopMediaNode(s, nullptr);
    }
  }
  if (what & kStopAnimations)
    for (MciNODE* n = media.animations.First(); n;) {
      MciNODE* next = MciLIST::Next(n);
      if (n->page == page) StopMediaNode(n, nullptr);
      n = next;
    }
  if (what & kStopFlash)
    for (MciNODE* n = media.flashObjects.First(); n;) {
      MciNODE* next = MciLIST::Next(n);
      if (n->page == page) StopMediaNode(n, nullptr);
      n = next;
    }
  for (MciNODE* n = media.idle.First(); n;) {
    MciNODE* next = MciLIST::Next(n);
    const uint16_t code = n->ClassCode();
    const bool kind = ((what & kStopSounds) && code == kClassObjectSOUND) ||
                      ((what & kStopAnimations) && (code == kClassObjectANIMATE || code == kClassObjectMOVIE)) ||
                      ((what & kStopFlash) && code == kClassObjectFLASH);
    if (n->page == page && kind) StopMediaNode(n, nullptr);
    n = next;
  }
  for (PlayPAGE* sub = page->subPages.First(); sub; sub = PlayPageLIST::Next(sub)) StopPageMedia(sub, what);
}

void PlayFRAME::StopAllMedia() {
  for (MciNODE*& s : media.channels) {
    if (!s) continue;
    CloseMedia(s);
    delete s;
    s = nullptr;
  }
  for (MciLIST* list : {&media.animations, &media.flashObjects, &media.idle}) {
    for (MciNODE* n = list->First(); n; n = MciLIST::Next(n)) CloseMedia(n);
    list->Clear();
  }
  for (PlayNODE* n = nodes.objects.First(); n; n = PlayLIST::Next(n))
    if (MciNODE* media = n->AsMedia()) CloseMedia(media);
}

// A sound's end notice: true when it has played its times (its node is then finished), else it
// plays again.
bool PlayFRAME::OnSoundNotify(MciNODE* node) {
  ++node->plays;
  ObjectSOUND* sound = SoundOf(node);
  if (!sound) return true;
  if (sound->Times != 0 && sound->ControlType != 1 && node->plays >= sound->Times) return true;
  return !MediaCallOk([&] { PlaySoundOf(node, *sound, window_); });
}

LRESULT PlayFRAME::OnMciNotify(WPARAM code, LPARAM device) {
  if (code != kMciNotifySuccessful) return 0;
  for (MciNODE*& s : media.channels) {
    if (!s || s->device != int32_t(device)) continue;
    MciNODE* node = s;
    if (!OnSoundNotify(node)) return 0;
    CloseMedia(node);
    node->flags |= kNodePlayedToEnd;
    // A page object's sound raises its end event; the action may have stopped it already.
    if (node->object)
      if (FeedbackSCRIPT* action = node->FindEventAction(kEventSoundEnd)) RunEventAction(action, node->page, node);
    return 0;
  }
  for (MciNODE* n = media.animations.First(); n; n = MciLIST::Next(n)) {
    if (n->device != int32_t(device)) continue;
    const int c = OnMovieNotify(n, int32_t(device));
    if (c == 3) continue;
    if (c == 2) return 0;
    if (FeedbackSCRIPT* action = n->FindEventAction(kEventAnimEnd)) RunEventAction(action, n->page, n);
    // A movie that has ended waits among the idle ones, where a script may start it again; its
    // end action may have stopped it already.
    if (c == 0 && Holds(media.animations, n)) {
      media.animations.Unlink(n);
      media.idle.AppendNode(n);
    }
    return 0;
  }
  for (PlayNODE* n = nodes.objects.First(); n; n = PlayLIST::Next(n)) {
    MciNODE* anim = n->AsMedia();
    if (!anim || n->ClassCode() != kClassObjectANIMATE || !(n->flags & kNodeShown)) continue;
    const int c = OnAnimObjectNotify(anim, int32_t(device));
    if (c == 3) continue;
    if (c == 2) return 0;
    AddDirtyRect(GetNodeRedrawRect(n));
    if (FeedbackSCRIPT* action = n->FindEventAction(kEventAnimEnd)) RunEventAction(action, n->page, n);
    return 0;
  }
  return 0;
}
