// The byte form of object columns and of the stored schema description: the
// platform's non-keyed archive.
#include "SqDB/SqStatement.h"

#include "platform/Foundation/NSArchiver.h"

Ref<NSData> SqArchiveObject(NSObject *object) {
    if (!object) return nullptr;
    try {
        return NSArchiver::archivedDataWithRootObject(id(object));
    } catch (const NSExceptionError &) {
        return nullptr;
    }
}

id SqUnarchiveObject(const void *bytes, size_t length) {
    if (!bytes || length == 0) return nullptr;
    try {
        return NSUnarchiver::unarchiveObjectWithBytes(bytes, length);
    } catch (const NSExceptionError &) {
        return nullptr;
    }
}
