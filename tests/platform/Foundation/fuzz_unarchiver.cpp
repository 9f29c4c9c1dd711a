// Fuzz target: arbitrary bytes through the sequential-archive reader. Only
// the archive exception may come out; crashes, leaks, overruns and other
// exceptions are findings.
#include "platform/Foundation/NSArchiver.h"
#include "platform/Foundation/NSException.h"
#include "platform/Foundation/NSString.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

namespace {

// A model class that reads a little of everything, so that initWithCoder
// paths and renames are exercised too.
class FuzzRecord : public NSObject {
    KR_DECLARE_CLASS(FuzzRecord, NSObject)
public:
    FuzzRecord() = default;
    void initWithCoder(NSCoder &coder) override {
        decoded().push_back(Ref<FuzzRecord>(this));
        if (coder.versionForClassName("FuzzRecord") >= 1) {
            int32_t i = 0;
            char c = 0;
            coder.decodeValuesOfObjCTypes("ic", &i, &c);
        }
        mChild = coder.decodeObject();
        NSUInteger n = 0;
        coder.decodeBytesWithReturnedLength(&n);
    }
    id mChild;

    // Every record decoded in one run; their children are dropped after the
    // run, since a record may refer back to itself through its child.
    static std::vector<Ref<FuzzRecord>> &decoded() {
        static std::vector<Ref<FuzzRecord>> records;
        return records;
    }
};

}  // namespace

KR_DEFINE_CLASS(FuzzRecord, NSObject)
KR_CODING_CLASS(FuzzRecord, 1)

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    try {
        Ref<NSUnarchiver> u(new NSUnarchiver(data, size));
        u->decodeClassNameAsClassName("Rec", "FuzzRecord");
        for (int i = 0; i < 4 && !u->isAtEnd(); ++i) {
            u->decodeObject();
        }
    } catch (const NSExceptionError &e) {
        if (!(NSInconsistentArchiveException == e.name()))
            std::abort();
    }
    for (auto &r : FuzzRecord::decoded())
        r->mChild = nullptr;
    FuzzRecord::decoded().clear();
    return 0;
}
