#include "FaceDetection/FacePeopleModel.h"

#include "FaceDetection/NewFaceDetector.h"
#include "model/KRImage.h"

#include <algorithm>
#include <set>

KR_DEFINE_CLASS(KRPeopleModel, NSObject)
KR_DEFINE_CLASS(PersonCompletionItem, NSObject)

namespace {

bool hasText(const Ref<NSString> &s) { return s && s->length() > 0; }

NSComparisonResult ordered(bool before) { return before ? NSOrderedAscending : NSOrderedDescending; }

NSComparisonResult compareInts(int32_t a, int32_t b)
{
    return a == b ? NSOrderedSame : ordered(a < b);
}

}  // namespace

// -- Face lists --

KRFaceList::KRFaceList(std::initializer_list<KRFaceIdentifier> faces)
{
    reserve(faces.size());
    for (const KRFaceIdentifier &face : faces)
        push_back(face);
}

KRFaceList::KRFaceList(const KRFaceList &other) : KRFaceList() { *this = other; }

KRFaceList::KRFaceList(KRFaceList &&other) noexcept : KRFaceList() { *this = std::move(other); }

KRFaceList &KRFaceList::operator=(const KRFaceList &other)
{
    if (this == &other)
        return *this;
    mSize = 0;
    reserve(other.mSize);
    std::copy(other.begin(), other.end(), data());
    mSize = other.mSize;
    return *this;
}

KRFaceList &KRFaceList::operator=(KRFaceList &&other) noexcept
{
    if (this == &other)
        return *this;
    mHeap = std::move(other.mHeap);
    mCapacity = other.mCapacity;
    mSize = other.mSize;
    if (!mHeap)
        std::copy(other.mInline, other.mInline + mSize, mInline);
    other.mSize = other.mCapacity = 0;
    return *this;
}

void KRFaceList::reallocate(size_t count)
{
    auto storage = std::make_unique<KRFaceIdentifier[]>(count);
    std::copy(begin(), end(), storage.get());
    mHeap = std::move(storage);
    mCapacity = uint32_t(count);
}

void KRFaceList::reserve(size_t count)
{
    if (count > capacity())
        reallocate(count);
}

void KRFaceList::push_back(const KRFaceIdentifier &face)
{
    if (mSize == capacity())
        reallocate(size_t(mSize) * 2);
    data()[mSize++] = face;
}

void KRFaceList::shrink_to_fit()
{
    if (!mHeap || mSize == mCapacity)
        return;
    if (mSize > kInline) {
        reallocate(mSize);
        return;
    }
    std::copy(begin(), end(), mInline);
    mHeap.reset();
    mCapacity = 0;
}

bool KRFaceList::operator==(const KRFaceList &other) const
{
    return std::equal(begin(), end(), other.begin(), other.end());
}

// -- The person comparison --

constexpr NSStringCompareOptions kNameOptions = NSCaseInsensitiveSearch | NSDiacriticInsensitiveSearch;

void KRPersonInfoSorter::appendNameKey(const KRPersonInfo &person, std::u16string &out)
{
    if (hasText(person.name))
        person.name->appendComparisonKey(kNameOptions, out);
}

KRPersonSortFields KRPersonInfoSorter::fieldsOf(const KRPersonInfo &person, std::u16string_view nameKey)
{
    return {hasText(person.name), nameKey, person.faces.size(), person.faceKey, person.manualOrder};
}

NSComparisonResult KRPersonInfoSorter::compare(const KRPersonInfo &a, const KRPersonInfo &b) const
{
    std::u16string aKey, bKey;
    if (sortOrder == 4) {
        appendNameKey(a, aKey);
        appendNameKey(b, bKey);
    }
    return compare(fieldsOf(a, aKey), fieldsOf(b, bKey));
}

NSComparisonResult KRPersonInfoSorter::compare(const KRPersonSortFields &a, const KRPersonSortFields &b) const
{
    const bool descending = sortDirection != 0;
    if (sortOrder == 0) {
        if (NSComparisonResult r = compareInts(a.manualOrder, b.manualOrder); r != NSOrderedSame)
            return r;
    } else if (sortOrder == 4) {
        if (a.named != b.named)
            return ordered(a.named != descending);
        if (a.named) {
            const int c = descending ? b.nameKey.compare(a.nameKey) : a.nameKey.compare(b.nameKey);
            if (c != 0)
                return ordered(c < 0);
        }
        if (a.faceCount != b.faceCount)
            return ordered((a.faceCount > b.faceCount) != descending);
    } else {
        return NSOrderedSame;
    }
    NSComparisonResult r = compareInts(a.faceKey, b.faceKey);
    return descending ? NSComparisonResult(-r) : r;
}

