#pragma once
// The device types behind the media control interface's table (platform/mci/mci.h).

#include <memory>

#include "platform/mci/mci.h"

namespace platform {

std::unique_ptr<MciDEVICE> MakeWaveAudioDevice();
std::unique_ptr<MciDEVICE> MakeSequencerDevice();
std::unique_ptr<MciDEVICE> MakeCdAudioDevice();
// "avivideo" and "mpegvideo": one device for both.
std::unique_ptr<MciDEVICE> MakeVideoDevice();

}  // namespace platform
