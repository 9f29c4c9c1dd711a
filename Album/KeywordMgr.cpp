#include "Album/KeywordMgr.h"

#include "SqDB/SqDB.h"
#include "Utils/StringUtil.h"
#include "platform/AppKit/NSMenu.h"
#include "platform/Foundation/NSArchiver.h"
#include "platform/Foundation/NSCharacterSet.h"
#include "platform/Foundation/NSException.h"
#include "platform/Foundation/NSLog.h"
#include "platform/Foundation/NSNotification.h"
#include "platform/Foundation/NSValue.h"

#include <algorithm>

KR_DEFINE_CLASS(Keyword, NSObject)
KR_CODING_CLASS(Keyword, 3)
KR_DEFINE_CLASS(KeywordMgr, NSObject)
KR_CODING_CLASS(KeywordMgr, 1)

namespace {

constexpr NSStringConstant kFavoriteTitle{"_Favorite_"};
constexpr NSStringConstant kAlbumTable{"Album"};
constexpr int kMaxUntitledTries = 1000;

Ref<NSString> localized(const char *key) {
    return StringUtil::stringFromTable(kAlbumTable, NSString::stringWithUTF8String(key));
}

void post(const NSStringConstant &name, const id &object) {
    NSNotificationCenter::defaultCenter()->postNotificationName(name, object);
}

}  // namespace

Ref<NSString> KeywordTrimmedTitle(const Ref<NSString> &text) {
    if (!text) return ""_ns;
    return text->stringByTrimmingCharactersInSet(NSCharacterSet::controlCharacterSet());
}

// ---- Keyword ----------------------------------------------------------------------------------

Keyword::Keyword() : mKeyword(SqKeywordCreate()) {}

Keyword::Keyword(SqKeyword *record) : mKeyword(record) {}

Keyword::~Keyword() {
    if (mKeyword && !mKeyword->owner) SqKeywordFree(mKeyword);
}

bool Keyword::isAttached() const { return mKeyword && mKeyword->owner; }

Ref<Keyword> Keyword::initWithKey(Key key, const Ref<NSString> &title, const Ref<NSString> &shortcut) {
    auto k = makeRef<Keyword>();
    k->_setKey(key);
    k->_setStringValue(title);
    k->_setShortcut(shortcut);
    return k;
}

Ref<Keyword> Keyword::initWithKeywordDictionary(const Ref<NSDictionary> &d) {
    if (!d) return nullptr;
    auto key = kr_cast<NSNumber>(d->objectForKey("primaryKey"_ns));
    id title = d->objectForKey("title"_ns);
    if (!key || !title) return nullptr;
    return initWithKey(static_cast<Key>(key->unsignedIntValue()), kr_cast<NSString>(title),
                       kr_cast<NSString>(d->objectForKey("shortcut"_ns)));
}

Ref<Keyword> Keyword::keywordWithKeyword(const Ref<Keyword> &other) {
    return initWithKey(other->key(), other->stringValue(), other->shortcut());
}

void Keyword::initWithCoder(NSCoder &coder) {
    if (coder.versionForClassName("Keyword") < 2) {
        Key key = KeyValueOfObject(coder.decodeObject());
        Ref<NSString> title = kr_cast<NSString>(coder.decodeObject());
        _setKey(key);
        _setStringValue(title);
        return;
    }
    initWithDictionary(kr_cast<NSDictionary>(coder.decodeObject()));
}

void Keyword::encodeWithCoder(NSCoder &coder) const {
    auto d = NSMutableDictionary::dictionary();
    encodeWithDictionary(d);
    coder.encodeObject(d);
}

void Keyword::initWithDictionary(const Ref<NSDictionary> &d) {
    if (!d) return;
    if (Key key = KeyValueOfObject(d->objectForKey("Key"_ns))) _setKey(key);  // a number or a key object
    _setStringValue(kr_cast<NSString>(d->objectForKey("String"_ns)));
    _setShortcut(kr_cast<NSString>(d->objectForKey("Shortcut"_ns)));
}