// -- Filling --

KRPeopleModel::KRPeopleModel() = default;

KRPeopleModel::~KRPeopleModel() { clearFaceVector(); }

void KRPeopleModel::setupPersonInfo(KRPersonInfo *info)
{
    if (!info)
        return;
    info->faceKey = 0;
    info->name = info->fullName = info->email = nullptr;
    info->faces.clear();
}

void KRPeopleModel::addPersonInfo(KRPersonInfo *info)
{
    if (!info)
        return;
    _faceVector.push_back(std::move(*info));
    info->faces.clear();
    if (!_foldedNames.ends.empty()) {
        _foldedNames.ends.push_back(_foldedNames.text.size());
        _foldedNames.names.emplace_back();  // no key given: the sort folds the name
    }
    _needResort = true;
}

void KRPeopleModel::addPersonInfos(std::vector<KRPersonInfo> persons, KRPersonNameKeys keys)
{
    if (keys.ends.size() != persons.size() || keys.names.size() != persons.size())
        keys.clear();
    if (_faceVector.empty()) {
        _faceVector = std::move(persons);
        _foldedNames = std::move(keys);
    } else {
        for (KRPersonInfo &person : persons)
            addPersonInfo(&person);
    }
    _needResort = true;
}

void KRPeopleModel::tearDownPersonInfo(KRPersonInfo *info)
{
    if (!info)
        return;
    info->name = info->fullName = info->email = nullptr;
    info->faces.clear();
    info->faces.shrink_to_fit();
}

void KRPeopleModel::clearFaceVector()
{
    for (KRPersonInfo &info : _faceVector)
        tearDownPersonInfo(&info);
    _faceVector.clear();
    _foldedNames.clear();
    clearFilteredLookup();
}

void KRPeopleModel::setFaceDetector(NewFaceDetector *faces) { mFaceDetector = Ref<NewFaceDetector>(faces); }

// -- Settings --

void KRPeopleModel::setFilterMode(int mode)
{
    if (mode == _filterMode)
        return;
    _filterMode = mode;
    clearFilteredLookup();
}

void KRPeopleModel::setHideSingles(bool hide)
{
    if (hide == _hideSingles)
        return;
    _hideSingles = hide;
    clearFilteredLookup();
}

void KRPeopleModel::setSortOrder(int order)
{
    if (order == _sortOrder)
        return;
    _sortOrder = order;
    _needResort = true;
}

void KRPeopleModel::setSortDirection(int direction)
{
    if (direction == _sortDirection)
        return;
    _sortDirection = direction;
    _needResort = true;
}

// -- Positional access --

void KRPeopleModel::prepare()
{
    if (_needResort)
        resort();
    ensureFilteredLookup();
}

int KRPeopleModel::personCount()
{
    prepare();
    return int(_filteredLookup->size());
}

KRPersonInfo *KRPeopleModel::personAtIndex(int index)
{
    prepare();
    if (index < 0 || size_t(index) >= _filteredLookup->size())
        return nullptr;
    return &_faceVector[size_t((*_filteredLookup)[size_t(index)])];
}

int KRPeopleModel::indexOfPersonWithFaceKey(int faceKey)
{
    prepare();
    for (size_t i = 0; i < _filteredLookup->size(); ++i)
        if (_faceVector[size_t((*_filteredLookup)[i])].faceKey == faceKey)
            return int(i);
    return -1;
}

void KRPeopleModel::ensureFilteredLookup()
{
    if (_filteredLookup)
        return;
    _filteredLookup = std::make_unique<std::vector<int>>();
    for (size_t i = 0; i < _faceVector.size(); ++i) {
        const KRPersonInfo &p = _faceVector[i];
        if (_hideSingles && p.faces.size() <= 1)
            continue;
        if (_filterMode == 1 || (_filterMode == 2 && passesName(p)))
            _filteredLookup->push_back(int(i));
    }
}

// -- All persons --

KRPersonInfo *KRPeopleModel::unfilteredPersonAtIndex(int index)
{
    return index >= 0 && size_t(index) < _faceVector.size() ? &_faceVector[size_t(index)] : nullptr;
}

