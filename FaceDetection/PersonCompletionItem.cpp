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
    item->mName = name;
    item->mItemType = 1;
    return item;
}

Ref<PersonCompletionItem> PersonCompletionItem::ignorePersonItem()
{
    auto item = makeRef<PersonCompletionItem>();
    item->mItemType = 2;
    return item;
}

void PersonCompletionItem::initWithFaceNameInfo(const Ref<NSString> &name, const Ref<NSString> &email,
                                                const Ref<NSString> &fullName, int32_t faceKey)
{
    mName = name;
    mEmail = email;
    mFullname = fullName;
    mFaceKey = faceKey;
    mItemType = 0;
}

void PersonCompletionItem::initWithName(const Ref<NSString> &name, const Ref<NSString> &email, CGImageRef image,
                                        int32_t faceKey)
{
    mName = name;
    mEmail = email;
    setImage(image);
    mFaceKey = faceKey;
    mItemType = 0;
}

void PersonCompletionItem::initWithAddressBookName(const Ref<NSString> &name, const Ref<NSString> &email)
{
    mName = name;
    mFullname = name;
    mEmail = email;
    mItemType = 3;
}

void PersonCompletionItem::setImage(CGImageRef image)
{
    if (image == mImage)
        return;
    if (image)
        CGImageRetain(image);
    if (mImage)
        CGImageRelease(mImage);
    mImage = image;
}

Ref<NSString> PersonCompletionItem::description() const { return mName ? mName : NSString::string(); }

Ref<NSString> PersonCompletionItem::debugDescription() const
{
    auto text = [](const Ref<NSString> &s) { return s ? s : "(null)"_ns; };
    return NSString::stringWithFormat("<0x%X> '%@' '%@' '%@' %d %d"_ns, unsigned(reinterpret_cast<uintptr_t>(this)),
                                      text(mName), text(mFullname), text(mEmail), mFaceKey, mItemType);
}

id PersonCompletionItem::copyWithZone(void *) const
{
    auto copy = makeRef<PersonCompletionItem>();
    copy->initWithName(mName, mEmail, mImage, mFaceKey);
    copy->mMatchCount = mMatchCount;
    copy->mItemType = mItemType;
    return copy;
}

NSComparisonResult PersonCompletionItem::sortNameAscending(const PersonCompletionItem &other) const
{
    Ref<NSString> mine = mName ? mName : NSString::string();
    return mine->caseInsensitiveCompare(other.mName ? other.mName : NSString::string());
}

void PersonCompletionItem::acquireImageUsingDatabase(NewFaceDetector *faces)
{
    if (mImage || !faces || !faces->library())
        return;
    Ref<NSIndexPath> path = faces->keyImageKeyForFaceKey(mFaceKey, nullptr);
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
    if (sameText(mFullname, x.mFullname) || sameText(mEmail, x.mEmail))
        return true;
    const bool aFullNameMissing = !hasText(mFullname) || !hasText(x.mFullname);
    const bool anEmailMissing = !hasText(mEmail) || !hasText(x.mEmail);
    return aFullNameMissing && anEmailMissing && sameText(mName, x.mName);
}

void PersonCompletionItem::takeOver(const PersonCompletionItem &x)
{
    auto fill = [](Ref<NSString> &mine, const Ref<NSString> &theirs) {
        if (!hasText(mine) && hasText(theirs))
            mine = theirs;
    };
    fill(mName, x.mName);
    fill(mFullname, x.mFullname);
    fill(mEmail, x.mEmail);
    if (mFaceKey == 0 && x.mFaceKey != 0)
        mFaceKey = x.mFaceKey;
    if (x.mItemType < mItemType)
        mItemType = x.mItemType;
    if (!mImage && x.mImage)
        setImage(x.mImage);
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
