// Parts the place sheets share: their buttons and how they read a host
// reachability change.
#pragma once

#include "platform/AppKit/NSButton.h"

// A button titled with the localized text of the key, sending the action to the target.
Ref<NSButton> PlacesPanelButton(NSRect frame, const char *titleKey, NSObject *target, const char *action);
// The "reachability-status" of a reachability notification's user info; false when absent.
bool PlacesHostIsReachable(const Ref<NSDictionary> &userInfo);
