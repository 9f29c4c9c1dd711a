// The store's built-in keyword manager: the keyword list of an old library,
// read from the archived forms and written into the new database. The albums
// layer may replace it (DBSetKeywordManagerFactory) with its full manager.
#include "DB/DBAlert.h"
#include "DB/DBServices.h"
#include "DB/OldArchiveRecords.h"

#include "SqDB/SqDB.h"
#include "Utils/StringUtil.h"
#include "platform/Foundation/NSArchiver.h"
#include "platform/Foundation/NSCharacterSet.h"
#include "platform/Foundation/NSValue.h"

#include <algorithm>

namespace {

Ref<NSString> trimmedTitle(const Ref<NSString> &title) {
    if (!title) return nullptr;
    auto t = title->stringByTrimmingCharactersInSet(NSCharacterSet::controlCharacterSet());
    return t->length() ? t : nullptr;
}

class DBKeywordList : public DBKeywordManager {
public:
    void setDB(ImageDB *db) override { mDB = db; }

    void addDefaultKeywords() override {
        findOrAdd("_Favorite_"_ns);
        for (const char *k : {"Keyword3", "Keyword4", "Keyword5", "Keyword6", "Keyword7"}) {
            auto key = NSString::stringWithUTF8String(k);
            auto text = DBLocalizedString(key);
            if (!trimmedTitle(text)) text = StringUtil::stringFromTable("Album"_ns, key);
            if (trimmedTitle(text)) findOrAdd(text);  // a missing key (" ") names no keyword
        }
        sort();
    }

    void unarchive(NSUnarchiver &coder) override {
        coder.decodeObject();
        coder.decodeObject();
        addDefaultKeywords();
    }

    void initWithDictionary(const Ref<NSDictionary> &d) override {
        if (!d) return;
        if (Key next = KeyValueOfObject(d->objectForKey("NextKey"_ns))) mNextKey = next;
        if (auto used = kr_cast<NSArray>(d->objectForKey("UsedKeywords"_ns)))
            for (const id &k : *used) addKeywordObject(k);
        if (auto titles = kr_cast<NSArray>(d->objectForKey("KeywordList"_ns)))
            for (NSUInteger i = 1; i < titles->count(); ++i)
                if (auto t = trimmedTitle(kr_cast<NSString>(titles->objectAtIndex(i)))) findOrAdd(t);
        sort();
    }

    void addKeywordObject(const id &keyword) override {
        if (auto title = kr_cast<NSString>(keyword)) {
            if (auto t = trimmedTitle(title)) findOrAdd(t);
            return;
        }
        auto coded = kr_cast<DictionaryCodedObject>(keyword);
        Ref<NSDictionary> d = coded ? coded->dictionary() : kr_cast<NSDictionary>(keyword);
        if (!d) return;
        // The key as a number or as a key object.
        const Key k = KeyValueOfObject(d->objectForKey("Key"_ns));
        auto title = trimmedTitle(kr_cast<NSString>(d->objectForKey("String"_ns)));
        if (!k || !title) return;
        for (const DBKeywordEntry &e : mKeywords)
            if (e.key == k) return;
        DBKeywordEntry e{k, title, kr_cast<NSString>(d->objectForKey("Shortcut"_ns))};
        mKeywords.push_back(e);
        mNextKey = std::max(mNextKey, k + 1);
    }

    bool addToSqDB(SqDB *db) override {
        mSqDB = db;
        bool ok = true;
        for (const DBKeywordEntry &e : mKeywords) ok = addRow(e) && ok;
        return ok;
    }

    void loadFromSqDB(SqDB *db) override {
        mSqDB = db;
        std::vector<SqKeyword *> records;
        db->allKeywords(records);
        for (SqKeyword *r : records) {
            mKeywords.push_back({r->primaryKey, r->title, r->shortcut});
            mNextKey = std::max(mNextKey, r->primaryKey + 1);
        }
        sort();
    }

    std::vector<DBKeywordEntry> keywords() const override { return mKeywords; }

    Ref<NSString> titleOfKeyword(uint32_t key) const override {
        for (const DBKeywordEntry &e : mKeywords)
            if (e.key == key) return e.title;
        return nullptr;
    }

    uint32_t findKeyword(const Ref<NSString> &title) const override {
        auto t = trimmedTitle(title);
        if (t)
            for (const DBKeywordEntry &e : mKeywords)
                if (e.title && e.title->caseInsensitiveCompare(t) == NSOrderedSame) return e.key;
        return 0;
    }

    uint32_t findOrAddKeyword(const Ref<NSString> &title) override {
        auto t = trimmedTitle(title);
        return t ? findOrAdd(t) : 0;
    }

private:
    // A new keyword goes into the database at once once the list has one.
    uint32_t findOrAdd(const Ref<NSString> &title) {
        if (uint32_t key = findKeyword(title)) return key;
        mKeywords.push_back({mNextKey++, title, nullptr});
        if (mSqDB) addRow(mKeywords.back());
        return mKeywords.back().key;
    }
    bool addRow(const DBKeywordEntry &e) {
        SqKeyword *r = SqKeywordCreate();
        SqKeywordSetPrimaryKey(r, e.key);
        SqKeywordSetTitle(r, e.title);
        if (e.shortcut && e.shortcut->length()) SqKeywordSetShortcut(r, e.shortcut);
        if (mSqDB->addKeyword(r, true)) return true;
        SqKeywordFree(r);
        return false;
    }
    void sort() {
        std::stable_sort(mKeywords.begin(), mKeywords.end(), [](const DBKeywordEntry &a, const DBKeywordEntry &b) {
            bool fa = a.title->isEqualToString("_Favorite_"_ns), fb = b.title->isEqualToString("_Favorite_"_ns);
            if (fa != fb) return fa;
            return a.title->caseInsensitiveCompare(b.title) == NSOrderedAscending;
        });
    }

    ImageDB *mDB = nullptr;
    SqDB *mSqDB = nullptr;
    uint32_t mNextKey = 1;
    std::vector<DBKeywordEntry> mKeywords;
};

}  // namespace

std::unique_ptr<DBKeywordManager> DBMakeBuiltInKeywordManager(ImageDB *db) {
    auto m = std::make_unique<DBKeywordList>();
    m->setDB(db);
    return m;
}
