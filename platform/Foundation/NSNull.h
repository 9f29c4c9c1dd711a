// NSNull: the singleton that stands for "no value" inside collections.
#pragma once

#include "platform/Foundation/NSObject.h"

class NSNull : public NSObject {
    KR_DECLARE_CLASS(NSNull, NSObject)
public:
    static Ref<NSNull> null();
    Ref<NSString> description() const override;  // "<null>"
    bool isEqual(const id &other) const override;  // every NSNull is equal
    NSUInteger hash() const override;
    id copyWithZone(void *zone) const override;

    NSNull() = default;  // for creation by class name; prefer null()
};
