// KRPhotoPasteboard: readers of the photo views' pasteboard payloads.
#include "Browser/KRPhotoPasteboard.h"

#include "platform/Foundation/NSArchiver.h"
#include "platform/Foundation/NSArray.h"
#include "platform/Foundation/NSException.h"
#include "platform/Foundation/NSNumber.h"

#include <cmath>
#include <exception>

Ref<KeyMgr> KRKeyMgrFromPboardData(const Ref<NSData> &data) {
    if (!data || data->length() == 0) return nullptr;
    id decoded;
    try {
        decoded = NSUnarchiver::unarchiveObjectWithData(data);
    } catch (const NSExceptionError &) {
        return nullptr;
    } catch (const std::exception &) {
        return nullptr;
    }
    return Ref<KeyMgr>(kr_cast<KeyMgr>(decoded.get()));
}

Ref<KeyMgr> KRKeyMgrFromPasteboard(NSPasteboard *board, const Ref<NSString> &type) {
    if (!board || !type) return nullptr;
    return KRKeyMgrFromPboardData(board->dataForType(type));
}

bool KRReadThumbIndices(const id &plist, long count, std::vector<long> *indices) {
    auto *array = kr_cast<NSArray>(plist.get());
    if (!array || array->count() == 0 || !indices) return false;
    for (const id &entry : *array) {
        auto *number = kr_cast<NSNumber>(entry.get());
        if (!number) return false;
        double value = number->doubleValue();
        if (!(value >= 0) || value >= double(count) || value != std::floor(value)) return false;
        long index = long(value);
        if (!indices->empty() && index <= indices->back()) return false;
        indices->push_back(index);
    }
    return true;
}
