// BackupWrapper: the shim through which the program reaches the operating
// system's backup service (snapshot browsing and restore). This system has no
// such service: the shared wrapper exists on the systems that would have one,
// and every call finds no service function, does nothing and answers NO or 0.
// The snapshot browser built on it therefore never starts: the media-browser
// framework it needs is missing too.
#pragma once

#include "platform/Foundation/NSObject.h"
#include "platform/Foundation/NSURL.h"

#include <cstdint>

class BackupWrapper : public NSObject {
    KR_DECLARE_CLASS(BackupWrapper, NSObject)
public:
    BackupWrapper() = default;
    // The shared wrapper; nil on systems older than the backup service.
    static BackupWrapper *sharedBackupWrapper();

    bool userInvokedRetrovo() { return false; }
    uint8_t startupRetrovoWithWindow(NSInteger windowNumber, const Ref<NSURL> &url, int options) { return 0; }
    // Escape during browsing sends 1.
    bool action(int action) { return false; }
    bool activatedSnapshotWithWindow(NSInteger windowNumber, const Ref<NSURL> &url) { return false; }
    bool deactivatedSnapshotWithWindow(NSInteger windowNumber, const Ref<NSURL> &url) { return false; }
    bool updateGenericSnapshotImage(NSInteger windowNumber) { return false; }
    bool invalidateAllSnapshotImages() { return false; }
    bool updateSnapshotImageWithWindow(NSInteger windowNumber, const Ref<NSURL> &url) { return false; }
    bool setRestoreAllowed(bool allowed) { return false; }
    bool pathIsInRetrovoBackup(const Ref<NSString> &path) { return false; }
};
