// HttpGeocodeTransport: the worker's way to its services. Requests of the
// local gazetteer's host are answered in-process; those of any other host go
// out as plain HTTP GETs through the request kit, their answers bounded.
#pragma once

#include "Location/GeocodeTransport.h"

#include <cstddef>
#include <memory>

class HttpGeocodeTransport : public GeocodeTransport {
public:
    // `local` answers the gazetteer's host (nil: those get status 0);
    // answers longer than maxBodyBytes come back with status 0.
    HttpGeocodeTransport(std::shared_ptr<GeocodeTransport> local, size_t maxBodyBytes);

    GeocodeResponse get(const std::string &url) override { return getWithHeaders(url, {}); }
    // "Host" is always sent (the URL's host); the given headers follow.
    // Status 0 for a URL that is not "http://" with a plain host name, when
    // the host cannot be reached or the answer is too long.
    GeocodeResponse getWithHeaders(const std::string &url, const Headers &headers) override;

private:
    std::shared_ptr<GeocodeTransport> mLocal;
    size_t mMaxBodyBytes;
};