KRPersonInfo *KRPeopleModel::personWithFaceKey(int faceKey)
{
    for (KRPersonInfo &p : _faceVector)
        if (p.faceKey == faceKey)
            return &p;
    return nullptr;
}

int KRPeopleModel::namedPersonCount() const
{
    return int(std::count_if(_faceVector.begin(), _faceVector.end(), passesName));
}

int KRPeopleModel::unnamedPersonCount() const { return int(_faceVector.size()) - namedPersonCount(); }

int KRPeopleModel::personCountWithoutSingles() const
{
    return int(std::count_if(_faceVector.begin(), _faceVector.end(),
                             [](const KRPersonInfo &p) { return p.faces.size() >= 2; }));
}

// -- Key photos --

int KRPeopleModel::indexOfImageKey(int imageKey, const KRPersonInfo *person)
{
    if (!person)
        return -1;
    for (size_t i = 0; i < person->faces.size(); ++i)
        if (person->faces[i].imageKey == uint32_t(imageKey))
            return int(i);
    return -1;
}

namespace {

void setKeyImage(KRPersonInfo *person, int imageKey)
{
    if (person && KRPeopleModel::indexOfImageKey(imageKey, person) >= 0)
        person->keyImageKey = uint32_t(imageKey);
}

int keyImageOf(const KRPersonInfo *person)
{
    if (!person)
        return 0;
    if (person->keyImageKey)
        return int(person->keyImageKey);
    return person->faces.empty() ? 0 : int(person->faces.front().imageKey);
}

int indexOfKeyImage(const KRPersonInfo *person)
{
    return person ? std::max(0, KRPeopleModel::indexOfImageKey(int(person->keyImageKey), person)) : 0;
}

}  // namespace

void KRPeopleModel::setKeyImageKeyForPersonWithFaceKey(int imageKey, int faceKey)
{
    setKeyImage(personWithFaceKey(faceKey), imageKey);
}

void KRPeopleModel::setKeyImageKeyForPersonAtIndex(int imageKey, int index) { setKeyImage(personAtIndex(index), imageKey); }

int KRPeopleModel::imageKeyOfKeyImageForPersonWithFaceKey(int faceKey) { return keyImageOf(personWithFaceKey(faceKey)); }

int KRPeopleModel::imageKeyOfKeyImageForPersonAtIndex(int index) { return keyImageOf(personAtIndex(index)); }

int KRPeopleModel::indexOfKeyImageForPersonWithFaceKey(int faceKey) { return indexOfKeyImage(personWithFaceKey(faceKey)); }

int KRPeopleModel::indexOfKeyImageForPersonAtIndex(int index) { return indexOfKeyImage(personAtIndex(index)); }

int KRPeopleModel::faceIndexForPhotoKey(unsigned long photoKey, int index)
{
    const KRPersonInfo *person = personAtIndex(index);
    if (!person || photoKey > UINT32_MAX)
        return -1;
    for (const KRFaceIdentifier &face : person->faces)
        if (face.imageKey == uint32_t(photoKey))
            return face.faceIndex;
    return -1;
}

void KRPeopleModel::copyKeyImagesFromModel(KRPeopleModel *other)
{
    if (!other)
        return;
    for (KRPersonInfo &p : _faceVector)
        if (int key = other->imageKeyOfKeyImageForPersonWithFaceKey(p.faceKey))
            p.keyImageKey = uint32_t(key);
}

// -- Order --

namespace {

// Every person's name key, one after the other in one buffer: the key
// folded at filling where it was folded from the person's present name, else
// folded now.
std::u16string foldNames(const std::vector<KRPersonInfo> &persons, const KRPersonNameKeys &folded,
                         std::vector<size_t> *ends)
{
    const bool kept = folded.ends.size() == persons.size();
    size_t length = kept ? folded.text.size() : 0;
    for (size_t i = 0; !kept && i < persons.size(); ++i)
        length += persons[i].name ? persons[i].name->length() : 0;
    std::u16string text;
    text.reserve(length + length / 4);  // folding may lengthen a name ("ß" -> "ss")
    ends->reserve(persons.size());
    for (size_t i = 0; i < persons.size(); ++i) {
        if (kept && folded.names[i].get() == persons[i].name.get()) {
            const size_t from = i > 0 ? folded.ends[i - 1] : 0;
            text.append(folded.text, from, folded.ends[i] - from);
        } else {
            KRPersonInfoSorter::appendNameKey(persons[i], text);
        }
        ends->push_back(text.size());
    }
    return text;
}

}  // namespace

