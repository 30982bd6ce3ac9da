#pragma once
// The whole Windows-shaped interface of the platform layer.

#include "platform/win/winclock.h"
#include "platform/win/windialogs.h"
#include "platform/win/wininput.h"
#include "platform/win/winkeys.h"
#include "platform/win/winmenu.h"
#include "platform/win/winmessagebox.h"
#include "platform/win/winmessages.h"
#include "platform/win/winpaint.h"
#include "platform/win/winqueue.h"
#include "platform/win/wintypes.h"
#include "platform/win/winwindow.h"
