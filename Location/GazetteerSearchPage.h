// GazetteerSearchPage: the local-search page answered in-process from the
// place database's names. It understands exactly the page calls of the
// local search: isPageLoaded(), geocodeAddress("text"), isGeocodeComplete(),
// getGeocodeResult(), doLocalSearchNearString("text", "near"),
// doLocalSearchNearGPS("text", lat, lng), isLocalSearchComplete() and
// getLocalSearchResults(); any other statement answers nil. Answers are
// Placemark XML (code 200; Accuracy 1 country, 2 province, 4 city).
#pragma once

#include "Location/GLocalSearch.h"

#include <memory>
#include <string>
#include <vector>

class PlaceGazetteer;
struct GazetteerPlace;

class GazetteerSearchPage : public ScriptPage {
public:
    explicit GazetteerSearchPage(std::shared_ptr<const PlaceGazetteer> gazetteer) : mGazetteer(std::move(gazetteer)) {}
    Ref<NSString> stringByEvaluatingJavaScriptFromString(const Ref<NSString> &script) override;

    // Places of a text "name[, larger place ...]": those named so whose larger places hold the other names.
    std::vector<const GazetteerPlace *> placesForText(const std::string &text) const;
    static std::string placemarkXML(const std::vector<const GazetteerPlace *> &places);

private:
    void localSearch(const std::string &text, double latitude, double longitude);

    std::shared_ptr<const PlaceGazetteer> mGazetteer;
    std::string mGeocodeAnswer, mSearchAnswer;
    bool mGeocodeDone = false, mSearchDone = false;
};
