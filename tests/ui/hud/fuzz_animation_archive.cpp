// Fuzz target: bytes as an archived animation, in the sequential form (first
// byte 'S') or the keyed form (anything else); what decodes is then run
// through its accessors and archived again.
#include "ui/hud/animation/SVAnimation.h"

#include "platform/Foundation/NSArchiver.h"
#include "platform/Foundation/NSException.h"
#include "platform/Foundation/NSKeyedArchiver.h"

#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size == 0) return 0;
    auto bytes = NSData::dataWithBytes(data + 1, size - 1);
    try {
        id root = data[0] == 'S' ? NSUnarchiver::unarchiveObjectWithData(bytes)
                                 : NSKeyedUnarchiver::unarchiveObjectWithData(bytes);
        if (auto a = kr_cast<SVAnimation>(root)) {
            a->setCurrentProgress(0.5f);
            (void)a->currentValue();
            (void)a->progressMarks();
            (void)a->timerInterval();
            (void)NSKeyedArchiver::archivedDataWithRootObject(a);
            (void)NSArchiver::archivedDataWithRootObject(a);
        }
    } catch (const NSExceptionError &) {
    }
    return 0;
}
