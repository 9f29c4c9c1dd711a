// The store's keyword manager: KeywordMgr behind the store's DBKeywordManager
// interface, with the store as its library.
#pragma once

#include "Album/KeywordMgr.h"
#include "DB/DBServices.h"

#include <memory>

class AlbumKeywordManager : public DBKeywordManager, public KeywordMgrLibrary {
public:
    explicit AlbumKeywordManager(ImageDB *db);
    static std::unique_ptr<DBKeywordManager> make(ImageDB *db) { return std::make_unique<AlbumKeywordManager>(db); }

    KeywordMgr *manager() const { return mMgr.get(); }
    // The keyword manager of a library (null without one).
    static KeywordMgr *managerOf(ImageDB *db);

    // DBKeywordManager
    void setDB(ImageDB *db) override;
    void addDefaultKeywords() override { mMgr->addDefaultKeywords(); }
    void unarchive(NSUnarchiver &coder) override;
    void initWithDictionary(const Ref<NSDictionary> &dictionary) override;
    void addKeywordObject(const id &keyword) override;
    bool addToSqDB(SqDB *db) override;
    std::vector<DBKeywordEntry> keywords() const override;
    bool notifyChangedFromTransaction(bool send) override { return mMgr->notifyChangedFromTransaction(send); }
    Ref<NSData> keywordData() const override { return mMgr->keywordData(); }
    id keywordObjectWithKey(uint32_t key) const override { return mMgr->keywordWithKey(key); }
    uint32_t keyOfKeyword(const id &keyword) const override;
    void loadFromSqDB(SqDB *db) override { mMgr = KeywordMgr::initWithSqDB(db, this); }
    Ref<NSString> titleOfKeyword(uint32_t key) const override;
    uint32_t findKeyword(const Ref<NSString> &title) const override;
    uint32_t findOrAddKeyword(const Ref<NSString> &title) override;

    // KeywordMgrLibrary
    void markAsModified() override;
    bool isInWriteTransaction() const override;
    void broadcastKeywordChange(KeywordMgr *mgr, uint64_t *changedFields) override;
    void markPhotosWithKeywordChanged(Key key) override;

private:
    ImageDB *mDB = nullptr;
    Ref<KeywordMgr> mMgr;
};

// A keyword from an archived object: a Keyword, or the dictionary form
// ("Key", "String", "Shortcut") plain or dictionary-coded; nil otherwise.
Ref<Keyword> KeywordFromArchivedObject(const id &object);