void Keyword::encodeWithDictionary(const Ref<NSMutableDictionary> &d) const {
    d->setObject(NSNumber::numberWithUnsignedLong(key()), "Key"_ns);
    if (auto title = stringValue()) d->setObject(title, "String"_ns);
    if (shortcut()->length() > 0) d->setObject(shortcut(), "Shortcut"_ns);
}

Key Keyword::key() const { return mKeyword ? mKeyword->primaryKey : 0; }

bool Keyword::_setKey(Key key) {
    if (!mKeyword || mKeyword->owner || mKeyword->primaryKey == key) return false;
    SqKeywordSetPrimaryKey(mKeyword, key);
    return true;
}

void Keyword::setKey(Key key) {
    if (_setKey(key)) post(KKeywordChangedNotification, self());
}

Ref<NSString> Keyword::stringValue() const {
    return mKeyword && mKeyword->title ? mKeyword->title : ""_ns;
}

bool Keyword::_setStringValue(const Ref<NSString> &title) {
    if (!mKeyword) return false;
    Ref<NSString> trimmed = KeywordTrimmedTitle(title);
    if (trimmed->length() == 0) trimmed = "a"_ns;
    if (mKeyword->title && mKeyword->title->isEqualToString(trimmed)) return false;
    return SqKeywordSetTitle(mKeyword, trimmed) == 1;
}

void Keyword::setStringValue(const Ref<NSString> &title) {
    if (_setStringValue(title)) post(KKeywordChangedNotification, self());
}

Ref<NSString> Keyword::shortcut() const {
    return mKeyword && mKeyword->shortcut ? mKeyword->shortcut : ""_ns;
}

bool Keyword::_setShortcut(const Ref<NSString> &shortcut) {
    if (!mKeyword) return false;
    Ref<NSString> value = shortcut && shortcut->length() > 0 ? shortcut : nullptr;
    return SqKeywordSetShortcut(mKeyword, value) == 1;
}

void Keyword::setShortcut(const Ref<NSString> &shortcut) {
    if (_setShortcut(shortcut)) post(KKeywordChangedNotification, self());
}

bool Keyword::isFavorite() const { return stringValue()->isEqualToString(kFavoriteTitle); }

NSComparisonResult Keyword::compareStringValue(const Ref<Keyword> &other) const {
    bool a = isFavorite(), b = other->isFavorite();
    if (a || b) return a == b ? NSOrderedSame : a ? NSOrderedAscending : NSOrderedDescending;
    return stringValue()->localizedCaseInsensitiveCompare(other->stringValue());
}

bool Keyword::isEqual(const id &other) const {
    auto k = kr_cast<Keyword>(other);
    return k && stringValue()->caseInsensitiveCompare(k->stringValue()) == NSOrderedSame;
}

NSUInteger Keyword::hash() const { return stringValue()->lowercaseString()->hash(); }

Ref<NSString> Keyword::description() const {
    return NSString::stringWithFormat("%@ (Key: %@)", stringValue(), NSNumber::numberWithUnsignedLong(key()));
}

// ---- KeywordMgr: the list -----------------------------------------------------------------

KeywordMgr::KeywordMgr() : mKeywords(NSMutableArray::array()) {}

KeywordMgr::~KeywordMgr() = default;

Ref<KeywordMgr> KeywordMgr::initWithDB(KeywordMgrLibrary *library) {
    auto m = makeRef<KeywordMgr>();
    m->mImageDB = library;
    m->_initBlankKeywordCategories();
    return m;
}

Ref<KeywordMgr> KeywordMgr::initWithSqDB(SqDB *db, KeywordMgrLibrary *library) {
    auto m = initWithDB(library);
    m->mSqDB = db;
    std::vector<SqKeyword *> records;
    db->allKeywords(records);
    std::sort(records.begin(), records.end(), [](SqKeyword *a, SqKeyword *b) { return a->primaryKey < b->primaryKey; });
    for (SqKeyword *r : records) {
        m->mKeywords->addObject(Keyword::initWithSqKeyword(r));
        m->raiseNextKeyAbove(r->primaryKey);
    }
    m->sortKeywords();
    return m;
}

