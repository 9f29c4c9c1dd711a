// The records the people views get from the face store: the people grid's
// model (one KRPersonInfo per named person with the faces it shows, and the
// filtered, sorted sequence the grid reads) and the rows of the
// name-completion lists (PersonCompletionItem).
//
// Both are plain data objects of the main thread; neither holds a lock.
#pragma once

#include "Key/KeyMgr.h"
#include "platform/Foundation/NSArray.h"
#include "platform/Foundation/NSObject.h"
#include "platform/Foundation/NSString.h"
#include "platform/Graphics/CoreGraphics.h"

#include <cstdint>
#include <initializer_list>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

class NewFaceDetector;

// One face: the photo it lies in and its number within that photo.
struct KRFaceIdentifier {
    uint32_t imageKey = 0;
    int32_t faceIndex = 0;
    bool operator==(const KRFaceIdentifier &other) const = default;
};

// The faces of one person in the order added: most persons show in one or
// two photos, so the first two are kept inside the list and only a longer
// list takes storage of its own.
class KRFaceList {
public:
    using value_type = KRFaceIdentifier;
    using iterator = KRFaceIdentifier *;
    using const_iterator = const KRFaceIdentifier *;

    KRFaceList() = default;
    KRFaceList(std::initializer_list<KRFaceIdentifier> faces);
    KRFaceList(const KRFaceList &other);
    KRFaceList(KRFaceList &&other) noexcept;
    KRFaceList &operator=(const KRFaceList &other);
    KRFaceList &operator=(KRFaceList &&other) noexcept;
    ~KRFaceList() = default;

    size_t size() const { return mSize; }
    bool empty() const { return mSize == 0; }
    size_t capacity() const { return mHeap ? mCapacity : kInline; }
    KRFaceIdentifier *data() { return mHeap ? mHeap.get() : mInline; }
    const KRFaceIdentifier *data() const { return mHeap ? mHeap.get() : mInline; }
    iterator begin() { return data(); }
    iterator end() { return data() + mSize; }
    const_iterator begin() const { return data(); }
    const_iterator end() const { return data() + mSize; }
    KRFaceIdentifier &operator[](size_t i) { return data()[i]; }
    const KRFaceIdentifier &operator[](size_t i) const { return data()[i]; }
    KRFaceIdentifier &front() { return data()[0]; }
    const KRFaceIdentifier &front() const { return data()[0]; }
    KRFaceIdentifier &back() { return data()[mSize - 1]; }
    const KRFaceIdentifier &back() const { return data()[mSize - 1]; }

    void push_back(const KRFaceIdentifier &face);
    void reserve(size_t count);
    void clear() { mSize = 0; }
    void shrink_to_fit();  // back inside the list, or storage of the size
    bool operator==(const KRFaceList &other) const;

private:
    static constexpr size_t kInline = 2;
    void reallocate(size_t count);

    KRFaceIdentifier mInline[kInline];
    std::unique_ptr<KRFaceIdentifier[]> mHeap;  // null: the faces are inside
    uint32_t mSize = 0, mCapacity = 0;          // mCapacity: of mHeap
};

// One person of the people grid, kept by value in the model.
struct KRPersonInfo {
    int32_t faceKey = 0;
    uint32_t keyImageKey = 0;  // 0: none chosen
    Ref<NSString> name, fullName, email;
    KRFaceList faces;  // in the order the filler added them
    int32_t manualOrder = 0;
};

// The name comparison keys of persons, laid end to end, each beside the name
// it was folded from (KRPersonInfoSorter::appendNameKey).
struct KRPersonNameKeys {
    std::u16string text;
    std::vector<size_t> ends;  // each key's end in `text`
    std::vector<Ref<NSString>> names;
    void clear()
    {
        text.clear();
        ends.clear();
        names.clear();
    }
};

// The strings of the persons a model was read with, in the order read (by
// face key): each string beside the column text it was read from, so that
// the next reading takes the same string for the same text without reading
// the string itself. The strings are plain (immutable) NSStrings.
struct KRPersonReadStrings {
    static constexpr int kFields = 3;  // name, email, full name
    struct Person {
        int32_t faceKey = 0;
        size_t begin = 0;             // the first text's start in `text`
        size_t ends[kFields] = {};    // each text's end, the next one's start
        size_t nameKeyBegin = 0, nameKeyEnd = 0;  // the name's key in `nameKeys`
        Ref<NSString> strings[kFields];
    };
    std::string text;
    std::u16string nameKeys;  // the names' keys (KRPersonInfoSorter::appendNameKey)
    std::vector<Person> persons;
};

// Locked faces: photo key to face index, several faces per photo.
using KRFaceMultimap = std::multimap<int32_t, int32_t>;

class KRPeopleModel : public NSObject {
    KR_DECLARE_CLASS(KRPeopleModel, NSObject)
public:
    KRPeopleModel();
    ~KRPeopleModel() override;

