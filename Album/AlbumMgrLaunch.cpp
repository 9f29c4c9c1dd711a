// AlbumMgr: the detail albums by their keys, the album shown at launch and
// the printer album.
#include "Album/AlbumAppHost.h"
#include "Album/AlbumMgr.h"

#include "DB/ImageDB.h"
#include "Utils/StringUtil.h"
#include "platform/Foundation/NSUserDefaults.h"

namespace {

Album *storeAlbum(ImageDB *db, Key key) { return db ? dynamic_cast<Album *>(db->albumForKey(key)) : nullptr; }

// The album key a viewer type opens (2 Events, 3 People, 4 Places), 0 for the others.
Key viewerAlbumKey(int32_t viewerType) {
    switch (viewerType) {
    case 2: return kEventsAlbumKey;
    case 3: return kPeopleAlbumKey;
    case 4: return kPlacesAlbumKey;
    default: return 0;
    }
}

}  // namespace

Album *AlbumMgr::detailAlbum() const { return storeAlbum(mDB, kEventDetailAlbumKey); }
Album *AlbumMgr::peopleDetailAlbum() const { return storeAlbum(mDB, kPeopleDetailAlbumKey); }
Album *AlbumMgr::placesDetailAlbum() const { return storeAlbum(mDB, kPlacesDetailAlbumKey); }

Album *AlbumMgr::launchAlbum() {
    if (!AlbumApp().lastLaunchWasSuccessful()) return eventsAlbum();
    if (mDB) {
        Key viewer = viewerAlbumKey(mDB->lastViewerType());
        Key key = viewer ? viewer : mDB->lastAlbumKey();
        if (Album *album = key ? storeAlbum(mDB, key) : nullptr) return album;
    }
    switch (NSUserDefaults::standardUserDefaults()->integerForKey("LaunchToAlbum"_ns)) {
    case 1: return lastNMonthsAlbum();
    case 2: return lastImportAlbum();
    default: return eventsAlbum();
    }
}

Album *AlbumMgr::printerAlbum() {
    if (Album *found = firstAlbumInGroup(kPrinterGroup)) return found;
    if (!mDB) return nullptr;
    auto printer = makeRef<PrintAlbum>();
    mDB->beginWriteTransaction();
    printer->setName(StringUtil::stringFromTable("Album"_ns, "Printer"_ns));
    printer->setKey(mDB->nextKeyAndIncrement());
    printer->setDB(mDB);
    printer->setGroup(kPrinterGroup);
    printer->setSortOrder(1);
    printer->setSortDirection(0);
    printer->setProductType(4);
    printer->setPhotoLayoutPreference(1);
    addAlbum(printer, nullptr);
    mDB->endTransaction();
    AlbumApp().rebuildSourceList(false);
    return printer.get();
}
