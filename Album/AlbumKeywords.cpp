#include "Album/AlbumKeywords.h"

#include "DB/ImageDB.h"
#include "DB/OldArchiveRecords.h"
#include "model/KRPhotoInfo.h"
#include "SqDB/SqDB.h"
#include "platform/Foundation/NSValue.h"
#include "support/MessageChannel.h"

Ref<Keyword> KeywordFromArchivedObject(const id &object) {
    if (auto k = kr_cast<Keyword>(object)) return k;
    Ref<NSDictionary> d = kr_cast<NSDictionary>(object);
    if (auto coded = kr_cast<DictionaryCodedObject>(object)) d = coded->dictionary();
    if (!d) return nullptr;
    auto k = makeRef<Keyword>();
    k->initWithDictionary(d);
    return k;
}

AlbumKeywordManager::AlbumKeywordManager(ImageDB *db) : mDB(db), mMgr(KeywordMgr::initWithDB(this)) {}

uint32_t AlbumKeywordManager::keyOfKeyword(const id &object) const {
    auto keyword = kr_cast<Keyword>(object);
    if (!keyword) return 0;
    if (Ref<Keyword> mine = mMgr->keywordWithKey(keyword->key()); mine && mine->isEqual(keyword)) return mine->key();
    return findKeyword(keyword->stringValue());
}

Ref<NSString> AlbumKeywordManager::titleOfKeyword(uint32_t key) const {
    Ref<Keyword> keyword = mMgr->keywordWithKey(key);
    return keyword ? keyword->stringValue() : nullptr;
}

uint32_t AlbumKeywordManager::findKeyword(const Ref<NSString> &title) const {
    NSUInteger index = mMgr->findKeywordByString(title);
    return index == NSNotFound ? 0 : mMgr->keywordAtIndex(index)->key();
}

uint32_t AlbumKeywordManager::findOrAddKeyword(const Ref<NSString> &title) {
    Ref<Keyword> keyword = mMgr->findOrAddKeywordByString(title);
    return keyword ? keyword->key() : 0;
}

KeywordMgr *AlbumKeywordManager::managerOf(ImageDB *db) {
    auto *mgr = db ? dynamic_cast<AlbumKeywordManager *>(db->keywordMgr()) : nullptr;
    return mgr ? mgr->manager() : nullptr;
}

void AlbumKeywordManager::setDB(ImageDB *db) {
    if (!mDB) mDB = db;
}

void AlbumKeywordManager::unarchive(NSUnarchiver &coder) { mMgr->unarchive(coder); }

void AlbumKeywordManager::initWithDictionary(const Ref<NSDictionary> &dictionary) {
    if (!dictionary) return;
    // Archived keywords arrive in their dictionary form.
    auto d = NSMutableDictionary::dictionaryWithDictionary(dictionary);
    if (auto used = kr_cast<NSArray>(d->objectForKey("UsedKeywords"_ns))) {
        auto keywords = NSMutableArray::array();
        for (const id &o : *used)
            if (auto k = KeywordFromArchivedObject(o)) keywords->addObject(k);
        d->setObject(keywords, "UsedKeywords"_ns);
    }
    mMgr->initWithDictionary(d);
}

void AlbumKeywordManager::addKeywordObject(const id &keyword) {
    if (auto title = kr_cast<NSString>(keyword)) {
        mMgr->findOrAddKeywordByString(title);
        return;
    }
    if (auto k = KeywordFromArchivedObject(keyword); k && k->key() != 0) mMgr->addKeywordObject(k);
}

bool AlbumKeywordManager::addToSqDB(SqDB *db) {
    mMgr->addToSqDB(db);
    for (const id &o : *mMgr->keywords())
        if (!kr_cast<Keyword>(o)->isAttached()) return false;
    return true;
}

std::vector<DBKeywordEntry> AlbumKeywordManager::keywords() const {
    std::vector<DBKeywordEntry> out;
    for (const id &o : *mMgr->keywords()) {
        auto k = kr_cast<Keyword>(o);
        out.push_back({k->key(), k->stringValue(), k->shortcut()->length() ? k->shortcut() : nullptr});
    }
    return out;
}

void AlbumKeywordManager::markAsModified() {
    if (mDB) mDB->markAsModified();
}

bool AlbumKeywordManager::isInWriteTransaction() const { return !mDB || mDB->isInWriteTransaction(); }

void AlbumKeywordManager::broadcastKeywordChange(KeywordMgr *mgr, uint64_t *changedFields) {
    if (mDB)
        MessageSenderSend(mDB->messageSender(), FourCC("kmch"), reinterpret_cast<SupportWord>(mgr),
                          reinterpret_cast<SupportWord>(changedFields), 0);
}

void AlbumKeywordManager::markPhotosWithKeywordChanged(Key key) {
    if (!mDB) return;
    for (uint32_t photoKey : mDB->photoKeysInMapOrder())
        if (KRPhotoInfo *photo = mDB->photoForKey(photoKey); photo && photo->hasAnyKeyword(&key, 1)) {
            photo->addPendingChanges(kKRChangeKeywords);
            photo->sendPendingChanges();
        }
}
