// Assembly of the gazetteer's places from the readers' tables: countries
// (ISO numeric identifiers), provinces ("CC.admin1"), cities (GeoNames ids)
// and sea areas (DCW tags), each with its names in the service's languages.
#include "PlacesData.h"

#include "Location/PlaceDataFormat.h"

#include <cmath>
#include <deque>
#include <set>

namespace placesdata {
namespace {

using namespace kr::places;

// The catalogs that answer for a service language, best first.
std::vector<std::string> localesFor(const std::string &language) {
    if (language == "no") return {"nb"};
    if (language == "zh-tw") return {"zh_TW"};
    if (language == "pt-br") return {"pt_BR", "pt"};
    return {language};
}

std::string lookUp(const std::map<std::string, Catalog> &catalogs, const std::string &locale, const std::string &id) {
    auto catalog = catalogs.find(locale);
    if (catalog == catalogs.end()) return {};
    auto found = catalog->second.find(id);
    return found == catalog->second.end() ? std::string() : found->second;
}

// Names in the other languages: the first catalog entry found, kept only when it differs from English.
template <class Find>
std::map<std::string, std::string> translations(const std::string &english, Find find) {
    std::map<std::string, std::string> names;
    for (const char *language : kServiceLanguages) {
        if (std::string(language) == "en") continue;
        for (const std::string &locale : localesFor(language)) {
            std::string name = find(locale);
            if (name.empty()) continue;
            if (name != english) names[language] = name;
            break;
        }
    }
    return names;
}

struct Centre {
    double x = 0, y = 0, z = 0;
    void add(double lat, double lon) {
        double p = lat * M_PI / 180, l = lon * M_PI / 180;
        x += std::cos(p) * std::cos(l), y += std::cos(p) * std::sin(l), z += std::sin(p);
    }
    void into(Place &place) const {
        place.latitude = std::atan2(z, std::hypot(x, y)) * 180 / M_PI;
        place.longitude = std::atan2(y, x) * 180 / M_PI;
    }
};

class Assembler {
public:
    explicit Assembler(const Inputs &in) : mIn(in) {}

    Gazetteer run() {
        std::map<std::string, Centre> countryCentres;
        for (const City &c : mIn.cities) countryCentres[c.country].add(c.latitude, c.longitude);
        for (const auto &[code, centre] : countryCentres) addCountry(code, centre);
        for (const City &c : mIn.cities) addProvince(c);
        for (const City &c : mIn.cities) addCity(c);
        for (const SeaArea &sea : mIn.seas) addSea(sea);
        Gazetteer g;
        for (const Place &p : mPlaces) g.places.push_back(p);
        fixParents(g);
        g.seas = mSeas;
        for (auto &entry : g.seas) entry.first = &g.places[indexOf(entry.first)];
        return g;
    }

private:
    Place &add(Place place) {
        if (!mLocators.insert(place.locator).second)
            throw Failure("two places share the identifier " + std::to_string(place.locator) + " (" + place.name + ")");
        mPlaces.push_back(std::move(place));
        return mPlaces.back();
    }

    void addCountry(const std::string &code, const Centre &centre) {
        const City *any = nullptr;
        for (const City &c : mIn.cities)
            if (c.country == code) { any = &c; break; }
        auto iso = mIn.isoCountries.find(code);
        Place p;
        p.type = kPlaceCountry;
        p.locator = code == "US" ? kUnitedStatesLocator : iso != mIn.isoCountries.end() ? iso->second.second : fnv1a31(code);
        p.name = any->countryName;
        p.code = code;
        std::string isoName = iso != mIn.isoCountries.end() ? iso->second.first : std::string();
        // The short ISO name ("United States") finds the country too; the stored name stays GeoNames'.
        if (!isoName.empty() && isoName != p.name) p.aliases.push_back(isoName);
        p.isoName = isoName;
        p.names = translations(p.name, [&](const std::string &locale) {
            std::string n = isoName.empty() ? std::string() : lookUp(mIn.isoCatalogs, locale, isoName);
            return n.empty() ? lookUp(mIn.geonamesCatalogs, locale, code) : n;
        });
        centre.into(p);
        mCountries[code] = &add(std::move(p));
    }

