// LocalGazetteerService: answers the reverse-geocoding service's two request
// forms in-process from the place gazetteer, with the service's JSON.
#pragma once

#include "Location/GeocodeTransport.h"
#include "Location/PlaceGazetteer.h"

#include <map>
#include <memory>
#include <vector>

class LocalGazetteerService : public GeocodeTransport {
public:
    // A null gazetteer answers every request with status 503.
    explicit LocalGazetteerService(std::shared_ptr<const PlaceGazetteer> gazetteer);

    // 200 with JSON for a well-formed request of the local host; 400 for bad
    // parameters, 403 for a key the service does not accept, 404 for another
    // path or host.
    GeocodeResponse get(const std::string &url) override;

    // The JSON answer for a chain of places, top first, with names in the languages asked.
    static std::string answerJSON(const std::vector<const GazetteerPlace *> &chain,
                                  const std::vector<std::string> &languages);

private:
    GeocodeResponse reverse(const std::map<std::string, std::string> &query) const;
    GeocodeResponse placeRecord(const std::string &idText, const std::map<std::string, std::string> &query) const;

    std::shared_ptr<const PlaceGazetteer> mGazetteer;
};
