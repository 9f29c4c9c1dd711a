#include "Location/LocalGazetteerService.h"

#include "Location/LocationLookupURLs.h"

#include <nlohmann/json.hpp>

#include <cstdlib>

namespace {

constexpr const char *kReversePath = "/mg/boundary/js";
constexpr const char *kRecordPath = "/mg/boundary/rest/pid/";

GeocodeResponse status(int code) { return GeocodeResponse{code, std::string()}; }

std::map<std::string, std::string> parseQuery(const std::string &text) {
    std::map<std::string, std::string> query;
    size_t start = 0;
    while (start <= text.size()) {
        size_t end = text.find('&', start);
        if (end == std::string::npos) end = text.size();
        std::string pair = text.substr(start, end - start);
        size_t equals = pair.find('=');
        if (equals != std::string::npos) query[pair.substr(0, equals)] = pair.substr(equals + 1);
        start = end + 1;
    }
    return query;
}

bool readNumber(const std::map<std::string, std::string> &query, const char *name, double &value) {
    auto found = query.find(name);
    if (found == query.end() || found->second.empty()) return false;
    char *end = nullptr;
    value = std::strtod(found->second.c_str(), &end);
    return *end == '\0';
}

// "attr=id,con(...,lang_en:de:fr,...)": the languages asked, English first.
std::vector<std::string> languagesOf(const std::map<std::string, std::string> &query) {
    std::vector<std::string> languages;
    auto attr = query.find("attr");
    size_t at = attr == query.end() ? std::string::npos : attr->second.find("lang_");
    if (at == std::string::npos) return {"en"};
    std::string list = attr->second.substr(at + 5, attr->second.find_first_of(",)", at) - at - 5);
    for (size_t start = 0; start <= list.size();) {
        size_t end = list.find(':', start);
        if (end == std::string::npos) end = list.size();
        if (end > start) languages.push_back(list.substr(start, end - start));
        start = end + 1;
    }
    return languages;
}

bool acceptedKey(const std::map<std::string, std::string> &query) {
    auto key = query.find("key");
    return key != query.end() && key->second == LocationLookupURLs::kServiceKey;
}

nlohmann::json entityJSON(const GazetteerPlace &place, bool lowest, const std::vector<std::string> &languages) {
    nlohmann::json translations = nlohmann::json::array();
    for (const auto &[code, name] : place.names)
        if (std::find(languages.begin(), languages.end(), code) != languages.end())
            translations.push_back({{"code", code}, {"label", name}});
    return {{"id", place.locator},
            {"catid", 0},
            {"typeid", place.type},
            {"label", place.name},
            {"code", "en"},
            {"ver", 1},
            {"cache", lowest},
            {"lang", translations},
            {"centroid", {{"type", "Point"}, {"coordinates", {place.longitude, place.latitude}}}}};
}

}  // namespace

LocalGazetteerService::LocalGazetteerService(std::shared_ptr<const PlaceGazetteer> gazetteer)
    : mGazetteer(std::move(gazetteer)) {}

std::string LocalGazetteerService::answerJSON(const std::vector<const GazetteerPlace *> &chain,
                                              const std::vector<std::string> &languages) {
    nlohmann::json con = nlohmann::json::array();
    for (size_t i = 0; i < chain.size(); ++i) con.push_back(entityJSON(*chain[i], i + 1 == chain.size(), languages));
    return nlohmann::json{{"con", con}}.dump();
}

GeocodeResponse LocalGazetteerService::get(const std::string &url) {
    std::string origin("http://");
    origin += LocationLookupURLs::kLocalHost;
    if (url.compare(0, origin.size(), origin) != 0) return status(404);
    std::string rest = url.substr(origin.size());
    size_t question = rest.find('?');
    std::string path = rest.substr(0, question);
    auto query = parseQuery(question == std::string::npos ? std::string() : rest.substr(question + 1));
    if (!mGazetteer) return status(503);
    if (path == kReversePath) return reverse(query);
    std::string record = kRecordPath;
    if (path.compare(0, record.size(), record) == 0 && path.size() > record.size() + 3 &&
        path.compare(path.size() - 3, 3, ".js") == 0)
        return placeRecord(path.substr(record.size(), path.size() - record.size() - 3), query);
    return status(404);
}

GeocodeResponse LocalGazetteerService::reverse(const std::map<std::string, std::string> &query) const {
    double x = 0, y = 0;
    auto act = query.find("act");
    if (act == query.end() || act->second != "ctg" || !readNumber(query, "x", x) || !readNumber(query, "y", y))
        return status(400);
    if (!acceptedKey(query)) return status(403);
    return GeocodeResponse{200, answerJSON(mGazetteer->lookup(y, x), languagesOf(query))};
}

GeocodeResponse LocalGazetteerService::placeRecord(const std::string &idText,
                                                   const std::map<std::string, std::string> &query) const {
    char *end = nullptr;
    long long id = std::strtoll(idText.c_str(), &end, 10);
    double type = 0;
    if (*end != '\0' || id <= 0 || id > 0x7fffffff || !readNumber(query, "pti", type)) return status(400);
    if (!acceptedKey(query)) return status(403);
    const GazetteerPlace *place = mGazetteer->placeForLocator(uint32_t(id), int(type));
    return GeocodeResponse{200, answerJSON(PlaceGazetteer::chainOf(place), languagesOf(query))};
}