void KRPeopleModel::setOrderHint(const KRPeopleModel &earlier) { _orderHint = earlier._lastSort; }

// The persons' places are sorted by what the comparison reads of them, laid
// side by side, each name folded once; the records then move once. An order
// hint in which every person comes strictly before the next is the sorted
// order itself (the comparison orders all persons, the face key last), so
// it stands without a sort.
void KRPeopleModel::resort()
{
    const KRPersonInfoSorter sorter{_sortOrder, _sortDirection};
    const size_t n = _faceVector.size();
    std::vector<size_t> ends;
    const std::u16string names = _sortOrder == 4 ? foldNames(_faceVector, _foldedNames, &ends) : std::u16string();
    _foldedNames = KRPersonNameKeys();  // the records move: the keys no longer line up
    std::vector<KRPersonSortFields> fields;
    fields.reserve(n);
    for (size_t i = 0; i < n; ++i) {
        const size_t from = i > 0 && !ends.empty() ? ends[i - 1] : 0, to = ends.empty() ? 0 : ends[i];
        fields.push_back(KRPersonInfoSorter::fieldsOf(_faceVector[i], std::u16string_view(names).substr(from, to - from)));
    }
    auto before = [&](size_t a, size_t b) { return sorter.compare(fields[a], fields[b]) == NSOrderedAscending; };
    std::vector<int32_t> keys(n);
    for (size_t i = 0; i < n; ++i)
        keys[i] = _faceVector[i].faceKey;
    std::vector<size_t> order;
    if (keys == _orderHint.keys)
        order = std::move(_orderHint.order);
    _orderHint = SortTaken();
    bool inOrder = order.size() == n && n > 0;
    for (size_t i = 1; inOrder && i < order.size(); ++i)
        inOrder = before(order[i - 1], order[i]);
    if (!inOrder) {
        order.resize(n);
        for (size_t i = 0; i < n; ++i)
            order[i] = i;
        // Orders without a comparison keep the fill order.
        std::stable_sort(order.begin(), order.end(), before);
    }
    std::vector<KRPersonInfo> sorted;
    sorted.reserve(n);
    for (size_t i : order)
        sorted.push_back(std::move(_faceVector[i]));
    _faceVector.swap(sorted);
    _lastSort = {std::move(keys), std::move(order)};
    _needResort = false;
    clearFilteredLookup();
}

void KRPeopleModel::storeManualOrder(const std::vector<int32_t> &faceKeys)
{
    if (mFaceDetector)
        mFaceDetector->storeFaceKeyManualOrder(&faceKeys);
}

void KRPeopleModel::copyCurrentOrderToManual()
{
    if (_needResort)
        resort();
    std::vector<int32_t> keys;
    keys.reserve(_faceVector.size());
    for (size_t i = 0; i < _faceVector.size(); ++i) {
        keys.push_back(_faceVector[i].faceKey);
        _faceVector[i].manualOrder = int32_t(i);
    }
    storeManualOrder(keys);
}

void KRPeopleModel::movePeopleWithKeys(const KeyMgr *faceKeys, int toIndex)
{
    std::set<int32_t> moving;
    std::vector<int32_t> order;  // the moved keys, in the list's order
    for (NSUInteger i = 0; faceKeys && i < faceKeys->count(); ++i) {
        const auto key = int32_t(uint32_t(faceKeys->keyAtIndex(i)));
        moving.insert(key);
        order.push_back(key);
    }
    const size_t target = size_t(std::clamp(toIndex, 0, int(_faceVector.size())));
    std::vector<int32_t> stored;
    auto place = [&](KRPersonInfo &p) {
        p.manualOrder = int32_t(stored.size());
        stored.push_back(p.faceKey);
    };
    for (size_t i = 0; i < target; ++i)
        if (!moving.count(_faceVector[i].faceKey))
            place(_faceVector[i]);
    for (int32_t key : order)
        if (KRPersonInfo *p = personWithFaceKey(key))
            place(*p);
    for (size_t i = target; i < _faceVector.size(); ++i)
        if (!moving.count(_faceVector[i].faceKey))
            place(_faceVector[i]);
    storeManualOrder(stored);
    _needResort = true;
    _sortOrder = 0;
}

// -- Key sets --

void KRPeopleModel::computeRepresentedImageKeys()
{
    auto keys = std::make_unique<KeySet>();
    for (const KRPersonInfo &p : _faceVector)
        for (const KRFaceIdentifier &face : p.faces)
            keys->insert(Key(face.imageKey));
    setRepresentedImageKeys(std::move(keys));
}

