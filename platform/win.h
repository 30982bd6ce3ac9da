#pragma once
// The whole Windows-shaped interface of the platform layer.

#include "platform/winclock.h"
#include "platform/windialogs.h"
#include "platform/wininput.h"
#include "platform/winkeys.h"
#include "platform/winmenu.h"
#include "platform/winmessagebox.h"
#include "platform/winmessages.h"
#include "platform/winpaint.h"
#include "platform/winqueue.h"
#include "platform/wintypes.h"
#include "platform/winwindow.h"