void KeywordMgr::attach(const Ref<Keyword> &keyword) {
    if (mSqDB && keyword->record() && !keyword->isAttached() && !mSqDB->addKeyword(keyword->record(), true))
        NSLog("Keyword %@ could not be added to the library database", keyword);
}

void KeywordMgr::addToSqDB(SqDB *db) {
    mSqDB = db;
    for (const id &o : *mKeywords) attach(kr_cast<Keyword>(o));
}

void KeywordMgr::setDB(KeywordMgrLibrary *library) {
    if (!mImageDB) mImageDB = library;
}

void KeywordMgr::sortKeywords() {
    mKeywords->sortUsingComparator([](const id &a, const id &b) {
        return kr_cast<Keyword>(a)->compareStringValue(kr_cast<Keyword>(b));
    });
}

void KeywordMgr::postListChanged() {
    if (mImageDB) mImageDB->markAsModified();
    post(KMKeywordListChanged, self());
}

Ref<Keyword> KeywordMgr::keywordAtIndex(NSUInteger index) const {
    return index < mKeywords->count() ? kr_cast<Keyword>(mKeywords->objectAtIndex(index)) : nullptr;
}

Ref<Keyword> KeywordMgr::keywordWithKey(Key key) const {
    for (const id &o : *mKeywords)
        if (auto k = kr_cast<Keyword>(o); k->key() == key) return k;
    return nullptr;
}

Ref<Keyword> KeywordMgr::keywordWithShortcut(const Ref<NSString> &shortcut) const {
    if (!shortcut || shortcut->length() == 0) return nullptr;
    for (const id &o : *mKeywords)
        if (auto k = kr_cast<Keyword>(o); k->shortcut()->isEqualToString(shortcut)) return k;
    return nullptr;
}

NSUInteger KeywordMgr::findKeywordByString(const Ref<NSString> &text) const {
    Ref<NSString> t = KeywordTrimmedTitle(text);
    if (t->length() == 0) return NSNotFound;
    for (NSUInteger i = 0; i < mKeywords->count(); ++i)
        if (keywordAtIndex(i)->stringValue()->caseInsensitiveCompare(t) == NSOrderedSame) return i;
    return NSNotFound;
}

Ref<NSArray> KeywordMgr::findKeywordsContainingString(const Ref<NSString> &text) const {
    Ref<NSString> t = KeywordTrimmedTitle(text);
    auto found = NSMutableArray::array();
    for (const id &o : *mKeywords)
        if (kr_cast<Keyword>(o)->stringValue()->rangeOfString(t, NSCaseInsensitiveSearch).location != NSNotFound)
            found->addObject(o);
    return found;
}

Ref<Keyword> KeywordMgr::findOrAddKeywordByString(const Ref<NSString> &text) {
    Ref<NSString> t = KeywordTrimmedTitle(text);
    if (t->length() == 0) return nullptr;
    NSUInteger i = findKeywordByString(t);
    if (i != NSNotFound) return keywordAtIndex(i);
    auto k = Keyword::initWithKey(nextKeyAndIncrement(), t, nullptr);
    mKeywords->addObject(k);
    attach(k);
    sortKeywords();
    postListChanged();
    return k;
}

void KeywordMgr::addKeywordObject(const Ref<Keyword> &keyword) {
    if (!keyword) return;
    Ref<NSString> t = KeywordTrimmedTitle(keyword->stringValue());
    if (!t->isEqualToString(keyword->stringValue())) keyword->_setStringValue(t);
    if (findKeywordByString(keyword->stringValue()) != NSNotFound) return;
    mKeywords->addObject(keyword);
    attach(keyword);
    sortKeywords();
    raiseNextKeyAbove(keyword->key());
    postListChanged();
}

void KeywordMgr::deleteKeyword(const Ref<Keyword> &keyword) {
    if (!keyword) return;
    Ref<Keyword> keep = keyword;
    for (NSUInteger i = mKeywords->count(); i-- > 0;)
        if (keywordAtIndex(i)->key() == keyword->key()) {
            mKeywords->removeObjectAtIndex(i);
            break;
        }
    if (mSqDB && keyword->isAttached()) mSqDB->removeKeyword(keyword->record());
    if (mFavoriteKeyword == keyword) mFavoriteKeyword = nullptr;
    for (auto list = allCategories(); const id &o : *list)
        if (KeywordCategoryRemove(kr_cast<NSMutableDictionary>(o), keyword->key()))
            markChangedField(kKeywordMgrDeletedFromCategory);
    if (mImageDB) mImageDB->markAsModified();
    post(KMKeywordDeletedNotification, keyword);
}

