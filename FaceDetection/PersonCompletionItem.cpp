#include "FaceDetection/FacePeopleModel.h"

#include "FaceDetection/NewFaceDetector.h"
#include "model/KRImage.h"

namespace {

bool hasText(const Ref<NSString> &s) { return s && s->length() > 0; }

bool sameText(const Ref<NSString> &a, const Ref<NSString> &b)
{
    return hasText(a) && hasText(b) && a->isEqualToString(b);
}

}  // namespace

PersonCompletionItem::~PersonCompletionItem() { setImage(nullptr); }

Ref<PersonCompletionItem> PersonCompletionItem::createNewPersonItemWithName(const Ref<NSString> &name)
{
    auto item = makeRef<PersonCompletionItem>();
    item->_name = name;
    item->_itemType = 1;
    return item;
}

Ref<PersonCompletionItem> PersonCompletionItem::ignorePersonItem()
{
    auto item = makeRef<PersonCompletionItem>();
    item->_itemType = 2;
    return item;
}

void PersonCompletionItem::initWithFaceNameInfo(const Ref<NSString> &name, const Ref<NSString> &email,
                                                const Ref<NSString> &fullName, int32_t faceKey)
{
    _name = name;
    _email = email;
    _fullname = fullName;
    _faceKey = faceKey;
    _itemType = 0;
}

void PersonCompletionItem::initWithName(const Ref<NSString> &name, const Ref<NSString> &email, CGImageRef image,
                                        int32_t faceKey)
{
    _name = name;
    _email = email;
    setImage(image);
    _faceKey = faceKey;
    _itemType = 0;
}

void PersonCompletionItem::initWithAddressBookName(const Ref<NSString> &name, const Ref<NSString> &email)
{
    _name = name;
    _fullname = name;
    _email = email;
    _itemType = 3;
}

void PersonCompletionItem::setImage(CGImageRef image)
{
    if (image == _image)
        return;
    if (image)
        CGImageRetain(image);
    if (_image)
        CGImageRelease(_image);
    _image = image;
}

Ref<NSString> PersonCompletionItem::description() const { return _name ? _name : NSString::string(); }

Ref<NSString> PersonCompletionItem::debugDescription() const
{
    auto text = [](const Ref<NSString> &s) { return s ? s : "(null)"_ns; };
    return NSString::stringWithFormat("<0x%X> '%@' '%@' '%@' %d %d"_ns, unsigned(reinterpret_cast<uintptr_t>(this)),
                                      text(_name), text(_fullname), text(_email), _faceKey, _itemType);
}

id PersonCompletionItem::copyWithZone(void *) const
{
    auto copy = makeRef<PersonCompletionItem>();
    copy->initWithName(_name, _email, _image, _faceKey);
    copy->_matchCount = _matchCount;
    copy->_itemType = _itemType;
    return copy;
}

NSComparisonResult PersonCompletionItem::sortNameAscending(const PersonCompletionItem &other) const
{
    Ref<NSString> mine = _name ? _name : NSString::string();
    return mine->caseInsensitiveCompare(other._name ? other._name : NSString::string());
}

void PersonCompletionItem::acquireImageUsingDatabase(NewFaceDetector *faces)
{
    if (_image || !faces || !faces->library())
        return;
    Ref<NSIndexPath> path = faces->keyImageKeyForFaceKey(_faceKey, nullptr);
    if (!path || path->photoKey() == 0 || int32_t(path->faceIndex()) == -1)
        return;
    KRFileImage *tile = faces->library()->newFaceImage(uint32_t(path->photoKey()), int32_t(path->faceIndex()));
    if (!tile)
        return;
    CGImageRef picture = tile->createJPEGImage();
    tile->release();
    if (!picture)
        return;
    setImage(picture);
    CGImageRelease(picture);
}

// -- Reconciling lists --

bool PersonCompletionItem::matches(const PersonCompletionItem &x) const
{
    if (sameText(_fullname, x._fullname) || sameText(_email, x._email))
        return true;
    const bool aFullNameMissing = !hasText(_fullname) || !hasText(x._fullname);
    const bool anEmailMissing = !hasText(_email) || !hasText(x._email);
    return aFullNameMissing && anEmailMissing && sameText(_name, x._name);
}

void PersonCompletionItem::takeOver(const PersonCompletionItem &x)
{
    auto fill = [](Ref<NSString> &mine, const Ref<NSString> &theirs) {
        if (!hasText(mine) && hasText(theirs))
            mine = theirs;
    };
    fill(_name, x._name);
    fill(_fullname, x._fullname);
    fill(_email, x._email);
    if (_faceKey == 0 && x._faceKey != 0)
        _faceKey = x._faceKey;
    if (x._itemType < _itemType)
        _itemType = x._itemType;
    if (!_image && x._image)
        setImage(x._image);
}

Ref<NSMutableArray> PersonCompletionItem::reconcileCompletions(const Ref<NSArray> &lists)
{
    auto result = NSMutableArray::array();
    if (!lists)
        return result;
    auto byName = [](const id &a, const id &b) {
        auto *x = kr_cast<PersonCompletionItem>(a.get());
        auto *y = kr_cast<PersonCompletionItem>(b.get());
        if (!x || !y)
            return x ? NSOrderedAscending : (y ? NSOrderedDescending : NSOrderedSame);
        return x->sortNameAscending(*y);
    };
    for (NSUInteger l = 0; l < lists->count(); ++l) {
        auto list = kr_cast<NSMutableArray>(lists->objectAtIndex(l));
        Ref<NSMutableArray> items = list ? Ref<NSMutableArray>(list)
                                         : NSMutableArray::arrayWithArray(kr_cast<NSArray>(lists->objectAtIndex(l)));
        if (!items)
            continue;
        items->sortUsingComparator(byName);
        for (const id &entry : *items) {
            auto *x = kr_cast<PersonCompletionItem>(entry.get());
            if (!x)
                continue;
            PersonCompletionItem *match = nullptr;
            for (NSUInteger i = 0; l > 0 && !match && i < result->count(); ++i) {
                auto *candidate = kr_cast<PersonCompletionItem>(result->objectAtIndex(i).get());
                if (candidate && candidate->matches(*x))
                    match = candidate;
            }
            if (match)
                match->takeOver(*x);
            else
                result->addObject(entry);
        }
    }
    return result;
}

PersonCompletionItem *PersonCompletionItem::committedItem(NSArray *rows, NSInteger chosen, const Ref<NSString> &name)
{
    auto at = [rows](NSUInteger i) { return kr_cast<PersonCompletionItem>(rows->objectAtIndex(i).get()); };
    if (!rows)
        return nullptr;
    if (chosen != -1)
        return chosen >= 0 && NSUInteger(chosen) < rows->count() ? at(NSUInteger(chosen)) : nullptr;
    for (NSUInteger i = 0; name && i < rows->count(); ++i) {
        PersonCompletionItem *row = at(i);
        if (row && row->name() && row->name()->caseInsensitiveCompare(name) == NSOrderedSame)
            return row;
    }
    return nullptr;
}
