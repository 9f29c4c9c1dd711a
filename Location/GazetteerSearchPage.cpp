#include "Location/GazetteerSearchPage.h"

#include "Location/PageScriptCall.h"
#include "Location/PlaceGazetteer.h"
#include "Utils/PlaceGeometry.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace {

std::string trimmed(const std::string &s) {
    const size_t first = s.find_first_not_of(" \t");
    if (first == std::string::npos) return {};
    return s.substr(first, s.find_last_not_of(" \t") - first + 1);
}

std::vector<std::string> commaParts(const std::string &text) {
    std::vector<std::string> parts;
    size_t at = 0;
    for (size_t comma; (comma = text.find(',', at)) != std::string::npos; at = comma + 1)
        parts.push_back(trimmed(text.substr(at, comma - at)));
    parts.push_back(trimmed(text.substr(at)));
    parts.erase(std::remove(parts.begin(), parts.end(), std::string()), parts.end());
    return parts;
}

std::string xmlEscaped(const std::string &s) {
    std::string out;
    for (char c : s) {
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += "&quot;"; break;
        default: out += c;
        }
    }
    return out;
}

std::string element(const char *name, const std::string &text) {
    return text.empty() ? std::string() : "<" + std::string(name) + ">" + xmlEscaped(text) + "</" + name + ">";
}

// The level names of a place: country, province and city of its chain.
struct Levels {
    std::string country, province, city;
    int accuracy = 0;
};

Levels levelsOf(const GazetteerPlace *place) {
    Levels l;
    for (const GazetteerPlace *p : PlaceGazetteer::chainOf(place)) {
        if (p->type == 1) l.country = p->name, l.accuracy = std::max(l.accuracy, 1);
        if (p->type == 2) l.province = p->name, l.accuracy = std::max(l.accuracy, 2);
        if (p->type == 16) l.city = p->name, l.accuracy = std::max(l.accuracy, 4);
    }
    return l;
}

}  // namespace

std::vector<const GazetteerPlace *> GazetteerSearchPage::placesForText(const std::string &text) const {
    std::vector<std::string> parts = commaParts(text);
    if (!mGazetteer || parts.empty()) return {};
    std::vector<const GazetteerPlace *> found;
    for (const GazetteerPlace *place : mGazetteer->placesNamed(parts.front())) {
        std::vector<const GazetteerPlace *> chain = PlaceGazetteer::chainOf(place);
        bool held = true;
        for (size_t i = 1; i < parts.size() && held; ++i) {
            const std::string folded = PlaceGazetteer::foldedName(parts[i]);
            held = std::any_of(chain.begin(), chain.end() - 1, [&](auto *p) { return PlaceGazetteer::hasFoldedName(*p, folded); });
        }
        if (held) found.push_back(place);
    }
    return found;
}

std::string GazetteerSearchPage::placemarkXML(const std::vector<const GazetteerPlace *> &places) {
    std::string xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?><kml><Response><Status><code>200</code></Status>";
    for (const GazetteerPlace *place : places) {
        const Levels l = levelsOf(place);
        std::string address = l.city;
        for (const std::string *part : {&l.province, &l.country})
            if (!part->empty()) address += (address.empty() ? "" : ", ") + *part;
        char coordinates[64];
        std::snprintf(coordinates, sizeof coordinates, "%.6f,%.6f,0", place->longitude, place->latitude);
        xml += "<Placemark>" + element("Address", address) + "<AddressDetails Accuracy=\"" + std::to_string(l.accuracy) +
               "\">" + element("CountryNameCode", l.country) + element("AdministrativeAreaName", l.province) +
               element("LocalityName", l.city) + "</AddressDetails><Point>" + element("coordinates", coordinates) +
               "</Point></Placemark>";
    }
    return xml + "</Response></kml>";
}

void GazetteerSearchPage::localSearch(const std::string &text, double latitude, double longitude) {
    std::vector<const GazetteerPlace *> found = placesForText(text);
    if (PlaceIsValidPosition(latitude, longitude))
        std::stable_sort(found.begin(), found.end(), [&](auto *a, auto *b) {
            return PlaceGazetteer::distanceKm(latitude, longitude, a->latitude, a->longitude) <
                   PlaceGazetteer::distanceKm(latitude, longitude, b->latitude, b->longitude);
        });
    mSearchAnswer = placemarkXML(found);
    mSearchDone = true;
}

Ref<NSString> GazetteerSearchPage::stringByEvaluatingJavaScriptFromString(const Ref<NSString> &script) {
    PageScriptCall call;
    if (!script || !PageScriptCall::parse(script->UTF8String(), call)) return nullptr;
    auto answer = [](const std::string &s) { return NSString::stringWithUTF8String(s); };
    if (call.name == "isPageLoaded") return "true"_ns;
    if (call.name == "geocodeAddress" && call.strings.size() == 1) {
        mGeocodeAnswer = placemarkXML(placesForText(call.strings[0]));
        mGeocodeDone = true;
        return ""_ns;
    }
    if (call.name == "isGeocodeComplete") return mGeocodeDone ? "true"_ns : "false"_ns;
    if (call.name == "getGeocodeResult") return mGeocodeDone ? (mGeocodeDone = false, answer(mGeocodeAnswer)) : nullptr;
    if (call.name == "doLocalSearchNearString" && call.strings.size() == 2) {
        // The place to search near: "lat, lng", else a place text.
        float latitude = NAN, longitude = NAN;
        if (call.strings[1].find_first_not_of("0123456789.,- +") == std::string::npos)
            PlaceStringToLatLng(call.strings[1], &latitude, &longitude);
        else if (auto near = placesForText(call.strings[1]); !near.empty())
            latitude = float(near.front()->latitude), longitude = float(near.front()->longitude);
        localSearch(call.strings[0], latitude, longitude);
        return ""_ns;
    }
    if (call.name == "doLocalSearchNearGPS" && call.strings.size() == 1 && call.numbers.size() == 2) {
        localSearch(call.strings[0], call.numbers[0], call.numbers[1]);
        return ""_ns;
    }
    if (call.name == "isLocalSearchComplete") return mSearchDone ? "true"_ns : "false"_ns;
    if (call.name == "getLocalSearchResults") return mSearchDone ? (mSearchDone = false, answer(mSearchAnswer)) : nullptr;
    return nullptr;
}