bool KeywordMgr::canRenameKeywordAtIndex(NSUInteger index, const Ref<NSString> &text) const {
    if (index < 1 || index >= mKeywords->count()) return false;
    NSUInteger found = findKeywordByString(text);
    return found == NSNotFound || found == index;
}

bool KeywordMgr::renameKeywordAtIndex(NSUInteger index, const Ref<NSString> &text) {
    if (!canRenameKeywordAtIndex(index, text)) return false;
    Ref<Keyword> k = keywordAtIndex(index);
    k->setStringValue(text);
    sortKeywords();
    if (mImageDB) mImageDB->markPhotosWithKeywordChanged(k->key());
    return true;
}

Ref<NSString> KeywordMgr::untitledKeywordString() const {
    Ref<NSString> base = localized("UntitledKeyword");
    Ref<NSString> title = base;
    for (int i = 0; i < kMaxUntitledTries && keywordIsDefined(title); ++i)
        title = StringUtil::incrementTrailingCount(title, "-"_ns, i == 0);
    return keywordIsDefined(title) ? base : title;
}

Ref<Keyword> KeywordMgr::favoriteKeyword() {
    if (!mFavoriteKeyword) mFavoriteKeyword = findOrAddKeywordByString(kFavoriteTitle);
    return mFavoriteKeyword;
}

Ref<NSString> KeywordMgr::checkmarkString() {
    static const Ref<NSString> mark = NSString::stringWithUTF8String("\u2714");
    return mark;
}

Ref<Keyword> KeywordMgr::findOrAddTitled(const Ref<NSString> &localizedKey) {
    return findOrAddKeywordByString(StringUtil::stringFromTable(kAlbumTable, localizedKey));
}

Ref<Keyword> KeywordMgr::specialMovieKeyword() { return findOrAddTitled("MovieKeyword"_ns); }
Ref<Keyword> KeywordMgr::specialRawKeyword() { return findOrAddTitled("RawKeyword"_ns); }

void KeywordMgr::addDefaultKeywords() {
    findOrAddKeywordByString(kFavoriteTitle);
    for (const char *key : {"Keyword3", "Keyword4", "Keyword5", "Keyword6", "Keyword7"})
        findOrAddKeywordByString(localized(key));
    sortKeywords();
}

Ref<NSArray> KeywordMgr::keywordStrings() const {
    auto titles = NSMutableArray::array();
    for (const id &o : *mKeywords) titles->addObject(kr_cast<Keyword>(o)->stringValue());
    return titles;
}

Ref<NSArray> KeywordMgr::keywordStringsForCategory(const KeywordCategory &category) const {
    if (!category) return keywordStrings();
    auto titles = NSMutableArray::array();
    for (auto list = KeywordCategoryKeywordsRecursive(category); const id &k : *list)
        if (auto kw = keywordWithKey(KeyValueOfObject(k))) titles->addObject(kw->stringValue());
    return titles->sortedArrayUsingSelector(SEL("compare:"));
}

Ref<NSArray> KeywordMgr::stringArrayFromKeywords(const Ref<KeyMgr> &keys) const {
    auto out = NSMutableArray::array();
    if (!keys) return out;
    KRLockGuard guard(keys->keyLock());
    for (Key k : keys->keys())
        if (auto kw = keywordWithKey(k)) out->addObject(kw);
    return out;
}

NSUInteger KeywordMgr::indexOfKeywordString(const Ref<NSString> &text, const Ref<NSArray> &strings) {
    if (!text || !strings) return NSNotFound;
    Ref<NSString> t = KeywordTrimmedTitle(text);
    for (NSUInteger i = 0; i < strings->count(); ++i)
        if (auto s = kr_cast<NSString>(strings->objectAtIndex(i)); s && s->caseInsensitiveCompare(t) == NSOrderedSame)
            return i;
    return NSNotFound;
}

