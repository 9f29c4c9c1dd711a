// The View menu's options of the library window: what the photo browser
// shows beside each thumbnail, grid alignment, grouping by event, hidden
// photos, the library in context, and the toolbar buttons of the modes.
#include "Archive/window/ArchiveController.h"

#include "Album/AlbumContents.h"
#include "Album/AlbumMgr.h"
#include "Browser/grid/PhotoViewer.h"
#include "Browser/views/KRDetailWindowController.h"
#include "model/KRLibraryStore.h"
#include "platform/AppKit/NSMenu.h"
#include "platform/Foundation/NSNotification.h"
#include "platform/Foundation/NSUserDefaults.h"

#include <algorithm>
#include <array>
#include <utility>

namespace {

NSUserDefaults *defaults() { return NSUserDefaults::standardUserDefaults().get(); }

bool flag(const char *key) { return defaults()->boolForKey(NSString::stringWithUTF8String(key)); }

void setFlag(const char *key, bool value) { defaults()->setBool(value, NSString::stringWithUTF8String(key)); }

NSInteger tagOf(const id &sender)
{
    auto *item = kr_cast<NSMenuItem>(sender.get());
    return item ? item->tag() : -1;
}

// The toolbar buttons by the tag of the menu item that toggles them.
constexpr std::array<std::pair<NSInteger, const char *>, 15> kToolbarKeys{{
    {1, "ToolbarShowPrint"},
    {2, "ToolbarShowDesktop"},
    {3, "ToolbarShowEmail"},
    {5, "ToolbarShowNimboSlides"},
    {6, "ToolbarShowOrderPrints8"},
    {7, "ToolbarShowBurnDisc"},
    {8, "ToolbarShowSendToDiscora"},
    {9, "ToolbarShowNimboAlbums"},
    {10, "ToolbarShowSendToSabrix"},
    {11, "ToolbarShowSendToSabrixBlog"},
    {12, "ToolbarShowSlideshow"},
    {13, "ToolbarShowFacebookAlbums"},
    {14, "ToolbarShowFlickrAlbums"},
    {15, "ToolbarShowSmugMugPublish"},
    {16, "ToolbarShowPrinting"},
}};

// Tag 0: the standard set ("ToolbarShowPrinting" stays as it is).
constexpr std::array<std::pair<const char *, bool>, 14> kStandardToolbar{{
    {"ToolbarShowPrint", true},
    {"ToolbarShowDesktop", false},
    {"ToolbarShowEmail", true},
    {"ToolbarShowNimboSlides", false},
    {"ToolbarShowNimboAlbums", false},
    {"ToolbarShowFacebookAlbums", false},
    {"ToolbarShowFlickrAlbums", false},
    {"ToolbarShowSmugMugPublish", false},
    {"ToolbarShowOrderPrints8", true},
    {"ToolbarShowBurnDisc", false},
    {"ToolbarShowSlideshow", false},
    {"ToolbarShowSendToDiscora", false},
    {"ToolbarShowSendToSabrix", true},
    {"ToolbarShowSendToSabrixBlog", false},
}};

// Runs the change inside one write transaction of the album's library.
template <class Change>
void inWriteTransaction(Album *album, Change change)
{
    KRLibraryStore *db = album ? album->db() : nullptr;
    if (db)
        db->beginWriteTransaction();
    change();
    if (db)
        db->endTransaction();
}

}  // namespace

void ArchiveController::loadViewOptions()
{
    mShowKeywords = flag("ShowKeywords");
    mShowCaptions = flag("ShowCaptions");
    mShowHiddenPhotos = flag("ShowUserHidden");
    mShowFileNames = flag("ShowFileNames");
    mGridLayout = flag("AlignViewToGrid");
    AlbumSetShowUserHidden(mShowHiddenPhotos);
    AlbumSetHideImportedPhotos(flag("HideImportedPhotos"));
    NSNotificationCenter::defaultCenter()->addObserver(this, SEL("sourceListBounceForHiddenVisibility:"),
                                                        "UserHiddenVisibilityChanged"_ns, nullptr);
}

PhotoViewer *ArchiveController::photoViewerForDetailWindow()
{
    KRDetailWindowController *detail = KRDetailWindowController::findFirstDetailController();
    return detail ? detail->photoViewer() : nullptr;
}

// The window's photo viewer first, then the detail window's.
std::vector<PhotoViewer *> ArchiveController::viewOptionViewers()
{
    std::vector<PhotoViewer *> viewers;
    if (PhotoViewer *main = _photoDisplay ? _photoDisplay->photoViewer() : nullptr)
        viewers.push_back(main);
    if (PhotoViewer *detail = photoViewerForDetailWindow())
        viewers.push_back(detail);
    return viewers;
}

// ---- Grid, keywords, titles, file names, ratings

void ArchiveController::toggleGridLayout(const id &) { setGridLayout(!gridLayout(), true); }

void ArchiveController::setGridLayout(bool value, bool)
{
    setFlag("AlignViewToGrid", value);
    if (value == mGridLayout)
        return;
    mGridLayout = value;
    for (PhotoViewer *viewer : viewOptionViewers())
        viewer->setAlignToGrid(value);
}

void ArchiveController::toggleShowKeywords(const id &) { setShowKeywords(!showKeywords(), true); }

void ArchiveController::setShowKeywords(bool value, bool rebuild)
{
    setFlag("ShowKeywords", value);
    mShowKeywords = value;
    if (rebuild)
        for (PhotoViewer *viewer : viewOptionViewers())
            viewer->setKeywordsVisible(value, true);
}

