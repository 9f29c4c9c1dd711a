#include "platform/Foundation/NSNull.h"

#include "platform/Foundation/NSArray.h"
#include "platform/Foundation/NSEnumerator.h"
#include "platform/Foundation/NSString.h"

KR_DEFINE_CLASS(NSNull, NSObject)
KR_DEFINE_CLASS(NSEnumerator, NSObject)

Ref<NSNull> NSNull::null() {
    static NSNull *const instance = makeRef<NSNull>().detach();  // lives for the process
    return Ref<NSNull>(instance);
}

Ref<NSString> NSNull::description() const { return "<null>"_ns; }

bool NSNull::isEqual(const id &other) const { return kr_cast<NSNull>(other) != nullptr; }

NSUInteger NSNull::hash() const { return 0x6e756c6c; }

id NSNull::copyWithZone(void *) const { return self(); }

id NSEnumerator::nextObject() {
    if (mNext >= mObjects.size()) return nullptr;
    id o = std::move(mObjects[mNext++]);
    return o;
}

Ref<NSArray> NSEnumerator::allObjects() {
    std::vector<id> rest(std::make_move_iterator(mObjects.begin() + static_cast<std::ptrdiff_t>(mNext)),
                         std::make_move_iterator(mObjects.end()));
    mNext = mObjects.size();
    return NSArray::arrayWithVector(std::move(rest));
}
