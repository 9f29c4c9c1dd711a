// Readers of the Debian data: GeoNames cities (compiled into libgeonames),
// gettext catalogs, iso-codes countries and the DCW sea-area collections.
#include "PlacesData.h"

#include <gio/gio.h>
#include <nlohmann/json.hpp>

#include <cstring>
#include <fstream>
#include <sstream>

extern "C" GResource *geonames_get_resource(void);

namespace placesdata {
namespace {

constexpr const char *kCitiesResource = "/com/lomiri/geonames/cities.compiled";
// id, name, admin1 code, admin1 name, country code, country name, time zone, population, latitude, longitude
constexpr const char *kCityRecordType = "a(sssssssudd)";

std::string readWholeFile(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw Failure("cannot read " + path);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

uint32_t readLE32(const std::string &bytes, size_t offset) {
    if (offset > bytes.size() || bytes.size() - offset < 4) throw Failure("catalog truncated");
    const auto *p = reinterpret_cast<const unsigned char *>(bytes.data() + offset);
    return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<uint32_t>(p[3]) << 24);
}

std::string catalogString(const std::string &bytes, uint32_t table, uint32_t index) {
    uint32_t length = readLE32(bytes, size_t(table) + size_t(index) * 8);
    uint32_t offset = readLE32(bytes, size_t(table) + size_t(index) * 8 + 4);
    if (offset > bytes.size() || bytes.size() - offset < length) throw Failure("catalog string out of range");
    std::string s(bytes.data() + offset, length);
    return s.substr(0, s.find('\0'));  // the first of plural forms
}

}  // namespace

std::vector<City> readGeoNamesCities() {
    GResource *resource = geonames_get_resource();
    GBytes *bytes = resource ? g_resource_lookup_data(resource, kCitiesResource, G_RESOURCE_LOOKUP_FLAGS_NONE, nullptr)
                             : nullptr;
    if (!bytes) throw Failure("libgeonames holds no city table");
    GVariant *all = g_variant_ref_sink(g_variant_new_from_bytes(G_VARIANT_TYPE(kCityRecordType), bytes, TRUE));
    std::vector<City> cities;
    cities.reserve(g_variant_n_children(all));
    for (gsize i = 0; i < g_variant_n_children(all); ++i) {
        const char *id, *name, *admin1, *state, *country, *countryName, *zone;
        guint32 population;
        City c;
        g_variant_get_child(all, i, "(&s&s&s&s&s&s&sudd)", &id, &name, &admin1, &state, &country, &countryName, &zone,
                            &population, &c.latitude, &c.longitude);
        c.id = static_cast<uint32_t>(std::strtoul(id, nullptr, 10));
        c.name = name, c.admin1 = admin1, c.state = state, c.country = country, c.countryName = countryName;
        if (c.id == 0 || c.country.size() != 2) throw Failure(std::string("unreadable city record ") + id);
        cities.push_back(std::move(c));
    }
    g_variant_unref(all);
    g_bytes_unref(bytes);
    return cities;
}

Catalog readCatalog(const std::string &path) {
    Catalog catalog;
    std::ifstream probe(path);
    if (!probe) return catalog;  // a language without a catalog
    std::string bytes = readWholeFile(path);
    if (readLE32(bytes, 0) != 0x950412deu) throw Failure(path + ": not a little-endian catalog");
    uint32_t count = readLE32(bytes, 8), originals = readLE32(bytes, 12), translations = readLE32(bytes, 16);
    for (uint32_t i = 0; i < count; ++i) {
        std::string id = catalogString(bytes, originals, i);
        std::string text = catalogString(bytes, translations, i);
        if (!id.empty() && !text.empty()) catalog[id] = text;
    }
    return catalog;
}

std::map<std::string, std::pair<std::string, uint32_t>> readIsoCountries(const std::string &jsonPath) {
    auto json = nlohmann::json::parse(readWholeFile(jsonPath));
    std::map<std::string, std::pair<std::string, uint32_t>> countries;
    for (const auto &entry : json.at("3166-1")) {
        uint32_t numeric = static_cast<uint32_t>(std::stoul(entry.at("numeric").get<std::string>()));
        countries[entry.at("alpha_2").get<std::string>()] = {entry.at("name").get<std::string>(), numeric};
    }
    return countries;
}

// "tag: IHO34 Gulf of Guinea" followed by "region: W/E/S/N".
std::vector<SeaArea> readSeaAreas(const std::string &collectionsPath) {
    std::istringstream in(readWholeFile(collectionsPath));
    std::vector<SeaArea> seas;
    std::string line;
    SeaArea current;
    while (std::getline(in, line)) {
        if (line.rfind("tag: IHO", 0) == 0) {
            size_t space = line.find(' ', 5);
            if (space == std::string::npos) throw Failure("sea tag without a name: " + line);
            current = SeaArea{line.substr(5, space - 5), line.substr(space + 1)};
        } else if (line.rfind("region: ", 0) == 0 && !current.tag.empty()) {
            if (std::sscanf(line.c_str() + 8, "%lf/%lf/%lf/%lf", &current.west, &current.east, &current.south,
                            &current.north) != 4)
                throw Failure("unreadable region of " + current.tag);
            seas.push_back(current);
            current = SeaArea{};
        }
    }
    if (seas.empty()) throw Failure(collectionsPath + " holds no sea areas");
    return seas;
}

}  // namespace placesdata