void ArchiveController::toggleShowCaptions(const id &) { setShowCaptions(!showCaptions(), true); }

void ArchiveController::setShowCaptions(bool value, bool rebuild)
{
    setFlag("ShowCaptions", value);
    mShowCaptions = value;
    if (rebuild)
        for (PhotoViewer *viewer : viewOptionViewers())
            viewer->setCaptionsVisible(value, true);
}

void ArchiveController::toggleShowFileNames(const id &) { setShowFileNames(!showFileNames(), true); }

void ArchiveController::setShowFileNames(bool value, bool rebuild)
{
    setFlag("ShowFileNames", value);
    mShowFileNames = value;
    const bool captions = flag("ShowCaptions");
    for (PhotoViewer *viewer : viewOptionViewers())
        viewer->setCaptionsVisible(captions, rebuild);
}

bool ArchiveController::showRankings() { return flag("ShowRankings"); }

void ArchiveController::toggleShowRankings(const id &) { setShowRanking(!showRankings(), true); }

void ArchiveController::setShowRanking(bool value, bool)
{
    setFlag("ShowRankings", value);
    for (PhotoViewer *viewer : viewOptionViewers())
        viewer->setRankingsVisible(value, true);
}

void ArchiveController::setShowDateRolls(bool, bool rebuild)
{
    for (PhotoViewer *viewer : viewOptionViewers())
        viewer->setDatesVisible(false, rebuild);
}

// ---- Grouping by event

bool ArchiveController::showFilmRolls()
{
    Album *album = currentAlbum();
    if (album && album->key() == kEventsAlbumKey)
        return flag("ShowFilmRolls");
    return album && album->sortHonorRolls() != 0;
}

void ArchiveController::toggleShowFilmRolls(const id &)
{
    Album *album = currentAlbum();
    setShowFilmRolls(album && album->sortHonorRolls() == 0, true);
}

void ArchiveController::setShowFilmRolls(bool value, bool rebuild)
{
    setFlag("ShowFilmRolls", value);
    defaults()->synchronize();
    Ref<Album> album = currentAlbum();
    inWriteTransaction(album.get(), [&] {
        const bool grouped = album && album->key() != kEventsAlbumKey;
        if (value && grouped && album->sortHonorRolls() == 0)
            album->sortBy(album->sortOrder(), album->sortDirection(), album->sortDirection() == 1 ? 5 : 2, false);
        if (value)
            setShowDateRolls(false, false);
        if (!value && grouped && album->sortHonorRolls() != 0)
            album->sortBy(album->sortOrder(), album->sortDirection(), 0, false);
    });
    if (PhotoViewer *main = _photoDisplay ? _photoDisplay->photoViewer() : nullptr)
        main->setRollsVisible(value, rebuild);
}

// ---- Hidden photos

void ArchiveController::toggleShowHiddenPhotos(const id &) { setShowHiddenPhotos(!showHiddenPhotos(), true); }

void ArchiveController::setShowHiddenPhotos(bool value, bool rebuild)
{
    setFlag("ShowUserHidden", value);
    mShowHiddenPhotos = value;
    AlbumSetShowUserHidden(value);
    auto center = NSNotificationCenter::defaultCenter();
    const Ref<NSString> name = "UserHiddenVisibilityChanged"_ns;
    if (!rebuild)
        center->removeObserver(this, name, nullptr);
    center->postNotificationName(name, this);
    if (!rebuild)
        center->addObserver(this, SEL("sourceListBounceForHiddenVisibility:"), name, nullptr);
    for (PhotoViewer *viewer : viewOptionViewers())
        viewer->setHiddenPhotosVisible(value, rebuild);
}

void ArchiveController::sourceListBounceForHiddenVisibility(NSNotification *)
{
    if (AlbumMgr *manager = albumMgr())
        manager->resortAllAlbumContents();
    if (mAlbumView)
        mAlbumView->reloadData();
    updateStatus();
}

// ---- The library in context, what the library holds

bool ArchiveController::showInContext() { return flag("ShowInContext"); }

void ArchiveController::toggleShowInContext(const id &) { setShowInContext(!showInContext()); }

void ArchiveController::setShowInContext(bool value)
{
    setFlag("ShowInContext", value);
    Ref<Album> album = realCurrentAlbum();
    if (!album)
        return;
    album->setShowInContext(value);
    album->doneWithChanges(true);
}

void ArchiveController::libraryAsAllPhotos(const id &)
{
    const NSInteger contains = defaults()->integerForKey("LibraryContains"_ns);
    defaults()->setInteger(contains == 0 || contains == 2 ? 1 : 0, "LibraryContains"_ns);
    defaults()->synchronize();
    NSNotificationCenter::defaultCenter()->postNotificationName("UserDefaultsChanged"_ns, nullptr);
}

// ---- The modes' toolbar buttons

void ArchiveController::showInToolbar(const id &sender)
{
    const NSInteger tag = tagOf(sender);
    if (tag == 0)
        for (const auto &[key, value] : kStandardToolbar)
            setFlag(key, value);
    auto toggled = std::find_if(kToolbarKeys.begin(), kToolbarKeys.end(),
                                [tag](const auto &entry) { return entry.first == tag; });
    if (toggled != kToolbarKeys.end())
        setFlag(toggled->second, !flag(toggled->second));
    for (KRViewController *mode : {static_cast<KRViewController *>(_photoDisplay.get()),
                                   static_cast<KRViewController *>(_eventViewController.get())})
        if (mode) {
            mode->initToolbar();
            mode->updateStatus();
        }
}
