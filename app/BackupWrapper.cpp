#include "app/BackupWrapper.h"

#include "Utils/PreferenceKeys.h"

#include <mutex>

KR_DEFINE_CLASS(BackupWrapper, NSObject)

BackupWrapper *BackupWrapper::sharedBackupWrapper()
{
    static std::once_flag once;
    static Ref<BackupWrapper> *shared = new Ref<BackupWrapper>;
    std::call_once(once, [] {
        if (PreferenceKeys::systemVersionIsLeopard())
            *shared = makeRef<BackupWrapper>();
    });
    return shared->get();
}
