#pragma once
// The sharing server's answers read into values: one dictionary per answer
// whose keys are the content codes' long names ("dmap.itemid", ...). Every
// entry must lie inside its container and the body; one that does not refuses
// the whole answer, and nothing past it is read. Codes not listed are skipped.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

struct DMAPDict;

struct DMAPValue {
    enum Kind { Number, Real, Text, List };
    Kind kind = Number;
    uint64_t number = 0;
    float real = 0;
    std::string text;
    std::vector<DMAPDict> list;
};

struct DMAPDict {
    std::map<std::string, DMAPValue> values;

    bool has(const std::string& key) const { return values.count(key) != 0; }
    uint64_t number(const std::string& key) const;  // 0 when absent
    std::string text(const std::string& key) const;  // empty when absent
    const std::vector<DMAPDict>& list(const std::string& key) const;  // empty when absent
};

namespace DMAPResponse {
// "/server-info": an answer not starting with "msrv" gives the empty dictionary.
std::optional<DMAPDict> parseServerInfo(const std::vector<uint8_t>& body);
std::optional<DMAPDict> parseLogin(const std::vector<uint8_t>& body);
// The revision of an "/update" answer.
std::optional<uint32_t> parseUpdate(const std::vector<uint8_t>& body);
std::optional<DMAPDict> parseDatabases(const std::vector<uint8_t>& body);
std::optional<DMAPDict> parseContainers(const std::vector<uint8_t>& body);
std::optional<DMAPDict> parseContainerItems(const std::vector<uint8_t>& body);
}  // namespace DMAPResponse
