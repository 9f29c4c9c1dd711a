// The grid's fixed header bars: which one stands above the scroll view for
// the album and mode, the room it takes, and the album-dependent set-ups.
#include "Browser/grid/PhotoViewer.h"

#include "Album/Album.h"
#include "Album/AlbumKinds.h"
#include "Album/AlbumPublishing.h"
#include "Album/AlbumMgr.h"
#include "Browser/views/FilterController.h"
#include "Browser/views/FilterCriteria.h"
#include "Browser/views/KRHeaderBar.h"
#include "DB/DBDocument.h"
#include "DB/OldArchiveRecords.h"
#include "DB/ImageDB.h"
#include "model/KRPhotoList.h"
#include "ui/controls/ArchiveControllerHost.h"
#include "ui/controls/KRViewController.h"

#include "platform/AppKit/NSScrollView.h"
#include "platform/AppKit/NSWindow.h"
#include "platform/AppKit/NSWorkspace.h"
#include "platform/Foundation/KRWeak.h"
#include "platform/Foundation/NSRunLoop.h"
#include "platform/Foundation/NSUserDefaults.h"

#include <cstring>

namespace {

KRHeaderBar *barOf(NSView *view) { return dynamic_cast<KRHeaderBar *>(view); }

void detach(NSView *view) {
    if (KRHeaderBar *bar = barOf(view)) bar->setAlbum(nullptr);
}

// The header's room goes back to the scroll view.
void hideHeader(NSView *header, NSScrollView *scroll) {
    if (!header || header->isHidden()) return;
    if (scroll) scroll->setFrame(NSUnionRect(scroll->frame(), header->frame()));
    header->setHidden(true);
}

void retile(NSView *header) {
    if (KRHeaderBar *bar = barOf(header)) bar->tile();
    header->setNeedsDisplay(true);
}

CGFloat headerHeight(NSView *header) {
    KRHeaderBar *bar = barOf(header);
    return bar ? bar->artSize().height : header->frame().size.height;
}

void wantFilmRolls(bool wanted) {
    ArchiveControllerHost *controller = ArchiveControllerGetHost();
    if (controller && controller->showFilmRolls() != wanted) controller->setShowFilmRolls(wanted, true);
}

// The scroll view's container reaches up to the top of the window's content area.
void growToContentTop(NSScrollView *scroll) {
    NSView *container = scroll ? scroll->superview() : nullptr;
    ArchiveControllerHost *controller = ArchiveControllerGetHost();
    KRViewController *display = controller ? controller->currentDisplay() : nullptr;
    NSView *parent = display ? display->parentView() : nullptr;
    if (!container || !parent) return;
    const NSRect f = container->frame(), p = parent->frame();
    if (p.size.height - f.origin.y > f.size.height)
        container->setFrame(NSMakeRect(f.origin.x, f.origin.y, f.size.width, p.size.height - f.origin.y));
}

// The photos the place filter bar works on: the library's for the Places
// album, the represented album's for a place's detail album. The caller frees them.
KRPhotoList *placesFilterPhotos(Album *album, Album *source) {
    if (album->key() != kPlacesAlbumKey) return source ? source->visiblePhotos() : nullptr;
    ImageDB *db = album->imageDB();
    DBDocument *document = db ? db->document() : nullptr;
    auto *mgr = document ? dynamic_cast<AlbumMgr *>(document->albumMgr()) : nullptr;
    Album *library = mgr ? mgr->archiveAlbum() : nullptr;
    return library ? library->visiblePhotos() : nullptr;
}

bool isWebAddress(NSString *url) {
    if (!url) return false;
    const std::string text = url->UTF8String();
    auto starts = [&](const char *scheme) { return strncasecmp(text.c_str(), scheme, std::strlen(scheme)) == 0; };
    return starts("http://") || starts("https://");
}

}  // namespace

