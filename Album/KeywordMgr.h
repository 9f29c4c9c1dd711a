// Keywords of a library: Keyword (one SqKeyword record) and KeywordMgr (the
// sorted list, the key counter shared with categories, the category tree,
// the favourite keyword, shortcuts and change reporting).
//
// A keyword made here owns a detached record until the record is added to a
// library database; an attached record belongs to the database (which frees
// it when it closes), so the library releases its keyword manager before it
// closes its database.
#pragma once

#include "Album/KeywordCategory.h"
#include "Key/KeyMgr.h"
#include "platform/Foundation/NSArray.h"
#include "platform/Foundation/NSCoder.h"
#include "platform/Foundation/NSData.h"
#include "platform/Foundation/NSDictionary.h"
#include "platform/Foundation/NSObject.h"
#include "platform/Foundation/NSString.h"

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

struct SqKeyword;
class NSMenu;
class SqDB;
class KeywordMgr;

inline constexpr NSStringConstant KKeywordChangedNotification{"KKeywordChangedNotification"};
inline constexpr NSStringConstant KMKeywordListChanged{"KMKeywordListChanged"};
inline constexpr NSStringConstant KMKeywordDeletedNotification{"KMKeywordDeletedNotification"};

// Change bits of the keyword manager.
inline constexpr uint64_t kKeywordMgrCategoriesChanged = 1;
inline constexpr uint64_t kKeywordMgrDeletedFromCategory = 2;

// What the keyword manager needs of its library (the store implements it).
class KeywordMgrLibrary {
public:
    virtual ~KeywordMgrLibrary() = default;
    virtual void markAsModified() {}
    virtual bool isInWriteTransaction() const { return true; }
    // Broadcasts 'kmch' (data1 the manager, data2 the change bits).
    virtual void broadcastKeywordChange(KeywordMgr *mgr, uint64_t *changedFields) {}
    // Marks the keywords of every photo holding the key changed and sends them.
    virtual void markPhotosWithKeywordChanged(Key key) {}
};

class Keyword : public NSObject {
    KR_DECLARE_CLASS(Keyword, NSObject)
public:
    Keyword();                                // a new detached record
    explicit Keyword(SqKeyword *record);      // a record of the library database
    ~Keyword() override;

    // A keyword over a record the library database loaded.
    static Ref<Keyword> initWithSqKeyword(SqKeyword *record) { return makeRef<Keyword>(record); }
    static Ref<Keyword> initWithKey(Key key, const Ref<NSString> &title, const Ref<NSString> &shortcut);
    static Ref<Keyword> initWithKeywordDictionary(const Ref<NSDictionary> &dictionary);  // nil when incomplete
    static Ref<Keyword> keywordWithKeyword(const Ref<Keyword> &other);

    void initWithCoder(NSCoder &coder) override;
    void encodeWithCoder(NSCoder &coder) const override;
    void initWithDictionary(const Ref<NSDictionary> &dictionary);
    void encodeWithDictionary(const Ref<NSMutableDictionary> &dictionary) const;

    Key key() const;
    void setKey(Key key);
    bool _setKey(Key key);
    Ref<NSString> stringValue() const;
    Ref<NSString> name() const { return stringValue(); }
    void setStringValue(const Ref<NSString> &title);
    void setName(const Ref<NSString> &title) { setStringValue(title); }
    bool _setStringValue(const Ref<NSString> &title);
    Ref<NSString> shortcut() const;
    void setShortcut(const Ref<NSString> &shortcut);
    bool _setShortcut(const Ref<NSString> &shortcut);
    bool isFavorite() const;
    bool isVisible() const { return !isFavorite(); }
    NSComparisonResult compareStringValue(const Ref<Keyword> &other) const;
    bool isEqual(const id &other) const override;
    NSUInteger hash() const override;
    Ref<NSString> description() const override;

    SqKeyword *record() const { return mKeyword; }
    bool isAttached() const;

private:
    SqKeyword *mKeyword = nullptr;
};

class KeywordMgr : public NSObject {
    KR_DECLARE_CLASS(KeywordMgr, NSObject)
public:
    KeywordMgr();
    ~KeywordMgr() override;

    static Ref<KeywordMgr> initWithDB(KeywordMgrLibrary *library);
    static Ref<KeywordMgr> initWithSqDB(SqDB *db, KeywordMgrLibrary *library);
    void addToSqDB(SqDB *db);
    KeywordMgrLibrary *db() const { return mImageDB; }
    void setDB(KeywordMgrLibrary *library);
    SqDB *sqDB() const { return mSqDB; }

