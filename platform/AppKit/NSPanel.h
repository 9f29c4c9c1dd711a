// NSPanel lives in NSWindow.h; this header is there for the platform's
// include name.
#pragma once

#include "platform/AppKit/NSWindow.h"
