// NSOpenPanel lives in NSSavePanel.h; this header is there for the
// platform's include name.
#pragma once

#include "platform/AppKit/NSSavePanel.h"
