// The connection to the local CUPS server.
#include "platform/PrintCore/PrintCoreCups.h"

#include <sys/socket.h>

namespace kr::print {

namespace {
int timedOut(http_t *, void *) { return 0; }  // give up at the first time-out
}  // namespace

CupsConnection::CupsConnection() {
    mHttp = httpConnect2(cupsServer(), ippPort(), nullptr, AF_UNSPEC, cupsEncryption(), 1, kConnectMilliseconds,
                         nullptr);
    if (mHttp) httpSetTimeout(mHttp, kRequestSeconds, timedOut, nullptr);
}

CupsConnection::~CupsConnection() {
    if (mHttp) httpClose(mHttp);
}

CupsDest::CupsDest(const CupsConnection &http, const PMPrinter &printer) {
    if (!http || printer.mGeneric || printer.mName.empty()) return;
    mDest = cupsGetNamedDest(http.get(), printer.mName.c_str(),
                             printer.mInstance.empty() ? nullptr : printer.mInstance.c_str());
}

CupsDest::~CupsDest() {
    if (mDest) cupsFreeDests(1, mDest);
}

}  // namespace kr::print
