// The copy of the whole library beside it before a risky step: the library
// is counted, the copy goes only where the volume has room for it, each item
// moves the progress on, and a failed item asks whether to go on without it.
#include "DB/ImageDB.h"

#include "DB/DBAlert.h"
#include "DB/DBServices.h"
#include "Utils/FilePath.h"
#include "Utils/StringUtil.h"
#include "platform/Foundation/NSFileManager.h"
#include "platform/Foundation/NSNumber.h"

int ImageDB::_backupLibrary() {
    uint64_t needed = 0, free = 0;
    {
        DBProgressPanel counting("DBLibraryCounting", 0, 0);
        mCopyTotalCount = 0;
        needed = FilePath::sizeAtPathCount(mRoot, &mCopyTotalCount, true);
        free = DBApplication::freeSpaceAtPath(mRoot);
    }
    if (needed > free) {
        auto missing = NSString::stringWithFormat(DBLocalizedString("DBLibraryBackupNoSpace"_ns),
                                                  StringUtil::fileSizeStringFromBytes(needed - free));
        auto message = NSString::stringWithFormat(DBLocalizedString("DBLibraryBackupSpaceNeeded"_ns), missing);
        const int button = DBRunAlertWithMessage("DBLibraryBackupNoSpaceTitle", "DBLibraryBackupSpaceNeeded", message,
                                                 {"Quit", "DBLibraryUpdateWithoutBackup"});
        return button == 0 ? 0 : -1;
    }
    const Ref<NSString> destination = backupPath();
    {
        DBProgressPanel copying("DBLibraryBackup", 0, double(mCopyTotalCount));
        mCopyProgress = &copying;
        mCopyCurrentCount = 0;
        mLastCopyPercent = 0;
        NSFileManager::defaultManager()->copyPath(mRoot, destination, Ref<ImageDB>(this));
        mCopyProgress = nullptr;
    }
    auto message = NSString::stringWithFormat(DBLocalizedString("DBLibraryBackupLocation"_ns), destination);
    DBRunAlertWithMessage("DBLibraryComplete", "DBLibraryBackupLocation", message, {"OK"});
    return 1;
}

// The progress moves only once the copied fraction grew by more than a
// quarter of a percent: thousands of small files are not slowed by drawing.
id ImageDB::fileManagerWillProcessPath(const id &, const id &) {
    if (!mCopyProgress) return nullptr;
    ++mCopyCurrentCount;
    const float fraction = mCopyTotalCount ? float(mCopyCurrentCount) / float(mCopyTotalCount) : 1.0f;
    if (fraction > mLastCopyPercent + 0.0025f) {
        mCopyProgress->advance(double(fraction - mLastCopyPercent) * double(mCopyTotalCount));
        mLastCopyPercent = fraction;
    }
    return nullptr;
}

// A file that cannot be copied: go on without it, or stop the copy.
id ImageDB::fileManagerShouldProceedAfterError(const id &, const id &errorInfo) {
    auto info = kr_cast<NSDictionary>(errorInfo);
    auto error = info ? kr_cast<NSString>(info->objectForKey("Error"_ns)) : nullptr;
    auto path = info ? kr_cast<NSString>(info->objectForKey("Path"_ns)) : nullptr;
    auto message = NSString::stringWithFormat("%@: %@"_ns, error ? error : ""_ns, path ? path : ""_ns);
    const int button =
        DBRunAlertWithMessage("AppName", "", message, {"BKLowResImageContinueButton", "BKLowResImageCancelButton"});
    return NSNumber::numberWithBool(button == 0);
}
