// The source list's look beyond its rows: text styles, the disclosure
// triangles of the active and inactive window, tool tips, the per-row
// progress spinners, the scroller and the end of drawing at quit.
#include "Album/AlbumMgr.h"
#include "Archive/sourcelist/AVSections.h"
#include "Archive/sourcelist/AlbumView.h"
#include "Archive/sourcelist/AlbumViewController.h"
#include "Archive/sourcelist/AlbumViewRulerView.h"
#include "model/KRLibraryStore.h"
#include "platform/AppKit/NSProgressIndicator.h"
#include "platform/AppKit/NSScrollView.h"
#include "platform/AppKit/NSTableColumn.h"
#include "platform/Foundation/NSNotification.h"
#include "platform/Foundation/NSNumber.h"
#include "platform/Graphics/KRGeometry.h"
#include "platform/Graphics/NSBezierPath.h"
#include "platform/Graphics/NSFont.h"
#include "ui/controls/SlimSplitView.h"
#include "Utils/PreferenceKeys.h"

#include <algorithm>
#include <atomic>

namespace {

constexpr Key kFlaggedAlbumKey = 999035;
// Tool-tip user data above this is the flagged badge's (row + 1000000).
constexpr intptr_t kBadgeTipBase = 1000000;

std::atomic<bool> gQuitting{false};

Ref<NSDictionary> centredStyle(CGFloat size, const Ref<NSColor> &colour) {
    auto paragraph = NSMutableParagraphStyle::paragraphStyle();
    paragraph->setParagraphStyle(NSParagraphStyle::defaultParagraphStyle());
    paragraph->setAlignment(NSCenterTextAlignment);
    return NSDictionary::dictionaryWithObjectsAndKeys(NSFont::fontWithName("Helvetica Neue Bold"_ns, size),
                                                      NSFontAttributeName, colour, NSForegroundColorAttributeName,
                                                      paragraph, NSParagraphStyleAttributeName);
}

Album *asAlbum(const id &item) { return kr_cast<Album>(item.get()); }

}  // namespace

void AlbumView::setSlimSplitter(SlimSplitView *splitter) {
    mSlimSplitter = splitter;
    if (auto *ruler = kr_cast<AlbumViewRulerView>(headerView())) ruler->setSplitView(splitter);
}

void AlbumView::buildTextStyles() {
    _countAttributes = centredStyle(11, NSColor::whiteColor());
    _countAttributesDark = centredStyle(11, NSColor::colorWithCalibratedRed(0.533, 0.6, 0.74, 1));
    _clearAttributes = centredStyle(13, NSColor::whiteColor());
    _bubbleAttributes = centredStyle(9, NSColor::whiteColor());
}

void AlbumView::setReadyToLoadData(bool) {
    KRWeak<AlbumView> weak(this);
    auto redraw = [weak](NSNotification *n) {
        if (Ref<AlbumView> self = weak.strong()) self->_redrawToUpdateName(n);
    };
    auto centre = NSNotificationCenter::defaultCenter();
    mObservers.push_back(centre->addObserverForName("FALastNMonthCountChanged"_ns, nullptr, redraw));
    mObservers.push_back(centre->addObserverForName("FALastNRollCountChanged"_ns, nullptr, redraw));
}

void AlbumView::_redrawToUpdateName(NSNotification *) { setNeedsDisplay(true); }

bool AlbumView::applicationIsQuitting() { return gQuitting.load(); }

void AlbumView::resetQuittingForTesting() { gQuitting.store(false); }

void AlbumView::_appWillQuit(NSNotification *notification) {
    if (notification && mWillCloseObserver) NSNotificationCenter::defaultCenter()->removeObserver(mWillCloseObserver.get());
    mWillCloseObserver = nullptr;
    gQuitting.store(true);
}

// ---- Disclosure triangles

void AlbumView::swapImageSource(bool, bool, bool active) {
    _triangleSource = active ? _hbis1 : _hbisin1;
    _trackingTriangleSource = active ? _hbis2 : _hbisin2;
}

void AlbumView::drawOutlineCellInRect(NSRect r, bool expanded) {
    Ref<NSBezierPath> path = outlineTrianglePath(r, expanded);
    Ref<NSColor> ink = _triangleSource ? _triangleSource : _hbis1;
    if (ink) ink->setFill();
    path->fill();
}

// ---- Animation targets

NSInteger AlbumView::rowOfManagerAlbum(FilterAlbum *(AlbumMgr::*which)()) {
    AlbumMgr *mgr = albumMgr();
    Album *album = mgr ? (mgr->*which)() : nullptr;
    return album ? rowForItem(id(album)) : -1;
}

AlbumViewCell *AlbumView::albumCellAtRow(NSInteger row) {
    NSTableColumn *column = row >= 0 ? outlineTableColumn() : nullptr;
    NSCell *cell = column ? column->dataCellForRow(row) : nullptr;
    return cell && cell->isMemberOfClass(AlbumViewCell::classObject()) ? static_cast<AlbumViewCell *>(cell) : nullptr;
}

NSRect AlbumView::facesAlbumRect() {
    const NSInteger row = rowOfManagerAlbum(&AlbumMgr::peopleAlbum);
    return albumCellAtRow(row) ? rectOfRow(row) : NSZeroRect;
}

