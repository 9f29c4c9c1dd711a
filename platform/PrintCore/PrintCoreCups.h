// Private to PrintCore: a connection to the local CUPS server with the 5 s
// time-outs, and one destination of it.
#pragma once

#include "platform/PrintCore/PrintCore.h"

#include <cups/cups.h>

namespace kr::print {

inline constexpr int kConnectMilliseconds = 5000;
inline constexpr double kRequestSeconds = 5.0;

class CupsConnection {
public:
    CupsConnection();
    ~CupsConnection();
    CupsConnection(const CupsConnection &) = delete;
    CupsConnection &operator=(const CupsConnection &) = delete;
    explicit operator bool() const { return mHttp != nullptr; }
    http_t *get() const { return mHttp; }

private:
    http_t *mHttp = nullptr;
};

class CupsDest {
public:
    CupsDest(const CupsConnection &http, const PMPrinter &printer);
    ~CupsDest();
    CupsDest(const CupsDest &) = delete;
    CupsDest &operator=(const CupsDest &) = delete;
    explicit operator bool() const { return mDest != nullptr; }
    cups_dest_t *get() const { return mDest; }

private:
    cups_dest_t *mDest = nullptr;
};

}  // namespace kr::print
