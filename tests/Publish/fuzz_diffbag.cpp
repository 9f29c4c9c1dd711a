// Fuzz target: a web album's stored change list, read from any property list,
// must load without crashing (mistyped entries are left out); every loaded
// link then yields consistent task lists and a finite task stream.
#include "Publish/KRHDiffBag.h"

#include "platform/Foundation/NSPropertyList.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    Ref<NSString> error;
    id list = NSPropertyListSerialization::propertyListFromData(NSData::dataWithBytes(data, size),
                                                                NSPropertyListMutableContainersAndLeaves, nullptr,
                                                                &error);
    auto stored = kr_cast<NSDictionary>(list);
    if (!stored) return 0;
    for (NSInteger policy = 0; policy <= 3; ++policy) {
        KRHDiffBag bag;
        bag.setResolvePolicy(policy);
        bag.loadWithPersistencePropertyList(stored);
        if (bag.links()->count() > stored->count()) std::abort();
        auto tasks = bag.syncTasks();
        NSUInteger listed = 0;
        for (const auto &[key, ids] : tasks->entries()) listed += kr_cast<NSArray>(ids)->count();
        if (listed > 3 * bag.links()->count()) std::abort();
        NSUInteger pairs = 0;
        auto e = diffTaskEnumerator(tasks);
        while (e->nextObject()) ++pairs;
        if (pairs != listed + 3) std::abort();
        auto links = bag.links();
        for (const auto &link : *links) {
            auto l = kr_cast<KRHDiffLink>(link);
            bag.notifyThatDistantResource(l->localID(), KRHDiffStateModifiedContent);
            bag.setResourceIsSynced(l->localID());
        }
        auto written = bag.persistencePropertyList();
        if (written->count() != bag.links()->count()) std::abort();
    }
    return 0;
}