Ref<NSString> KeywordMgr::suggestShortcutForKeywordName(const Ref<NSString> &name) const {
    if (!name || name->length() == 0) return ""_ns;
    Ref<NSString> n = name;
    if (name->isEqualToString(kFavoriteTitle)) n = localized("FavoriteKeywordShortcutSuggestion");
    std::u16string candidates;
    for (const Ref<NSString> &form : {n->lowercaseString(), n->uppercaseString()})
        for (NSUInteger i = 0; i < form->length(); ++i) {
            Ref<NSString> one = form->substringWithRange(form->rangeOfComposedCharacterSequenceAtIndex(i));
            candidates.push_back(one->decomposedStringWithCanonicalMapping()->characterAtIndex(0));
        }
    for (const char *c = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ1234567890"; *c; ++c) candidates.push_back(*c);
    for (char16_t c : candidates) {
        if (c < 33 || c > 127) continue;
        Ref<NSString> s = NSString::stringWithUTF16(std::u16string(1, c));
        if (!keywordWithShortcut(s)) return s;
    }
    return ""_ns;
}

void KeywordMgr::setKeywordMgrFromKeywordMgr(const Ref<KeywordMgr> &other) {
    auto list = NSMutableArray::array();
    for (auto theirs = other->keywords(); const id &o : *theirs) list->addObject(Keyword::keywordWithKeyword(kr_cast<Keyword>(o)));
    mKeywords = list;
    mNextKey = other->mNextKey;
    mFavoriteKeyword = nullptr;
    for (const id &o : *mKeywords) attach(kr_cast<Keyword>(o));
}

bool KeywordMgr::resortKeywordsToMgrOrder(const Ref<NSMutableArray> &keys) {
    bool moved = false;
    NSUInteger next = 0;
    for (const id &o : *mKeywords) {
        if (next >= keys->count()) break;
        auto number = NSNumber::numberWithUnsignedLong(kr_cast<Keyword>(o)->key());
        NSUInteger at = keys->indexOfObject(number);
        if (at == NSNotFound) continue;
        if (at != next) {
            keys->exchangeObjectAtIndex(at, next);
            moved = true;
        }
        ++next;
    }
    return moved;
}

Ref<NSData> KeywordMgr::keywordData() {
    Ref<NSArchiver> archiver(new NSArchiver());
    archiver->encodeObject(self());
    return archiver->archiverData();
}

void KeywordMgr::unarchive(NSCoder &coder) {
    coder.decodeObject();
    coder.decodeObject();
    addDefaultKeywords();
}

// ---- Old archive form ---------------------------------------------------------------------------

void KeywordMgr::initWithCoder(NSCoder &coder) { initWithDictionary(kr_cast<NSDictionary>(coder.decodeObject())); }

void KeywordMgr::encodeWithCoder(NSCoder &coder) const {
    auto d = NSMutableDictionary::dictionary();
    encodeWithDictionary(d);
    coder.encodeObject(d);
}

void KeywordMgr::encodeWithDictionary(const Ref<NSMutableDictionary> &d) const {
    if (mKeywords) d->setObject(mKeywords, "UsedKeywords"_ns);
    if (mRootCategory) d->setObject(mRootCategory, "Categories5"_ns);
    d->setObject(NSNumber::numberWithUnsignedLong(mNextKey), "NextKey"_ns);
}

void KeywordMgr::initWithDictionary(const Ref<NSDictionary> &d) {
    mKeywords = NSMutableArray::array();
    if (!d) {
        _initBlankKeywordCategories();
        return;
    }
    // Entries of the wrong kind count as absent.
    if (auto used = kr_cast<NSArray>(d->objectForKey("UsedKeywords"_ns)))
        for (const id &o : *used)
            if (kr_cast<Keyword>(o)) mKeywords->addObject(o);
    if (auto next = kr_cast<NSNumber>(d->objectForKey("NextKey"_ns))) mNextKey = static_cast<Key>(next->unsignedLongValue());
    if (auto titles = kr_cast<NSArray>(d->objectForKey("KeywordList"_ns))) {
        auto ordered = NSMutableArray::array();
        for (NSUInteger i = 1; i < titles->count(); ++i) {
            Ref<NSString> t = KeywordTrimmedTitle(kr_cast<NSString>(titles->objectAtIndex(i)));
            if (t->length() == 0) continue;
            Ref<Keyword> k = findOrAddKeywordByString(t);
            if (k && !ordered->containsObject(k)) ordered->addObject(Keyword::keywordWithKeyword(k));
        }
        for (const id &o : *mKeywords)
            if (!ordered->containsObject(o)) ordered->addObject(Keyword::keywordWithKeyword(kr_cast<Keyword>(o)));
        mKeywords = ordered;
    }
    for (const id &o : *mKeywords)
        if (auto k = kr_cast<Keyword>(o); k->stringValue()->length() == 0) k->_setStringValue(untitledKeywordString());
    sortKeywords();
    mRootCategory = KeywordCategoryValidatedCopy(d->objectForKey("Categories5"_ns));
    if (!mRootCategory) _initBlankKeywordCategories();
    raiseNextKeyAboveEverything();
}

void KeywordMgr::raiseNextKeyAboveEverything() {
    // An old counter may lie below keys in use: new keys must not collide.
    for (const id &o : *mKeywords) raiseNextKeyAbove(kr_cast<Keyword>(o)->key());
    if (!mRootCategory) return;
    raiseNextKeyAbove(static_cast<Key>(KeywordCategoryKey(mRootCategory)));
    for (auto list = allCategories(); const id &o : *list) raiseNextKeyAbove(static_cast<Key>(KeywordCategoryKey(kr_cast<NSMutableDictionary>(o))));
}

// ---- Change reporting -------------------------------------------------------------------------

void KeywordMgr::markChangedField(uint64_t bits) {
    if (mImageDB && !mImageDB->isInWriteTransaction())
        NSException::raise(NSInternalInconsistencyException, "keyword change outside a write transaction"_ns);
    mChangedFields |= bits;
}

bool KeywordMgr::notifyChangedFromTransaction(bool send) {
    bool changed = mChangedFields != 0;
    if (mImageDB && send && changed) mImageDB->broadcastKeywordChange(this, &mChangedFields);
    mChangedFields = 0;
    return changed;
}

Ref<NSString> KeywordMgr::description() const {
    return NSString::stringWithFormat("%@\n%@\n%@\n", NSObject::description(), mKeywords, mRootCategory);
}

// ---- Category tree --------------------------------------------------------------------------------

void KeywordMgr::_initBlankKeywordCategories() {
    mRootCategory = KeywordCategoryMake("__root__"_ns, static_cast<int32_t>(nextKeyAndIncrement()));
}

bool KeywordMgr::hasCategories() const {
    auto top = topCategories();
    return top && top->count() > 0;
}

KeywordCategory KeywordMgr::categoryWithKey(Key key) const {
    if (key == 0 || !mRootCategory) return nullptr;
    return KeywordCategorySubcategoryWithKey(mRootCategory, static_cast<int32_t>(key));
}

Ref<NSMutableArray> KeywordMgr::allCategories() const {
    auto all = NSMutableArray::array();
    if (mRootCategory) KeywordCategoryAddSubcategoriesToArray(mRootCategory, all);
    return all;
}

int KeywordMgr::depthOfCategory(const id &item) const {
    auto c = kr_cast<NSMutableDictionary>(item);
    return c && mRootCategory ? KeywordCategoryDepthOfSubcategory(mRootCategory, c) : 0;
}

namespace {
bool hasChildNamed(const KeywordCategory &parent, const Ref<NSString> &name) {
    if (auto subs = KeywordCategorySubcategories(parent))
        for (const id &o : *subs)
            if (auto n = KeywordCategoryName(kr_cast<NSMutableDictionary>(o)); n && name && n->isEqualToString(name))
                return true;
    return false;
}
}  // namespace

KeywordCategory KeywordMgr::addSubcategoryNamed(const Ref<NSString> &name, const KeywordCategory &parent) {
    KeywordCategory p = parent ? parent : mRootCategory;
    if (hasChildNamed(p, name)) return nullptr;
    auto c = KeywordCategoryMake(name, static_cast<int32_t>(nextKeyAndIncrement()));
    KeywordCategoryAppendSubcategory(p, c);
    markChangedField(kKeywordMgrCategoriesChanged);
    return c;
}

bool KeywordMgr::removeCategoryHeirarchy(const KeywordCategory &category) {
    KeywordCategory parent = parentOfItem(category);
    if (!parent || !KeywordCategoryRemoveSubcategory(parent, category)) return false;
    markChangedField(kKeywordMgrCategoriesChanged);
    return true;
}

bool KeywordMgr::renameCategory(const KeywordCategory &category, const Ref<NSString> &name) {
    KeywordCategory parent = parentOfItem(category);
    if (!parent || hasChildNamed(parent, name)) return false;
    KeywordCategorySetName(category, name);
    markChangedField(kKeywordMgrCategoriesChanged);
    return true;
}

bool KeywordMgr::moveCategory(const KeywordCategory &category, const KeywordCategory &toChildOfCategory) {
    KeywordCategory target = toChildOfCategory ? toChildOfCategory : mRootCategory;
    KeywordCategory parent = parentOfItem(category);
    if (!parent || parent == target || hasChildNamed(target, KeywordCategoryName(category))) return false;
    if (target == category || KeywordCategoryDepthOfSubcategory(category, target) > 0) return false;
    auto subs = KeywordCategorySubcategories(parent);
    subs->removeObjectAtIndex(subs->indexOfObjectIdenticalTo(category));
    KeywordCategoryAppendSubcategory(target, category);
    markChangedField(kKeywordMgrCategoriesChanged);
    return true;
}

bool KeywordMgr::reorderCategory(const KeywordCategory &category, NSUInteger toIndex) {
    KeywordCategory parent = parentOfItem(category);
    auto subs = parent ? KeywordCategorySubcategories(parent) : nullptr;
    NSUInteger from = subs ? subs->indexOfObjectIdenticalTo(category) : NSNotFound;
    if (from == NSNotFound) return false;
    if (toIndex > subs->count()) toIndex = subs->count();
    if (toIndex == from) return false;
    Ref<NSMutableDictionary> keep = category;
    subs->removeObjectAtIndex(from);
    subs->insertObject(keep, toIndex > from ? toIndex - 1 : toIndex);
    markChangedField(kKeywordMgrCategoriesChanged);
    return true;
}

KeywordCategory KeywordMgr::keywordsNotInACategory() const {
    auto c = KeywordCategoryMake(""_ns, 0);
    Ref<NSMutableSet> inTree = NSMutableSet::set();
    for (auto list = allCategories(); const id &o : *list)
        for (auto list = KeywordCategoryKeywordsNonRecursive(kr_cast<NSMutableDictionary>(o)); const id &k : *list) inTree->addObject(k);
    for (const id &o : *mKeywords) {
        auto number = NSNumber::numberWithInt(static_cast<int32_t>(kr_cast<Keyword>(o)->key()));
        if (!inTree->containsObject(number)) KeywordCategoryAdd(c, kr_cast<Keyword>(o)->key());
    }
    return c;
}

Ref<NSMenu> KeywordMgr::categorySelectionMenu() const {
    auto menu = makeRef<NSMenu>(""_ns);
    _recursiveBuildMenu(menu.get(), mRootCategory, 0);
    return menu;
}

void KeywordMgr::_recursiveBuildMenu(NSMenu *menu, const KeywordCategory &category, int currentDepth) const {
    if (!category) return;
    if (currentDepth >= 1) {
        auto title = NSMutableString::string();
        for (int d = currentDepth; d > 1; --d) title->appendString("   "_ns);
        if (auto name = KeywordCategoryName(category)) title->appendString(name);
        Ref<NSMenuItem> item = menu->addItemWithTitle(title, SEL("categorySelected:"), ""_ns);
        item->setTag(KeywordCategoryKey(category));
    }
    if (auto subs = KeywordCategorySubcategories(category))
        for (const id &o : *subs) _recursiveBuildMenu(menu, kr_cast<NSMutableDictionary>(o), currentDepth + 1);
}