    // Filling (the face store).
    static void setupPersonInfo(KRPersonInfo *info);  // key 0, no strings, no faces
    void addPersonInfo(KRPersonInfo *info);           // takes the record's strings and faces
    // Takes many records at once with their names' keys, one each, which the
    // next sort reads instead of folding the names again.
    void addPersonInfos(std::vector<KRPersonInfo> persons, KRPersonNameKeys keys);
    static void tearDownPersonInfo(KRPersonInfo *info);
    void clearFaceVector();
    // What the face store read the persons with, for its next reading.
    const KRPersonReadStrings &readStrings() const { return _readStrings; }
    void setReadStrings(KRPersonReadStrings strings) { _readStrings = std::move(strings); }
    void setDatabase(const id &database) { _database = database; }
    id database() const { return _database; }
    // The store that keeps the manual order (the database's face store).
    void setFaceDetector(NewFaceDetector *faces);
    NewFaceDetector *faceDetector() const { return mFaceDetector.get(); }

    // Filter and sort settings: filter 1 all, 2 named, other none; sort 0
    // manual, 4 by name, other unordered; direction 0 ascending.
    int filterMode() const { return _filterMode; }
    void setFilterMode(int mode);
    bool hideSingles() const { return _hideSingles; }
    void setHideSingles(bool hide);
    int sortOrder() const { return _sortOrder; }
    void setSortOrder(int order);
    int sortDirection() const { return _sortDirection; }
    void setSortDirection(int direction);
    bool showOnCompletion() const { return _showOnCompletion; }
    void setShowOnCompletion(bool show) { _showOnCompletion = show; }

    // The filtered, sorted sequence. A record pointer stays valid until the
    // model is resorted, refilled or freed: keep face keys across changes.
    int personCount();
    KRPersonInfo *personAtIndex(int index);
    int indexOfPersonWithFaceKey(int faceKey);

    // All persons, in the last sort order, unfiltered.
    int unfilteredPersonCount() const { return int(_faceVector.size()); }
    KRPersonInfo *unfilteredPersonAtIndex(int index);
    KRPersonInfo *personWithFaceKey(int faceKey);
    int namedPersonCount() const;
    int unnamedPersonCount() const;
    int personCountWithoutSingles() const;

    // Key photos and faces of one person.
    static int indexOfImageKey(int imageKey, const KRPersonInfo *person);
    void setKeyImageKeyForPersonWithFaceKey(int imageKey, int faceKey);
    void setKeyImageKeyForPersonAtIndex(int imageKey, int index);
    int imageKeyOfKeyImageForPersonWithFaceKey(int faceKey);
    int imageKeyOfKeyImageForPersonAtIndex(int index);
    int indexOfKeyImageForPersonWithFaceKey(int faceKey);
    int indexOfKeyImageForPersonAtIndex(int index);
    int faceIndexForPhotoKey(unsigned long photoKey, int index);
    void copyKeyImagesFromModel(KRPeopleModel *other);

    // Order.
    void resort();
    // The order `earlier` was last sorted into, tried first by the next sort:
    // when this model's persons come to it as `earlier`'s came and that
    // order is the sort's, the sort takes it instead of comparing its way
    // there.
    void setOrderHint(const KRPeopleModel &earlier);
    void copyCurrentOrderToManual();
    void movePeopleWithKeys(const KeyMgr *faceKeys, int toIndex);
    void ensureFilteredLookup();
    void clearFilteredLookup() { _filteredLookup.reset(); }

    // The photos and persons the model stands for (null: none given).
    const KeySet *representedImageKeys() const { return _representedImageKeys.get(); }
    const KeySet *representedFaceKeys() const { return _representedFaceKeys.get(); }
    void setRepresentedImageKeys(std::unique_ptr<KeySet> keys) { _representedImageKeys = std::move(keys); }
    void setRepresentedFaceKeys(std::unique_ptr<KeySet> keys) { _representedFaceKeys = std::move(keys); }
    void computeRepresentedImageKeys();

    // Locked faces.
    bool isLockedFace(const KRFaceIdentifier *face) const;
    void addLockedFace(const KRFaceIdentifier *face);
    void removeLockedFace(const KRFaceIdentifier *face);
    void clearLockedFaces() { _lockedFaces->clear(); }
    KRFaceMultimap *lockedFaces() const { return _lockedFaces.get(); }
    void setLockedFaces(std::unique_ptr<KRFaceMultimap> faces);
    void lockAllNonSingletonFaces();
    std::unique_ptr<KRFaceMultimap> allUnlockedFaces() const;
    void addLockedFacesForFaceKey(int faceKey, KRPeopleModel *other);
    void addLockedFacesForFaceKeys(const std::vector<int> &faceKeys, KRPeopleModel *other);

    Ref<NSString> description() const override;
    static Ref<NSString> faceMultimapDescription(const KRFaceMultimap *faces);

private:
    void prepare();  // a pending resort, then the lookup
    static bool passesName(const KRPersonInfo &person) { return person.name && person.name->length() > 0; }
    void storeManualOrder(const std::vector<int32_t> &faceKeys);

