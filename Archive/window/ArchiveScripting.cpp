// What scripts ask of the library window: albums made and chosen, keywords
// listed and assigned, the selection enhanced, and the view shown.
#include "Archive/window/ArchiveController.h"

#include "Album/AlbumMgr.h"
#include "Album/AlbumKeywords.h"
#include "Album/KeywordMgr.h"
#include "DB/ImageDB.h"
#include "Key/KeyMgr.h"
#include "model/KRPhotoInfo.h"
#include "model/KRPhotoList.h"
#include "model/KRSelectionList.h"
#include "platform/Foundation/NSIndexSet.h"
#include "platform/Foundation/NSValue.h"

#include <memory>
#include <typeinfo>

namespace {

constexpr uint32_t fourCharCode(const char (&code)[5])
{
    return uint32_t(uint8_t(code[0])) << 24 | uint32_t(uint8_t(code[1])) << 16 | uint32_t(uint8_t(code[2])) << 8 |
           uint32_t(uint8_t(code[3]));
}
constexpr uint32_t kOrganizeView = fourCharCode("orga"), kEditView = fourCharCode("edit"),
                   kEventsView = fourCharCode("evts");

// The albums from which a script may switch the view: the library, recent,
// subscriptions, keyword, plain and smart albums, folders, events,
// published collections, recent events, shelf, event albums, Events,
// People and Places.
constexpr uint64_t kScriptViewGroups = 0x1 | 0x2 | 0x100 | 0x200 | 0x400 | 0x800 | 0x1000 | 0x2000 | 0x40000 |
                                       0x100000 | 0x200000 | 0x400000 | 0x800000 | 0x1000000 | 0x2000000 |
                                       0x4000000;

struct PhotoListDelete {
    void operator()(KRPhotoList *list) const { KRPhotoListDelete(list); }
};

template <class Exact>
Exact *exactly(const id &object)
{
    NSObject *o = object.get();
    return o && typeid(*o) == typeid(Exact) ? static_cast<Exact *>(o) : nullptr;
}

}  // namespace

Album *ArchiveController::makeNewAlbumForZentaScript(const Ref<NSString> &name)
{
    ImageDB *db = library();
    if (!name || name->length() == 0 || !db || !mAlbumViewController)
        return nullptr;
    return mAlbumViewController->createNewAlbumInDB(db, name, -1, false, false);
}

std::vector<DBKeywordEntry> ArchiveController::keywordsForZentaScript()
{
    ImageDB *db = library();
    return db ? db->definedKeywords() : std::vector<DBKeywordEntry>();
}

void ArchiveController::assignKeywordForZentaScript(const Ref<NSString> &text)
{
    std::unique_ptr<KRPhotoList, PhotoListDelete> photos(
        KRSelectionListNewPhotoListDelete(selection(), false, 1, false));
    KeywordMgr *keywords = AlbumKeywordManager::managerOf(library());
    if (!text || !keywords || !keywords->keywordIsDefined(text))
        return;
    Ref<Keyword> keyword = keywords->findOrAddKeywordByString(text);
    if (!keyword)
        return;
    const uint32_t key = keyword->key();
    ImageDB *db = library();
    if (db)
        db->beginWriteTransaction();
    for (KRPhotoInfo *photo : photos ? photos->photos() : std::vector<KRPhotoInfo *>()) {
        if (photo->hasAnyKeyword(&key, 1))
            continue;
        Ref<KeyMgr> held = photo->keywords();
        Ref<KeyMgr> set = held ? KeyMgr::keyMgrWithKeyMgr(held) : KeyMgr::keyMgrWithCapacity(1);
        set->addKey(key);
        photo->setKeywords(set, true, false);
    }
    if (db)
        db->endTransaction();
    selectionChanged();
}

void ArchiveController::enhanceForZentaScript() { batchEffectOnCurrentSelection(id(NSNumber::numberWithInt(1))); }

void ArchiveController::selectAllForZentaScript(const Ref<NSArray> &objects, const id &container)
{
    if (auto *album = kr_cast<Album>(container.get())) {
        Album *current = realCurrentAlbum();
        Ref<NSString> shown = current ? current->name() : nullptr;
        if (!shown || !album->name() || !album->name()->isEqualToString(shown))
            selectAlbum(album);
    }
    if (!objects || objects->count() == 0)
        return;
    const id first = objects->objectAtIndex(0);
    if (exactly<KRPhotoObjCProxy>(first)) {
        std::vector<KRPhotoInfo *> photos;
        for (const id &object : *objects)
            if (auto *proxy = kr_cast<KRPhotoObjCProxy>(object.get()); proxy && proxy->photoInfo())
                photos.push_back(proxy->photoInfo());
        setSelection(photos);
    } else if (exactly<Album>(first) && mAlbumView) {
        const NSInteger row = mAlbumView->rowForItem(first);
        if (row < 0)
            return;
        mAlbumView->selectRowIndexes(NSIndexSet::indexSetWithIndex(NSUInteger(row)).get(), false);
        for (NSUInteger i = 1; i < objects->count(); ++i)
            if (NSInteger more = mAlbumView->rowForItem(objects->objectAtIndex(i)); more >= 0)
                mAlbumView->selectRowIndexes(NSIndexSet::indexSetWithIndex(NSUInteger(more)).get(), true);
    }
}

uint32_t ArchiveController::aeView()
{
    KRViewController *display = currentDisplay();
    if (!display)
        return 0;
    if (display == _photoDisplay.get())
        return kOrganizeView;
    if (display == _editMgr.get())
        return kEditView;
    return 0;
}

void ArchiveController::setAeView(uint32_t code)
{
    if (NSWindow *window = documentWindow())
        window->deminiaturize(nullptr);
    Album *album = currentAlbum();
    if (!album || !album->isInGroup(kScriptViewGroups))
        return;
    if (code == kEditView)
        switchToEditView();
    else if (code == kEventsView)
        returnToEvents();
    else
        switchToOrganizeView();
}
