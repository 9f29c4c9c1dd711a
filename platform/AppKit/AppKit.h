// The window kit: every header of platform/AppKit. See docs/platform.md,
// "The window kit".
#pragma once

#include "platform/AppKit/KRWindowServer.h"
#include "platform/AppKit/NSAlert.h"
#include "platform/AppKit/NSApplication.h"
#include "platform/AppKit/NSBox.h"
#include "platform/AppKit/NSButton.h"
#include "platform/AppKit/NSCell.h"
#include "platform/AppKit/NSControl.h"
#include "platform/AppKit/NSEvent.h"
#include "platform/AppKit/NSImageView.h"
#include "platform/AppKit/NSOpenPanel.h"
#include "platform/AppKit/NSPanel.h"
#include "platform/AppKit/NSProgressIndicator.h"
#include "platform/AppKit/NSResponder.h"
#include "platform/AppKit/NSSavePanel.h"
#include "platform/AppKit/NSScreen.h"
#include "platform/AppKit/NSTextField.h"
#include "platform/AppKit/NSView.h"
#include "platform/AppKit/NSWindow.h"
#include "platform/AppKit/NSWindowController.h"
#include "platform/AppKit/NSWorkspace.h"
