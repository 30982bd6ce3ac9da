// Media nodes of the player on the stand-in media layer: sounds in their channels, movies,
// animations and Flash objects made, started, stopped and ended by their notices.

#include <algorithm>

#include "media/imagecache.h"
#include "media/stub_media.h"
#include "model/corvanedoc.h"
#include "model/paths.h"
#include "platform/asciicase.h"
#include "player/mediacall.h"
#include "player/playcodes.h"
#include "player/playframe.h"
#include "shapes/shape_media.h"

namespace {

// The channel of a sound file by its extension, compared whole.
int ChannelOfSound(const std::string& file) {
  const std::string ext = platform::AsciiLower(GetExtension(file));
  if (ext == ".wav") return kChannelWave;
  if (ext == ".mid" || ext == ".rmi") return kChannelMidi;
  if (ext == ".mp3" || ext == ".mp2" || ext == ".mp1") return kChannelMp3;
  return kChannelOther;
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

// A node whose media could not start: what it opened is closed and it holds no device.
bool FailedMediaNode(MciNODE* media) {
  CloseMedia(media);
  return false;
}

}  // namespace

MciNODE* PlayFRAME::CreateSoundNode(ObjectNODE* object, PlayPAGE* page) {
  auto* node = new MciNODE(object, title.document);
  node->page = page;
  node->flags |= kNodeClickThrough | kNodeNothingToDraw;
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
  // Without its frame the object shows nothing until it plays.
  if (anim) LoadStillFrame(node, anim->StartFrame);
  return node;
}

bool PlayFRAME::LoadStillFrame(MciNODE* node, int32_t frame) {
  ObjectANIMATE* anim = AnimOf(node);
  if (!anim) return false;
  anim->ReleaseFirstFrame();
  const RECT box = NormalizedRect(anim->GetRectPixels());
  const std::string path = title.document ? title.document->ResolveMediaPath(kMediaFolderAnimation, anim->FileName)
                                          : anim->FileName;
  ImageBuffNODE* still = LoadMovieFrame(path, box.right - box.left, box.bottom - box.top, frame,
                                        anim->Transparent ? int32_t(anim->TransColor) : -1);
  if (!still) return false;
  StillFrameCache().Add(still);
  anim->stillImage = still;
  return true;
}

MciNODE* PlayFRAME::CreateSettingSound(const SoundSCRIPT* sound, PlayPAGE* page) {
  if (!sound || sound->SoundFile.empty()) return nullptr;
  auto* node = new MciNODE(nullptr, title.document);
  node->page = page;
  node->privateSound = std::make_unique<ObjectSOUND>();
  node->privateSound->SoundFile = sound->SoundFile;
  node->privateSound->Times = sound->Times;
  node->privateSound->StartTime = sound->StartTime;
  node->privateSound->EndTime = sound->EndTime;
  node->mediaObject = node->privateSound.get();
  node->flags |= kNodeClickThrough | kNodeNothingToDraw;
  return node;
}

void PlayFRAME::PlaySettingSound(const SoundSCRIPT* sound, PlayPAGE* page, uint32_t t) {
  if (MciNODE* node = CreateSettingSound(sound, page))
    if (!StartSoundNode(node, t)) delete node;
}

bool PlayFRAME::StartSoundNode(MciNODE* node, uint32_t t) {
  ObjectSOUND* sound = SoundOf(node);
  if (!sound || sound->SoundType != 0 || sound->SoundFile.empty()) return false;
  const std::string path =
      title.document ? title.document->ResolveMediaPath(kMediaFolderSound, sound->SoundFile) : sound->SoundFile;
  uint32_t flags = kMciNotify;
  if (sound->StartTime > 0) flags |= kMciFrom;
  if (sound->EndTime > 0) flags |= kMciTo;
  if (!MediaCallOk([&] { node->device = MediaPlaySoundFile(window_, path, sound->StartTime, sound->EndTime, flags); }))
    return FailedMediaNode(node);
  const int channel = ChannelOfSound(sound->SoundFile);
  if (MciNODE* previous = media.channels[channel]; previous && previous != node) {
    CloseMedia(previous);
    delete previous;
  }
  media.channels[channel] = node;
  node->state = kMediaStarted;
  node->stateTime = t;
  return true;
}

bool PlayFRAME::StartMovieNode(MciNODE* node, uint32_t t) {
  if (node->ClassCode() == kClassObjectFLASH) {
    // The Flash control is not available: the object stays as its placeholder.
    node->state = kMediaStarted;
    node->stateTime = t;
    media.flashObjects.AppendNode(node);
    return true;
  }
  ObjectANIMATE* movie = AnimOf(node);
  if (!movie) return false;
  const std::string path =
      title.document ? title.document->ResolveMediaPath(kMediaFolderVideo, movie->FileName) : movie->FileName;
  const RECT box = NormalizedRect(movie->GetRectPixels());
  if (!MediaCallOk([&] {
        node->device = MediaOpenAnim(path, node->kind, window_, &box);
        MediaPlayAnim(node->device, node->kind, 0, 0, 0, kMciNotify, window_);
      }))
    return FailedMediaNode(node);
  node->state = kMediaStarted;
  node->stateTime = t;
  media.animations.AppendNode(node);
  return true;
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

LRESULT PlayFRAME::OnMciNotify(WPARAM code, LPARAM device) {
  if (code != kMciNotifySuccessful) return 0;
  for (MciNODE* s : media.channels) {
    if (!s || s->device != int32_t(device)) continue;
    ++s->plays;
    ObjectSOUND* sound = SoundOf(s);
    const int32_t times = sound ? sound->Times : 1;
    const bool again = times <= 0 || s->plays < times;
    if (again && MediaCallOk([&] {
          MediaPlaySound(window_, s->device, sound ? sound->StartTime : 0, sound ? sound->EndTime : 0, kMciNotify);
        }))
      return 1;
    CloseMedia(s);
    s->flags |= kNodePlayedToEnd;
    return 1;
  }
  for (MciNODE* n = media.animations.First(); n; n = MciLIST::Next(n)) {
    if (n->device != int32_t(device)) continue;
    ++n->plays;
    ObjectANIMATE* anim = AnimOf(n);
    const bool again = anim && anim->Times > 0 && n->plays < anim->Times;
    if (again && MediaCallOk([&] { MediaPlayAnim(n->device, n->kind, 0, 0, 0, kMciNotify, window_); })) return 1;
    // Held on its last frame.
    n->flags |= kNodePlayedToEnd;
    return 1;
  }
  return 1;
}
