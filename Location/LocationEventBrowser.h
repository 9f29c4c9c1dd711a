// LocationEventBrowser: the main window's event browser as the places code
// needs it: the completion menu tells its inline caption editor when it
// closes and has it redraw where the menu was; the phone sheet opens over its
// window. The program installs it; unset, the menu's former superview
// redraws and no phone sheet opens.
#pragma once

class NSView;

class LocationEventBrowser {
public:
    virtual ~LocationEventBrowser() = default;
    // updateInlineCaptionEditor:forField: (editor index, field number).
    virtual void updateInlineCaptionEditor(int editor, int field) = 0;
    virtual NSView *eventView() = 0;
};
void LocationSetEventBrowser(LocationEventBrowser *browser);
LocationEventBrowser *LocationInstalledEventBrowser();
