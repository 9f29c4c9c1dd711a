// PhotoViewer display options: the switches of the view-state word that the
// album reset and the layout read.
#include "Browser/grid/PhotoViewer.h"

#include "Album/Album.h"

#include "platform/Foundation/NSUserDefaults.h"

bool PhotoViewer::userHiddenVisible() const {
    if (mCurrentAlbum && mCurrentAlbum->isInGroup(kTrashGroup)) return true;
    return mgViewState & kPVShowHidden;
}

void PhotoViewer::setRollsVisible(bool flag, bool rebuild) {
    uint32_t old = mgViewState;
    if (flag) mgViewState |= kPVShowRolls;
    else mgViewState &= ~kPVShowRolls;
    if (old == mgViewState) return;
    setNeedsRebuild(true);
    if (rebuild && mgViewState != 0) resetAlbum();
}

void PhotoViewer::setCaptionsVisible(bool flag, bool rebuild) {
    uint32_t old = mgViewState;
    if (flag) mgViewState |= kPVShowCaptions;
    else mgViewState &= ~kPVShowCaptions;
    if (old == mgViewState) return;
    if (rebuild) rebuildView();
}

void PhotoViewer::loadPreferences(NSNotification *) {
    Ref<NSUserDefaults> defaults = NSUserDefaults::standardUserDefaults();
    id align = defaults->objectForKey(NSString::stringWithUTF8String("AlignViewToGrid"));
    bool grid = !align || defaults->boolForKey(NSString::stringWithUTF8String("AlignViewToGrid"));
    if (grid) mgViewState |= kPVAlignToGrid;
    else mgViewState &= ~kPVAlignToGrid;
}

void PhotoViewer::defaultsChanged(NSNotification *) {}

void PhotoViewer::resetAttributes() {}
