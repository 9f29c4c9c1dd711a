#include "FaceDetection/KRPersonSelectable.h"

KR_DEFINE_CLASS(PersonSelectableHolder, NSObject)

Ref<NSString> KRPersonSelectable::listDescription() const
{
    auto out = NSMutableString::stringWithString(NSString::stringWithFormat("Person: key=%i\n"_ns, mPersonKey));
    out->appendString(KRPhotoList::listDescription());
    return out;
}

Ref<PersonSelectableHolder> PersonSelectableHolder::hold(KRPersonSelectable *person, bool deleteOnDealloc)
{
    auto holder = makeRef<PersonSelectableHolder>();
    holder->initWithPerson(person, deleteOnDealloc);
    return holder;
}

void PersonSelectableHolder::initWithPerson(KRPersonSelectable *person, bool deleteOnDealloc)
{
    mPerson = person;
    mDeleteOnDealloc = deleteOnDealloc;
}

PersonSelectableHolder::~PersonSelectableHolder()
{
    if (mDeleteOnDealloc && mPerson) mPerson->release();
    mPerson = nullptr;
}
