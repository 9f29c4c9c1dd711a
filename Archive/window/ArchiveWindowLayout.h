// The layout "ArchiveDocument": the library window with its split view,
// source list and photo table, connected to a new ArchiveController, which
// wakes with the window.
#pragma once

#include "Archive/window/ArchiveController.h"

struct ArchiveWindowLayout {
    Ref<NSWindow> window;
    Ref<ArchiveController> controller;

    // The document owns the controller it is then given; the window is not
    // released when closed.
    static ArchiveWindowLayout build(DBDocument *owner);
    // The left pane in the frame: the source list, its outline connected to
    // the controller.
    static Ref<NSView> buildSourceList(ArchiveController &controller, NSRect frame);
    // The left pane in the frame: the source list above the info pane.
    static Ref<NSView> buildLeftPane(ArchiveController &controller, NSRect frame);
    // The window's bottom bar below the content.
    static void buildBottomBar(ArchiveController &controller, NSView *content);
    // The mode buttons, the action button matrix and the information
    // button in the bottom bar, hidden, and the republish dialog with its
    // matrix of choices, never shown: no command of the window shows them
    // or gives them an action.
    static void buildUnusedControls(ArchiveController &controller, NSView *content);
    // The search field and its spinner in the bottom bar, the controller's
    // searcher their target.
    static void buildSearchField(ArchiveController &controller, NSView *content);
};