    Key nextKeyAndIncrement() { return mNextKey++; }
    Key nextKey() const { return mNextKey; }
    NSUInteger count() const { return mKeywords->count(); }
    Ref<NSArray> keywords() const { return mKeywords; }
    Ref<Keyword> keywordAtIndex(NSUInteger index) const;
    Ref<Keyword> keywordWithKey(Key key) const;
    Ref<Keyword> keywordWithShortcut(const Ref<NSString> &shortcut) const;
    NSUInteger findKeywordByString(const Ref<NSString> &text) const;
    bool keywordIsDefined(const Ref<NSString> &text) const { return findKeywordByString(text) != NSNotFound; }
    Ref<NSArray> findKeywordsContainingString(const Ref<NSString> &text) const;
    Ref<Keyword> findOrAddKeywordByString(const Ref<NSString> &text);
    void addKeywordObject(const Ref<Keyword> &keyword);
    void deleteKeyword(const Ref<Keyword> &keyword);
    bool canRenameKeywordAtIndex(NSUInteger index, const Ref<NSString> &text) const;
    bool renameKeywordAtIndex(NSUInteger index, const Ref<NSString> &text);
    Ref<NSString> untitledKeywordString() const;
    Ref<Keyword> addNewUntitledKeyword() { return findOrAddKeywordByString(untitledKeywordString()); }
    Ref<Keyword> favoriteKeyword();
    Ref<NSString> favoriteKeywordString() { return favoriteKeyword()->stringValue(); }
    static Ref<NSString> checkmarkString();
    Ref<Keyword> specialMovieKeyword();
    Ref<Keyword> specialRawKeyword();
    void addDefaultKeywords();
    Ref<NSArray> keywordStrings() const;
    Ref<NSArray> keywordStringsForCategory(const KeywordCategory &category) const;
    Ref<NSArray> stringArrayFromKeywords(const Ref<KeyMgr> &keys) const;
    static NSUInteger indexOfKeywordString(const Ref<NSString> &text, const Ref<NSArray> &strings);
    Ref<NSString> suggestShortcutForKeywordName(const Ref<NSString> &name) const;
    void setKeywordMgrFromKeywordMgr(const Ref<KeywordMgr> &other);
    bool resortKeywordsToMgrOrder(const Ref<NSMutableArray> &keys);
    Ref<NSData> keywordData();
    void unarchive(NSCoder &coder);

    void initWithCoder(NSCoder &coder) override;
    void encodeWithCoder(NSCoder &coder) const override;
    void initWithDictionary(const Ref<NSDictionary> &dictionary);
    void encodeWithDictionary(const Ref<NSMutableDictionary> &dictionary) const;

    void markChangedField(uint64_t bits);
    bool notifyChangedFromTransaction(bool send);
    uint64_t changedFields() const { return mChangedFields; }
    Ref<NSString> description() const override;

    // ---- Category tree
    void _initBlankKeywordCategories();
    KeywordCategory rootCategory() const { return mRootCategory; }
    Ref<NSArray> topCategories() const { return KeywordCategorySubcategories(mRootCategory); }
    bool hasCategories() const;
    KeywordCategory categoryWithKey(Key key) const;
    KeywordCategory currentCategory() const { return categoryWithKey(mCurrentCategory); }
    void setCurrentCategory(const KeywordCategory &category) { mCurrentCategory = category ? KeywordCategoryKey(category) : 0; }
    void setCurrentCategoryKey(Key key) { mCurrentCategory = key; }
    Ref<NSMutableArray> allCategories() const;
    bool isCategory(const id &item) const { return depthOfCategory(item) > 0; }
    int depthOfCategory(const id &item) const;
    KeywordCategory parentOfItem(const id &item) const { return KeywordCategoryParentOfItem(mRootCategory, item); }
    KeywordCategory addSubcategoryNamed(const Ref<NSString> &name, const KeywordCategory &parent);
    bool removeCategoryHeirarchy(const KeywordCategory &category);
    bool renameCategory(const KeywordCategory &category, const Ref<NSString> &name);
    bool moveCategory(const KeywordCategory &category, const KeywordCategory &toChildOfCategory);
    bool reorderCategory(const KeywordCategory &category, NSUInteger toIndex);
    KeywordCategory keywordsNotInACategory() const;
    // A menu of every category below the root in pre-order: titles indented
    // three spaces per level below the top, tagged with the category's key,
    // each sending categorySelected: to the first responder.
    Ref<NSMenu> categorySelectionMenu() const;
    // Appends the items of the category's subcategories at the depth below it.
    void _recursiveBuildMenu(NSMenu *menu, const KeywordCategory &category, int currentDepth) const;

private:
    void sortKeywords();
    void attach(const Ref<Keyword> &keyword);
    void raiseNextKeyAbove(Key key) {
        if (key >= mNextKey) mNextKey = key + 1;
    }
    void raiseNextKeyAboveEverything();
    Ref<Keyword> findOrAddTitled(const Ref<NSString> &localizedKey);
    void postListChanged();

    Key mNextKey = 1;
    Ref<NSMutableArray> mKeywords;
    KeywordCategory mRootCategory;
    KeywordMgrLibrary *mImageDB = nullptr;
    SqDB *mSqDB = nullptr;
    Ref<Keyword> mFavoriteKeyword;
    Key mCurrentCategory = 0;
    uint64_t mChangedFields = 0;
};

// Trims control characters (nil gives the empty string).
Ref<NSString> KeywordTrimmedTitle(const Ref<NSString> &text);
