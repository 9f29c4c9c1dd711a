// The process-wide image-call lock: serialises the image decoding and export
// calls of the image I/O layer. It is recursive, so a locked call may call
// another one that locks again. Created on first use (thread-safe).
#pragma once

void QTUtilsAcquireLock();
void QTUtilsReleaseLock();

// Holds the image-call lock for a C++ scope.
class QTUtilsLockGuard {
public:
    QTUtilsLockGuard() { QTUtilsAcquireLock(); }
    ~QTUtilsLockGuard() { QTUtilsReleaseLock(); }
    QTUtilsLockGuard(const QTUtilsLockGuard &) = delete;
    QTUtilsLockGuard &operator=(const QTUtilsLockGuard &) = delete;
};