void PhotoViewer::showFixedHeader(NSView *header, CGFloat height) {
    if (!header) return;
    if (!header->isHidden()) {
        retile(header);
        return;
    }
    NSScrollView *scroll = enclosingScrollView();
    header->setAutoresizingMask(NSViewWidthSizable | NSViewMinYMargin);
    NSRect slice = NSZeroRect, rest = NSZeroRect;
    if (scroll) {
        NSDivideRect(scroll->frame(), &slice, &rest, height, NSMaxYEdge);
        scroll->setFrame(rest);
        scroll->setNeedsDisplay(true);
    }
    header->setHidden(false);
    header->setFrame(slice);
    retile(header);
    setNeedsDisplay(true);
}

void PhotoViewer::updateFixedHeaderView() {
    NSDisableScreenUpdates();
    Album *album = mCurrentAlbum.get();
    NSScrollView *scroll = enclosingScrollView();
    const bool override = _overridePlacesBrowser;
    const uint32_t key = album ? album->key() : 0;

    // The place filter bar of the places views.
    if (album && !override && (key == kPlacesAlbumKey || key == kPlacesDetailAlbumKey)) {
        Album *source = key == kPlacesAlbumKey ? album : album->representedAlbum();
        if (!_placesFilterController) {
            std::vector<NSClass *> criteria;
            if (NSClass *cls = NSClassFromString("PlaceFilterCriteriaModel")) criteria.push_back(cls);
            _placesFilterController = FilterController::initWithCurrentAlbum(source, source, &criteria);
        }
        auto *filter = static_cast<FilterController *>(_placesFilterController.get());
        growToContentTop(scroll);
        if (filter && scroll && (filter->installAboveView(scroll) || _placesFilterHeaderNeedsRefresh)) {
            KRPhotoList *photos = placesFilterPhotos(album, source);
            filter->focusForPhotoList(photos);
            delete photos;
            _placesFilterHeaderNeedsRefresh = false;
        }
    } else if (_placesFilterController) {
        static_cast<FilterController *>(_placesFilterController.get())->uninstall();
        _placesFilterController = nullptr;
    }

    const bool detail = album && album->isDetailAlbum(true);
    const bool places = album && album->isPlacesDetailAlbum(true) && override;
    const bool people = album && album->isPeopleDetailAlbum(true);
    const bool published = album && album->isPublished();
    struct Bar { NSView *view; bool applies; };
    const Bar bars[] = {{_detailHeaderView.get(), detail}, {_placesDetailHeaderView.get(), places},
                        {_peopleDetailHeaderView.get(), people}, {_nimboHeaderView.get(), published}};
    for (const Bar &bar : bars) {
        if (!bar.view || bar.applies) continue;
        hideHeader(bar.view, scroll);
        detach(bar.view);
    }
    NSView *instruction = _instructionDetailHeaderView.get();
    if (instruction && !_personResetModeActive && !instruction->isHidden()) {
        instruction->setHidden(true);
        if (_toolbarView) _toolbarView->setHidden(false);
    }

    auto shown = [](Album *a, bool itself) { return itself ? a : a->representedAlbum(); };
    if (detail) {
        Album *given = shown(album, album->isDetailAlbum(false));
        if (NSView *view = _detailHeaderView.get()) {
            if (KRHeaderBar *bar = barOf(view)) bar->setAlbum(given);
            showFixedHeader(view, headerHeight(view));
        }
        ImageDB *db = given->imageDB();
        DBDocument *document = db ? db->document() : nullptr;
        auto *mgr = document ? dynamic_cast<AlbumMgr *>(document->albumMgr()) : nullptr;
        Ref<DBKeyMgr> events = mgr ? mgr->eventKeysInDetailAlbum(given) : nullptr;
        wantFilmRolls(!events || events->count() != 1);
    } else if (places || people) {
        NSView *view = places ? _placesDetailHeaderView.get() : _peopleDetailHeaderView.get();
        Album *given = shown(album, places ? album->isPlacesDetailAlbum(false) : album->isPeopleDetailAlbum(false));
        if (view) {
            if (KRHeaderBar *bar = barOf(view)) bar->setAlbum(given);
            showFixedHeader(view, headerHeight(view));
        }
        ArchiveControllerHost *controller = ArchiveControllerGetHost();
        if (controller && controller->showFilmRolls()) controller->setShowFilmRolls(false, true);
    }
    if (instruction && _personResetModeActive) {
        if (instruction->isHidden()) {
            instruction->setHidden(false);
            if (_toolbarView) instruction->setFrame(_toolbarView->frame());
            instruction->setAutoresizingMask(NSViewWidthSizable | NSViewMaxYMargin);
            retile(instruction);
            setNeedsDisplay(true);
            if (_toolbarView) _toolbarView->setHidden(true);
        } else {
            retile(instruction);
        }
    }
    if (published && _nimboHeaderView) {
        if (KRHeaderBar *bar = barOf(_nimboHeaderView.get())) bar->setAlbum(album);
        showFixedHeader(_nimboHeaderView.get(), headerHeight(_nimboHeaderView.get()));
    }
    NSEnableScreenUpdates();
}

