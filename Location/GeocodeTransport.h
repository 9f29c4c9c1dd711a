// GeocodeTransport: how a geocoding request reaches its service. The local
// gazetteer answers in-process; a service on another host is fetched over
// HTTP (HttpGeocodeTransport).
#pragma once

#include <string>
#include <utility>
#include <vector>

struct GeocodeResponse {
    int status = 0;     // HTTP status; 0 when no answer came
    std::string body;   // the answer's text (JSON for the service)
};

class GeocodeTransport {
public:
    virtual ~GeocodeTransport() = default;
    // Performs a GET of the URL; thread-safe.
    virtual GeocodeResponse get(const std::string &url) = 0;
    // The same with request headers (name, value), for services that read
    // them; an in-process service ignores them.
    using Headers = std::vector<std::pair<std::string, std::string>>;
    virtual GeocodeResponse getWithHeaders(const std::string &url, const Headers &) { return get(url); }
};