    std::vector<KRPersonInfo> _faceVector;
    KRPersonNameKeys _foldedNames;  // of the records in fill order, until the first sort
    KRPersonReadStrings _readStrings;
    // The last sort: the face keys as they came to it, and the places they
    // took (the sorted persons' positions among them); an earlier model's
    // last sort, until the next sort (setOrderHint).
    struct SortTaken {
        std::vector<int32_t> keys;
        std::vector<size_t> order;
    };
    SortTaken _lastSort, _orderHint;
    std::unique_ptr<std::vector<int>> _filteredLookup;
    int _filterMode = 1;
    bool _hideSingles = false;
    int _sortOrder = 4;
    int _sortDirection = 0;
    bool _needResort = false;
    id _database;
    Ref<NewFaceDetector> mFaceDetector;
    bool _showOnCompletion = false;
    std::unique_ptr<KeySet> _representedImageKeys, _representedFaceKeys;
    std::unique_ptr<KRFaceMultimap> _lockedFaces = std::make_unique<KRFaceMultimap>();
};

// What the person comparison reads of a person, side by side for a long
// sort (a name is folded once, not at every step).
struct KRPersonSortFields {
    bool named = false;
    std::u16string_view nameKey;  // the name's comparison key (appendNameKey)
    size_t faceCount = 0;
    int32_t faceKey = 0, manualOrder = 0;
};

// The person comparison of the people model: -1 (a first), 0 or 1.
struct KRPersonInfoSorter {
    int sortOrder = 4, sortDirection = 0;
    NSComparisonResult compare(const KRPersonInfo &a, const KRPersonInfo &b) const;
    NSComparisonResult compare(const KRPersonSortFields &a, const KRPersonSortFields &b) const;
    static KRPersonSortFields fieldsOf(const KRPersonInfo &person, std::u16string_view nameKey);
    static void appendNameKey(const KRPersonInfo &person, std::u16string &out);  // nothing for no name
};

// One candidate while a name is typed: a person of the library (type 0), the
// command to create a person (1), to ignore the face (2), or an address book
// entry (3).
class PersonCompletionItem : public NSObject {
    KR_DECLARE_CLASS(PersonCompletionItem, NSObject)
public:
    PersonCompletionItem() = default;
    ~PersonCompletionItem() override;

    static Ref<PersonCompletionItem> createNewPersonItemWithName(const Ref<NSString> &name);
    static Ref<PersonCompletionItem> ignorePersonItem();
    // One list of the lists (arrays of items) without duplicates: the first
    // list by name, then each later list's unmatched items by name. Sorts
    // every list in place.
    static Ref<NSMutableArray> reconcileCompletions(const Ref<NSArray> &lists);
    // The row a completion menu committed: the chosen one, else (none
    // chosen) the first whose name is `name` ignoring case; null when
    // neither.
    static PersonCompletionItem *committedItem(NSArray *rows, NSInteger chosen, const Ref<NSString> &name);

    void initWithFaceNameInfo(const Ref<NSString> &name, const Ref<NSString> &email, const Ref<NSString> &fullName,
                              int32_t faceKey);
    void initWithName(const Ref<NSString> &name, int32_t faceKey) { initWithName(name, nullptr, nullptr, faceKey); }
    void initWithName(const Ref<NSString> &name, const Ref<NSString> &email, int32_t faceKey)
    {
        initWithName(name, email, nullptr, faceKey);
    }
    void initWithName(const Ref<NSString> &name, CGImageRef image, int32_t faceKey)
    {
        initWithName(name, nullptr, image, faceKey);
    }
    void initWithName(const Ref<NSString> &name, const Ref<NSString> &email, CGImageRef image, int32_t faceKey);
    void initWithAddressBookName(const Ref<NSString> &name, const Ref<NSString> &email);

    Ref<NSString> description() const override;  // the name, "" when nil
    Ref<NSString> debugDescription() const;
    id copyWithZone(void *zone) const override;
    NSComparisonResult sortNameAscending(const PersonCompletionItem &other) const;
    // The tile of the person's key face (the store's key photo, which the
    // look-up may store anew); nothing when the item has a picture.
    void acquireImageUsingDatabase(NewFaceDetector *faces);

    CGImageRef image() const { return _image; }
    void setImage(CGImageRef image);
    Ref<NSString> name() const { return _name; }
    void setName(const Ref<NSString> &name) { _name = name; }
    Ref<NSString> fullname() const { return _fullname; }
    void setFullname(const Ref<NSString> &fullname) { _fullname = fullname; }
    Ref<NSString> email() const { return _email; }
    void setEmail(const Ref<NSString> &email) { _email = email; }
    int32_t faceKey() const { return _faceKey; }
    void setFaceKey(int32_t key) { _faceKey = key; }
    int32_t matchCount() const { return _matchCount; }
    void setMatchCount(int32_t count) { _matchCount = count; }
    int itemType() const { return _itemType; }
    void setItemType(int type) { _itemType = type; }

private:
    bool matches(const PersonCompletionItem &other) const;
    void takeOver(const PersonCompletionItem &other);

    CGImageRef _image = nullptr;
    Ref<NSString> _name, _fullname, _email;
    int32_t _faceKey = 0;
    int32_t _matchCount = 0;
    int _itemType = 0;
};