void PhotoViewer::updateFixedHeaderViewLater() {
    KRWeak<PhotoViewer> weak(this);
    KRPerformOnMainThread([weak] {
        if (Ref<PhotoViewer> grid = weak.strong()) grid->updateFixedHeaderView();
    }, false);
}

void PhotoViewer::refreshPeopleDetailSetup() {
    setFacesLikeThis(nullptr);
    setPersonShowFaceActive(false);
    if (mCurrentAlbum && mCurrentAlbum->isPeopleDetailAlbum(true)) {
        Ref<KeyMgr> faces = mCurrentAlbum->extractFaceKeysFromAlbum();
        if (faces && faces->count() == 1) {
            setPersonResetFaceKey(int32_t(faces->keyAtIndex(0)));
            emptyRenderCache();
            setPersonShowFaceActive(NSUserDefaults::standardUserDefaults()->boolForKey("PeopleDetailShowsFaceTiles"_ns));
        }
    }
    extractFaceKeysFromAlbum();
    clearPeopleReviewMode();
}

void PhotoViewer::setOverrideHeader(bool override, bool quiet) {
    _overridePlacesBrowser = override;
    if (!quiet) display();
}

int32_t PhotoViewer::_nimboAlbumTitleState(Album *album) {
    AlbumPublication *published = album ? album->publication() : nullptr;
    if (!published || !album->isPublished()) return -1;
    switch (published->showCaptionsSetting()) {
    case 1:
    case 2: return 1;
    case 4: return -1;
    default: return 0;
    }
}

// Titles as the web album's service shows them: on, off, or as the user set them.
void PhotoViewer::applyNimboAlbumTitleState(Album *album) {
    switch (_nimboAlbumTitleState(album)) {
    case 0: setCaptionsVisible(false, false); break;
    case 1: setCaptionsVisible(true, false); break;
    case -1: setCaptionsVisible(NSUserDefaults::standardUserDefaults()->boolForKey("ShowCaptions"_ns), false); break;
    default: break;
    }
}

bool PhotoViewer::_goToNimboAlbum(Album *album) {
    AlbumPublication *published = album ? album->publication() : nullptr;
    if (!published || !album->isPublished()) return false;
    Ref<NSString> url = published->publishedURL();
    // The address comes from the service: only a web address is handed to the desktop.
    if (!isWebAddress(url.get())) return false;
    return NSWorkspace::sharedWorkspace()->openURL(url);
}

void PhotoViewer::_announceNimboAlbum(Album *album) {
    AlbumPublication *published = album ? album->publication() : nullptr;
    if (published && album->isPublished()) published->createEmailWithPublishAnnouncement();
}