    void addProvince(const City &c) {
        if (c.admin1.empty() || c.state.empty()) return;
        std::string key = c.country + "." + c.admin1;
        auto [it, fresh] = mProvinceCentres.try_emplace(key);
        it->second.add(c.latitude, c.longitude);
        if (!fresh) {
            it->second.into(*mProvinces[key]);
            return;
        }
        Place p;
        p.type = kPlaceProvince;
        p.locator = fnv1a31(key);
        p.name = c.state;
        p.names = translations(p.name, [&](const std::string &l) { return lookUp(mIn.geonamesCatalogs, l, key); });
        p.parent = mCountries.at(c.country);
        it->second.into(p);
        mProvinces[key] = &add(std::move(p));
    }

    void addCity(const City &c) {
        Place p;
        p.type = kPlaceCity;
        p.locator = c.id;
        p.name = c.name;
        std::string id = std::to_string(c.id);
        p.names = translations(p.name, [&](const std::string &l) { return lookUp(mIn.geonamesCatalogs, l, id); });
        p.latitude = c.latitude, p.longitude = c.longitude;
        auto province = mProvinces.find(c.country + "." + c.admin1);
        p.parent = province != mProvinces.end() && !c.state.empty() ? province->second : mCountries.at(c.country);
        add(std::move(p));
    }

    void addSea(const SeaArea &sea) {
        Place p;
        p.type = kPlaceOcean;
        p.locator = fnv1a31(sea.tag);
        p.name = sea.name;
        p.latitude = (sea.south + sea.north) / 2;
        p.longitude = std::remainder((sea.west + sea.east) / 2, 360.0);
        mSeas.emplace_back(&add(std::move(p)), sea);
    }

    size_t indexOf(const Place *p) const {
        for (size_t i = 0; i < mPlaces.size(); ++i)
            if (&mPlaces[i] == p) return i;
        throw Failure("place outside the gazetteer");
    }

    // The copied places point at their copied parents.
    void fixParents(Gazetteer &g) const {
        std::map<const Place *, size_t> index;
        for (size_t i = 0; i < mPlaces.size(); ++i) index[&mPlaces[i]] = i;
        for (Place &p : g.places) {
            if (p.parent) p.parent = &g.places[index.at(p.parent)];
            for (const Place *up = p.parent; up; up = up->parent)
                p.description += (p.description.empty() ? "" : ", ") + up->name;
        }
    }

    const Inputs &mIn;
    std::deque<Place> mPlaces;  // stable addresses while parents are linked
    std::set<uint32_t> mLocators;
    std::map<std::string, const Place *> mCountries;
    std::map<std::string, Place *> mProvinces;
    std::map<std::string, Centre> mProvinceCentres;
    std::vector<std::pair<const Place *, SeaArea>> mSeas;
};

}  // namespace

uint32_t fnv1a31(const std::string &text) {
    uint32_t hash = 2166136261u;
    for (unsigned char c : text) hash = (hash ^ c) * 16777619u;
    return hash & 0x7fffffffu;
}

Gazetteer assembleGazetteer(const Inputs &inputs) { return Assembler(inputs).run(); }

Place regionLabel(const Inputs &in, const Gazetteer &g, const std::string &code) {
    for (const Place &p : g.places)
        if (p.type == kPlaceCountry && p.code == code) return p;
    // A country without cities (Antarctica, small islands): its iso-codes names.
    Place p;
    auto iso = in.isoCountries.find(code);
    if (iso == in.isoCountries.end()) throw Failure("an outline of an unknown country: " + code);
    p.name = iso->second.first;
    p.names = translations(p.name, [&](const std::string &locale) { return lookUp(in.isoCatalogs, locale, p.name); });
    return p;
}

}  // namespace placesdata