// ---- Tool tips

void AlbumView::rebuildToolTips() {
    if (_pauseTootipRebuild) return;
    removeAllToolTips();
    if (!PreferenceKeys::flagWithKey("ToolTipsEnabled"_ns, true)) return;
    for (NSInteger row = 0; row < numberOfRows(); ++row) {
        NSRect whole = rectOfRow(row);
        Album *album = albumAtRow(row);
        if (album && album->key() == kFlaggedAlbumKey) {
            NSRect badge = countClearRectForRow(row);
            NSRect left = whole;
            left.size.width = std::max<CGFloat>(0, badge.origin.x - whole.origin.x);
            addToolTipRect(left, id(this), reinterpret_cast<void *>(intptr_t(row)));
            addToolTipRect(badge, id(this), reinterpret_cast<void *>(intptr_t(row) + kBadgeTipBase));
        } else {
            addToolTipRect(whole, id(this), reinterpret_cast<void *>(intptr_t(row)));
        }
    }
}

Ref<NSString> AlbumView::view(NSView *, NSToolTipTag, NSPoint, void *userData) {
    const intptr_t data = reinterpret_cast<intptr_t>(userData);
    if (data >= kBadgeTipBase) return AVLocalized("ClearFlaggedToolTip"_ns);
    if (Album *album = albumAtRow(NSInteger(data))) return album->nameWithCountAlways();
    return "None"_ns;
}

// ---- Progress indicators

NSRect AlbumView::_progressRectForRow(NSInteger row, NSProgressIndicator *indicator) {
    NSSize size = indicator ? indicator->frame().size : NSMakeSize(13, 13);
    NSRect r = rectOfRow(row);
    return KRFloorRect(NSMakeRect(NSMaxX(bounds()) - 5 - size.width, r.origin.y + (r.size.height - size.height) * 0.5,
                                  size.width, size.height));
}

void AlbumView::giveProgressIndicator(Album *album, NSInteger row) {
    Class kind = album->progressIndicatorClass();
    Ref<NSProgressIndicator> spinner;
    if (kind) spinner = Ref<NSProgressIndicator>(kr_cast<NSProgressIndicator>(kind->createInstance().get()));
    if (!spinner) spinner = makeRef<NSProgressIndicator>();
    spinner->setFrame(_progressRectForRow(row, nullptr));
    spinner->setStyle(NSProgressIndicatorSpinningStyle);
    spinner->setBezeled(false);
    spinner->setControlSize(NSSmallControlSize);
    addSubview(spinner);
    spinner->startAnimation(id(this));
    album->setProgressIndicator(spinner);
    _albumsWithProgressFrames.push_back(Ref<Album>(album));
}

void AlbumView::takeProgressIndicator(Album *album) {
    Ref<Album> keep(album);
    if (NSProgressIndicator *spinner = album->progressIndicator()) spinner->removeFromSuperview();
    album->setProgressIndicator(nullptr);
    auto &list = _albumsWithProgressFrames;
    list.erase(std::remove_if(list.begin(), list.end(), [&](const Ref<Album> &a) { return a.get() == album; }), list.end());
}

void AlbumView::_checkProgressFrames(Album *only) {
    for (NSInteger row = 0; row < numberOfRows(); ++row) {
        Album *album = albumAtRow(row);
        if (!album || (only && album != only)) continue;
        NSProgressIndicator *spinner = album->progressIndicator();
        if (album->wantsProgress() && !spinner) giveProgressIndicator(album, row);
        else if (album->wantsProgress()) {
            NSRect r = _progressRectForRow(row, spinner);
            if (!NSEqualRects(r, spinner->frame())) spinner->setFrame(r);
        } else if (spinner) {
            takeProgressIndicator(album);
        }
    }
    for (size_t i = _albumsWithProgressFrames.size(); i-- > 0;) {
        Ref<Album> album = _albumsWithProgressFrames[i];
        if (rowForItem(id(album)) < 0) takeProgressIndicator(album.get());
    }
}

void AlbumView::_albumProgressMsg(NSDictionary *info) {
    if (!info || !info->objectForKey(kAlbumProgressWantedKey.str())) return;
    Ref<Album> album(asAlbum(info->objectForKey(Album::kAlbumTargetKey.str())));
    if (album && rowForItem(id(album)) >= 0) {
        reloadItem(id(album));
        _checkProgressFrames(album.get());
    } else {
        rebuild();
    }
}

// ---- Frame, scroller and selection drawing

void AlbumView::_autohideScroller() {
    NSScrollView *scroll = enclosingScrollView();
    if (!scroll || !scroll->contentView()) return;
    scroll->setHasVerticalScroller(frame().size.height > scroll->contentView()->frame().size.height);
}

void AlbumView::setFrame(NSRect f) {
    _checkProgressFrames(nullptr);
    NSOutlineView::setFrame(f);
    _autohideScroller();
    rebuildToolTips();
}

// No highlight of the table's own: every row, the selected ones too, is
// drawn after this by its cell, which paints the selection itself.
void AlbumView::highlightSelectionInClipRect(NSRect) {}
