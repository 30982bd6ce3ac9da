#pragma once
// Older name of the media device layer's header.
#include "media/medialayer.h"
