#include "Location/LocationLookupURLs.h"

#include <cctype>
#include <cmath>
#include <cstdio>
#include <ctime>

namespace LocationLookupURLs {

std::string dateText(PhotoDate date) {
    char text[32];
    if (date != 0) {
        int32_t year = 0, month = 0, day = 0;
        PhotoDateGetYearMonthDay(date, &year, &month, &day);
        std::snprintf(text, sizeof text, "%d%02d%02d", int(year), int(month), int(day));
    } else {
        std::time_t now = std::time(nullptr);
        std::tm local{};
        localtime_r(&now, &local);
        std::strftime(text, sizeof text, "%y%m%d", &local);
    }
    return text;
}

bool isPlainHostName(const std::string &host) {
    size_t colon = host.find(':');
    std::string name = host.substr(0, colon);
    if (name.empty() || name.size() > 253 || name.front() == '.' || name.front() == '-') return false;
    for (char c : name)
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '-' && c != '.') return false;
    if (colon == std::string::npos) return true;
    std::string port = host.substr(colon + 1);
    if (port.empty() || port.size() > 5) return false;
    for (char c : port)
        if (!std::isdigit(static_cast<unsigned char>(c))) return false;
    return std::stoi(port) > 0 && std::stoi(port) < 65536;
}

std::string serviceOrigin(const std::string &host) {
    if (!isPlainHostName(host)) return {};
    return (host == kLocalHost ? "http://" : "https://") + host;
}

std::string reverseGeocodeURL(const std::string &host, float latitude, float longitude, PhotoDate date,
                              const std::string &key) {
    std::string origin = serviceOrigin(host);
    if (origin.empty()) return {};
    char numbers[128];
    std::snprintf(numbers, sizeof numbers, "x=%.8f&y=%.8f", double(longitude), double(latitude));
    return origin + "/mg/boundary/js?act=ctg&" + numbers + "&fmt=geojson&date=" + dateText(date) +
           "&attr=id,con(id,catid,typeid,label,code," + kLanguageList + ",ver,centroid)&ord=area&poi=25&key=" + key +
           "&v=1";
}

std::string placeRecordURL(const std::string &host, int placeId, int type, const std::string &key) {
    std::string origin = serviceOrigin(host);
    if (origin.empty()) return {};
    return origin + "/mg/boundary/rest/pid/" + std::to_string(placeId) +
           ".js?fmt=geojson&attr=id,con(id,typeid,catid,label,code,ver,centroid," + kLanguageList +
           ")&pti=" + std::to_string(type) + "&key=" + key;
}

}  // namespace LocationLookupURLs
