#include "ui/controls/KRMagnifierHost.h"

namespace {
KRMagnifierHost *gShared = nullptr;  // installed at start-up, used on the main thread
}

KRMagnifierControllerDelegate::~KRMagnifierControllerDelegate()
{
    if (mMagnifier && mMagnifier->mDelegate == this) {
        mMagnifier->mDelegate = nullptr;
        mMagnifier->delegateChanged();
    }
}

KRMagnifierHost::~KRMagnifierHost()
{
    if (mDelegate)
        mDelegate->mMagnifier = nullptr;
    if (gShared == this)
        gShared = nullptr;
}

KRMagnifierHost *KRMagnifierHost::magnifier() { return gShared; }

void KRMagnifierHost::setShared(KRMagnifierHost *magnifier) { gShared = magnifier; }

void KRMagnifierHost::setDelegate(KRMagnifierControllerDelegate *delegate)
{
    if (delegate == mDelegate)
        return;
    if (mDelegate && mDelegate->mMagnifier == this)
        mDelegate->mMagnifier = nullptr;
    mDelegate = delegate;
    if (delegate) {
        // A delegate names one magnifier at a time.
        if (delegate->mMagnifier && delegate->mMagnifier != this)
            delegate->mMagnifier->setDelegate(nullptr);
        delegate->mMagnifier = this;
    }
    delegateChanged();
}
