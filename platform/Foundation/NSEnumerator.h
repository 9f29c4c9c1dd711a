// NSEnumerator: a snapshot of a collection's objects, read one by one.
// C++ callers usually iterate collections with range-for instead.
#pragma once

#include "platform/Foundation/NSObject.h"

#include <vector>

class NSEnumerator : public NSObject {
    KR_DECLARE_CLASS(NSEnumerator, NSObject)
public:
    NSEnumerator() = default;
    explicit NSEnumerator(std::vector<id> objects) : mObjects(std::move(objects)) {}
    id nextObject();  // nil at the end
    Ref<NSArray> allObjects();  // the objects not yet read

private:
    std::vector<id> mObjects;
    std::size_t mNext = 0;
};
