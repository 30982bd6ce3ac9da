#pragma once
// The "cdaudio" device on a disc in a drive.

#include <memory>

#include "platform/mci/cd_drive.h"
#include "platform/mci/mci.h"

namespace platform {

std::unique_ptr<MciDEVICE> MakeCdDriveDevice(std::unique_ptr<CdDISC> disc);

}  // namespace platform
