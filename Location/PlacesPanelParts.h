// Parts the place sheets share: their buttons, their search results' table
// and how they read a host reachability change.
#pragma once

#include "platform/AppKit/NSButton.h"
#include "platform/AppKit/NSTableView.h"

// A button titled with the localized text of the key, sending the action to the target.
Ref<NSButton> PlacesPanelButton(NSRect frame, const char *titleKey, NSObject *target, const char *action);
// The search results' table of a place sheet: the owner as its data source
// and delegate, rows of 39 points 3 apart in alternating colours without a
// header, its "primary" column drawn by a place cell without icon on a light
// background (one that also titles empty entries when asked).
void PlacesSetUpResultsTable(NSTableView *table, NSObject *owner, bool showsEmptyTitle);
// The "reachability-status" of a reachability notification's user info; false when absent.
bool PlacesHostIsReachable(const Ref<NSDictionary> &userInfo);
