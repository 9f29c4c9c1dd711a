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
        bool ok = true;
        for (const DBKeywordEntry &e : mKeywords) {
            SqKeyword *r = SqKeywordCreate();
            SqKeywordSetPrimaryKey(r, e.key);
            SqKeywordSetTitle(r, e.title);
            if (e.shortcut && e.shortcut->length()) SqKeywordSetShortcut(r, e.shortcut);
            if (!db->addKeyword(r, true)) {
                SqKeywordFree(r);
                ok = false;
            }
        }
        return ok;
    }

    std::vector<DBKeywordEntry> keywords() const override { return mKeywords; }

private:
    void findOrAdd(const Ref<NSString> &title) {
        for (const DBKeywordEntry &e : mKeywords)
            if (e.title->caseInsensitiveCompare(title) == NSOrderedSame) return;
        mKeywords.push_back({mNextKey++, title, nullptr});
    }
    void sort() {
        std::stable_sort(mKeywords.begin(), mKeywords.end(), [](const DBKeywordEntry &a, const DBKeywordEntry &b) {
            bool fa = a.title->isEqualToString("_Favorite_"_ns), fb = b.title->isEqualToString("_Favorite_"_ns);
            if (fa != fb) return fa;
            return a.title->caseInsensitiveCompare(b.title) == NSOrderedAscending;
        });
    }

    ImageDB *mDB = nullptr;
    uint32_t mNextKey = 1;
    std::vector<DBKeywordEntry> mKeywords;
};

}  // namespace

std::unique_ptr<DBKeywordManager> DBMakeBuiltInKeywordManager(ImageDB *db) {
    auto m = std::make_unique<DBKeywordList>();
    m->setDB(db);
    return m;
}
