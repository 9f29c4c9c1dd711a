// The library window's answers about its current album and selection: the
// albums the commands see, what is selected, the flags of what the
// selection allows, hidden photos on demand, and the helpers around
// slideshows and the names of selected people.
#include "Archive/window/ArchiveController.h"
#include "Archive/window/ArchivePhotoLists.h"

#include "Album/AlbumAppHost.h"
#include "Album/AlbumMgr.h"
#include "Browser/grid/PhotoViewer.h"
#include "Browser/views/KRDetailWindowController.h"
#include "FaceDetection/KRPersonSelectable.h"
#include "Utils/StringUtil.h"
#include "model/KRLibraryStore.h"
#include "model/KRPhotoInfo.h"
#include "model/KRPhotoList.h"
#include "model/KRSelectionList.h"
#include "platform/AppKit/NSApplication.h"
#include "platform/Foundation/NSNotification.h"

#include <memory>

using namespace archive_commands;

namespace {

struct SelectionListDeleter {
    void operator()(KRSelectionList *list) const { KRSelectionListDelete(list); }
};
using OwnedSelection = std::unique_ptr<KRSelectionList, SelectionListDeleter>;

using OwnedPhotos = archive_commands::PhotoListPtr;

// The people mode lives above this layer: it is known by its class name.
bool isPeopleMode(const KRViewController *display)
{
    const NSClass *people = NSClassFromString("KRPeopleViewController");
    return display && people && display->isKindOfClass(people);
}

// What a filtered photo list of the selection keeps.
struct PhotoFilter {
    bool albumWhenEmpty, stills, movies, userHidden, invisible;
};

// The photos the filters start from, each made once: the selection's, or
// the current album's visible photos when none is selected.
class FilterStarts {
public:
    explicit FilterStarts(const KRSelectionList &selection) : mSelection(selection) {}
    const KRPhotoList &of(const PhotoFilter &f)
    {
        OwnedPhotos &list = mLists[f.albumWhenEmpty ? 1 : 0];
        if (!list)
            list.reset(mSelection.newPhotoListOrCurrentAlbum(f.albumWhenEmpty ? 1 : 0));
        return *list;
    }

private:
    const KRSelectionList &mSelection;
    OwnedPhotos mLists[2];
};

// Whether the filtered photo list would hold a photo that also passes
// `also`: the first one found answers, the list is not made.
template <class Also>
bool anyPhotos(FilterStarts &starts, const PhotoFilter &f, Also also)
{
    for (KRPhotoInfo *p : starts.of(f).photos())
        if (KRSelectionList::keepsPhoto(p, f.stills, f.movies, f.userHidden, f.invisible) && also(p))
            return true;
    return false;
}

bool anyPhotos(FilterStarts &starts, const PhotoFilter &f)
{
    return anyPhotos(starts, f, [](KRPhotoInfo *) { return true; });
}

}  // namespace

// ---- Albums

Album *ArchiveController::realCurrentAlbum()
{
    return mDocument ? dynamic_cast<Album *>(mDocument->currentAlbum()) : nullptr;
}

Album *ArchiveController::currentAlbumHonoringViewAndWindow()
{
    Album *album = currentAlbum();
    if (inEventView())
        if (AlbumMgr *manager = albumMgr())
            if (Album *events = manager->eventsAlbum())
                album = events;
    if (PhotoViewer *detail = photoViewerForDetailWindowIfMain())
        if (Album *shown = dynamic_cast<Album *>(detail->currentAlbum()))
            album = shown;
    return album;
}

KRDetailWindowController *ArchiveController::isMainWindowDetailWindow()
{
    NSWindow *main = NSApplication::sharedApplication()->mainWindow();
    return main ? kr_cast<KRDetailWindowController>(main->delegate()) : nullptr;
}

PhotoViewer *ArchiveController::photoViewerForDetailWindowIfMain()
{
    KRDetailWindowController *detail = isMainWindowDetailWindow();
    return detail ? detail->photoViewer() : nullptr;
}

// ---- The selection

KRSelectionList *ArchiveController::selection()
{
    KRSelectionList *list = nullptr;
    if (PhotoViewer *detail = photoViewerForDetailWindowIfMain())
        list = detail->retrieveSelection();
    else if (KRViewController *display = currentDisplay())
        list = display->retrieveSelection();
    else if (mPhotoView)
        list = KRSelectionListNewFromPhotoListDelete(currentSelectionPhotoList());
    return list ? list : KRSelectionListNew();
}

