// GeocodeTransport: how a reverse-geocoding request reaches its service. The
// local gazetteer answers in-process; a remote service goes over HTTPS.
#pragma once

#include <string>

struct GeocodeResponse {
    int status = 0;     // HTTP status; 0 when no answer came
    std::string body;   // the answer's text (JSON for the service)
};

class GeocodeTransport {
public:
    virtual ~GeocodeTransport() = default;
    // Performs a GET of the URL; thread-safe.
    virtual GeocodeResponse get(const std::string &url) = 0;
};