// -- Locked faces --

bool KRPeopleModel::isLockedFace(const KRFaceIdentifier *face) const
{
    if (!face)
        return false;
    auto [from, to] = _lockedFaces->equal_range(int32_t(face->imageKey));
    return std::any_of(from, to, [&](const auto &entry) { return entry.second == face->faceIndex; });
}

void KRPeopleModel::addLockedFace(const KRFaceIdentifier *face)
{
    if (face && !isLockedFace(face))
        _lockedFaces->emplace(int32_t(face->imageKey), face->faceIndex);
}

void KRPeopleModel::removeLockedFace(const KRFaceIdentifier *face)
{
    if (!face)
        return;
    auto [from, to] = _lockedFaces->equal_range(int32_t(face->imageKey));
    for (auto it = from; it != to; ++it)
        if (it->second == face->faceIndex) {
            _lockedFaces->erase(it);
            return;
        }
}

void KRPeopleModel::setLockedFaces(std::unique_ptr<KRFaceMultimap> faces)
{
    _lockedFaces = faces ? std::move(faces) : std::make_unique<KRFaceMultimap>();
}

void KRPeopleModel::lockAllNonSingletonFaces()
{
    for (const KRPersonInfo &p : _faceVector)
        if (p.faces.size() > 1)
            for (const KRFaceIdentifier &face : p.faces)
                addLockedFace(&face);
}

std::unique_ptr<KRFaceMultimap> KRPeopleModel::allUnlockedFaces() const
{
    auto faces = std::make_unique<KRFaceMultimap>();
    for (const KRPersonInfo &p : _faceVector)
        for (const KRFaceIdentifier &face : p.faces)
            if (!isLockedFace(&face))
                faces->emplace(int32_t(face.imageKey), face.faceIndex);
    return faces;
}

void KRPeopleModel::addLockedFacesForFaceKey(int faceKey, KRPeopleModel *other)
{
    const KRPersonInfo *person = personWithFaceKey(faceKey);
    if (!person || !other)
        return;
    for (const KRFaceIdentifier &face : person->faces)
        other->addLockedFace(&face);
}

void KRPeopleModel::addLockedFacesForFaceKeys(const std::vector<int> &faceKeys, KRPeopleModel *other)
{
    for (int key : faceKeys)
        addLockedFacesForFaceKey(key, other);
}

// -- Debugging --

Ref<NSString> KRPeopleModel::description() const
{
    auto *self = const_cast<KRPeopleModel *>(this);
    if (_needResort)
        self->resort();
    auto text = NSMutableString::string();
    text->appendString(NSString::stringWithFormat("%@ <0x%X> -- %d people\n"_ns, className(),
                                                  unsigned(reinterpret_cast<uintptr_t>(this)),
                                                  int(_faceVector.size())));
    FaceLibrary *library = mFaceDetector ? mFaceDetector->library() : nullptr;
    for (const KRPersonInfo &p : _faceVector) {
        text->appendString(NSString::stringWithFormat("  Face Key:%d [%@] -- %d occurrences\n"_ns, p.faceKey,
                                                      p.name ? p.name : "(null)"_ns, int(p.faces.size())));
        for (const KRFaceIdentifier &face : p.faces) {
            Ref<NSString> path = library ? library->photoImagePathForFaces(face.imageKey) : nullptr;
            text->appendString(NSString::stringWithFormat("    Image Key:%d (face #%d) [%@]\n"_ns, int(face.imageKey),
                                                          face.faceIndex,
                                                          hasText(path) ? path->lastPathComponent() : "<n/a>"_ns));
        }
    }
    auto keys = [&](const char *title, const KeySet *set) {
        if (!set)
            return;
        text->appendString(NSString::stringWithFormat(title, int(set->size())));
        for (Key key : *set)
            text->appendString(NSString::stringWithFormat("    %d\n", int(uint32_t(key))));
    };
    keys("  Represented Image Keys:%d\n", _representedImageKeys.get());
    keys("  Represented Face Keys:%d\n", _representedFaceKeys.get());
    return text;
}

Ref<NSString> KRPeopleModel::faceMultimapDescription(const KRFaceMultimap *faces)
{
    auto text = NSMutableString::string();
    if (faces)
        for (const auto &[image, index] : *faces)
            text->appendString(NSString::stringWithFormat("%d : %d\n", image, index));
    return text;
}