void ArchiveController::_calculateValidImageOperations()
{
    Album *album = currentAlbum();
    const bool inTrash = album && album->isInGroup(kTrashGroup);
    mCurrentAlbumHasImage = album && !inTrash && album->visibleStillPhotoCount() != 0;
    mCurrentAlbumHasMovie = album && !inTrash && album->visibleMovieCount() != 0;
    mCurrentAlbumImageSelected = mCurrentAlbumVisibleImageSelected = mCurrentAlbumMovieSelected =
        mCurrentAlbumVisibleMovieSelected = mCurrentAlbumHasUserPhotoSelection =
            mCurrentAlbumHasUserMovieSelection = false;
    mCurrentAlbumIsMountedAlbum = album && static_cast<KRLibraryStore *>(library()) != album->db();
    mCurrentSelectionHasReadOnlyItems = false;
    if (inTrash)
        return;
    OwnedSelection chosen(selection());
    FilterStarts starts(*chosen);
    // A filter that keeps less than another finds nothing where that one
    // found nothing.
    const PhotoFilter visibleStills{true, true, false, false, false};
    mCurrentAlbumImageSelected = anyPhotos(starts, {true, true, false, true, false});
    mCurrentAlbumVisibleImageSelected = mCurrentAlbumImageSelected && anyPhotos(starts, visibleStills);
    mCurrentSelectionHasReadOnlyItems = mCurrentAlbumVisibleImageSelected &&
                                        anyPhotos(starts, visibleStills, [](KRPhotoInfo *p) { return p->isReadOnly(); });
    mCurrentAlbumMovieSelected = anyPhotos(starts, {true, false, true, true, false});
    mCurrentAlbumVisibleMovieSelected = mCurrentAlbumMovieSelected && anyPhotos(starts, {true, false, true, false, false});
    mCurrentAlbumHasUserPhotoSelection = anyPhotos(starts, {false, true, false, true, false});
    mCurrentAlbumHasUserMovieSelection = anyPhotos(starts, {false, false, true, true, false});
}

bool ArchiveController::keywordsInspectorAllowed()
{
    Album *album = currentAlbum();
    bool allowed = !album || !album->isInGroup(kAllEventsGroup);
    KRViewController *display = currentDisplay();
    if (inEventView() || isPeopleMode(display))
        allowed = false;
    if (display && display == _editMgr.get())
        allowed = true;
    else
        allowed = allowed && display && display->supportsFindCommand() &&
                  !KRDetailWindowController::findFirstDetailController();
    return allowed && !AlbumApp().slideshowIsPlaying();
}

void ArchiveController::_showOrHideHiddenPhotosAsNecessary()
{
    Album *album = currentAlbum();
    Album *represented = album ? album->representedAlbum() : nullptr;
    auto *smart = dynamic_cast<FilterAlbum *>(represented);
    const bool needed = smart && smart->needsHiddenPhotosVisible();
    if (needed && !showHiddenPhotos()) {
        setShowHiddenPhotos(true, true);
        mHideHiddenPhotosWhenAllowed = true;
    } else if (!needed && mHideHiddenPhotosWhenAllowed) {
        setShowHiddenPhotos(false, true);
        mHideHiddenPhotosWhenAllowed = false;
    }
}

// ---- Helpers

Ref<NSString> ArchiveController::peopleString(const KRSelectionList *selection)
{
    std::vector<KRPersonSelectable *> people;
    bool firstIsPerson = true;
    for (int32_t i = 0; selection && i < selection->count(); ++i)
        if (KRSelectable *entry = selection->selectableAtIndex(i); entry && entry->selectableKind() == kKRSelectablePerson) {
            auto *person = dynamic_cast<KRPersonSelectable *>(entry);
            if (people.empty())
                firstIsPerson = person != nullptr;
            people.push_back(person);
        }
    if (people.empty() || !firstIsPerson)
        return nullptr;
    if (people.size() == 1)
        return people[0]->personName();
    if (people.size() == 2)
        return people[1] ? NSString::stringWithFormat(StringUtil::localizedString("XylaraTwoPeople"_ns),
                                                      people[0]->personName(), people[1]->personName())
                         : nullptr;
    return NSString::stringWithFormat(StringUtil::localizedString("XylaraManyPeople"_ns), people[0]->personName(),
                                      int(people.size() - 1));
}

void ArchiveController::_slideshowEnded(NSNotification *notification)
{
    Ref<NSDictionary> info = notification ? notification->userInfo() : nullptr;
    auto *key = info ? kr_cast<NSNumber>(info->objectForKey("XylaraLastPhotoPlayedKey"_ns).get()) : nullptr;
    ImageDB *db = library();
    if (key && db && !isPeopleMode(currentDisplay())) {
        db->beginTransaction();
        KRPhotoInfo *photo = db->photoForKey(uint32_t(key->unsignedLongValue()));
        db->endTransaction();
        if (photo)
            setSelection(std::vector<KRPhotoInfo *>{photo});
    }
    updateStatus();
}

Ref<NSArray> ArchiveController::addUniqueArray(const Ref<NSArray> &source, const Ref<NSMutableArray> &target)
{
    auto appended = NSMutableArray::array();
    for (NSUInteger i = 0; source && target && i < source->count(); ++i) {
        id object = source->objectAtIndex(i);
        if (target->indexOfObject(object) == NSNotFound) {
            target->addObject(object);
            appended->addObject(object);
        }
    }
    return appended;
}
