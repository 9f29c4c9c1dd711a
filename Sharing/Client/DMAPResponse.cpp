#include "Sharing/Client/DMAPResponse.h"

#include "Sharing/Client/DMAPValues.h"
#include "Sharing/DMAP/ShContentBuffer.h"

#include <cstdlib>
#include <functional>

namespace {

using DMAP::codeOf;

// How one entry is read.
enum class Read {
    Number,          // kept when readable
    NumberRequired,  // unreadable: the item or answer is refused
    Name,            // text cut at 255 units
    Comment,         // text not cut
    Real,            // a text's float value
    Flag,            // presence means 1
    SignedByte,      // the first byte, signed
    FileSize,        // 32-bit size, not stored once a large size was read
    LargeSize,       // 64-bit size; another length refuses the item
    BaseMarker,      // marks the base container
};

struct Rule {
    uint32_t code;
    const char* key;
    Read read;
};

const Rule kServerInfoRules[] = {
    {codeOf("minm"), "dmap.itemname", Read::Name},
    {codeOf("msal"), "dmap.isAutoLogoutSupported", Read::Flag},
    {codeOf("msau"), "dmap.authenticationmethod", Read::SignedByte},
    {codeOf("msbr"), "dmap.isBrowseSupported", Read::Flag},
    {codeOf("msdc"), "dmap.databasecount", Read::Number},
    {codeOf("msex"), "dmap.isExtensionsSupported", Read::Flag},
    {codeOf("msix"), "dmap.isIndexSupported", Read::Flag},
    {codeOf("mslr"), "dmap.isLoginRequired", Read::Flag},
    {codeOf("mspi"), "dmap.isPersistentIDsSupported", Read::Flag},
    {codeOf("msqy"), "dmap.isQuerySupported", Read::Flag},
    {codeOf("msrs"), "dmap.isResolveSupported", Read::Flag},
    {codeOf("mstm"), "dmap.timeoutinterval", Read::NumberRequired},
    {codeOf("msup"), "dmap.isUpdateSupported", Read::Flag},
    {codeOf("ppro"), "dmap.protocolversion", Read::NumberRequired},
};

const Rule kDatabaseRules[] = {
    {codeOf("mctc"), "dmap.containercount", Read::Number},
    {codeOf("miid"), "dmap.itemid", Read::NumberRequired},
    {codeOf("mimc"), "dmap.itemcount", Read::Number},
    {codeOf("minm"), "dmap.itemname", Read::Name},
};

const Rule kContainerRules[] = {
    {codeOf("abpl"), "", Read::BaseMarker},
    {codeOf("mctc"), "dmap.containercount", Read::Number},
    {codeOf("miid"), "dmap.itemid", Read::NumberRequired},
    {codeOf("mimc"), "dmap.itemcount", Read::Number},
    {codeOf("minm"), "dmap.itemname", Read::Name},
};

const Rule kPhotoRules[] = {
    {codeOf("miid"), "dmap.itemid", Read::NumberRequired},
    {codeOf("minm"), "dmap.itemname", Read::Name},
    {codeOf("pasp"), "dpap.aspectratio", Read::Real},
    {codeOf("pcmt"), "dpap.imagecomments", Read::Comment},
    {codeOf("pfmt"), "dpap.imageformat", Read::Name},
    {codeOf("phgt"), "dpap.imagepixelheight", Read::NumberRequired},
    {codeOf("picd"), "dpap.creationdate", Read::NumberRequired},
    {codeOf("pifs"), "dpap.imagefilesize", Read::FileSize},
    {codeOf("pimf"), "dpap.imagefilename", Read::Name},
    {codeOf("plsz"), "dpap.imagefilesize", Read::LargeSize},
    {codeOf("prat"), "dpap.imagerating", Read::NumberRequired},
    {codeOf("pwth"), "dpap.imagepixelwidth", Read::NumberRequired},
};

template <size_t N>
const Rule* FindRule(const Rule (&rules)[N], uint32_t code) {
    for (const Rule& rule : rules)
        if (rule.code == code) return &rule;
    return nullptr;
}

DMAPValue NumberValue(uint64_t number) {
    DMAPValue value;
    value.number = number;
    return value;
}

// Reads the body in place; every entry is checked against its container.
class Reader {
public:
    explicit Reader(const std::vector<uint8_t>& body)
        : mBuffer(const_cast<uint8_t*>(body.data()), uint32_t(body.size()), true), mSize(body.size()) {}

    uint64_t size() const { return mSize; }
    ShContentBuffer& buffer() { return mBuffer; }

    // The top-level item: its code must be the expected one with a length
    // other than 0, lying inside the body. Answers its end.
    std::optional<uint64_t> top(uint32_t expected) {
        uint32_t code = 0, length = 0;
        if (!mBuffer.readItemHeader(mSize, &code, &length) || code != expected || length == 0) return std::nullopt;
        return mBuffer.position() + length;
    }

    // Calls visit(code, length) for each entry up to end, then moves to the
    // entry's end. false: an entry did not fit, or visit refused.
    bool forEach(uint64_t end, const std::function<bool(uint32_t, uint32_t)>& visit) {
        while (mBuffer.position() < end) {
            uint32_t code = 0, length = 0;
            if (!mBuffer.readItemHeader(end, &code, &length)) return false;
            uint64_t entryEnd = mBuffer.position() + length;
            if (!visit(code, length)) return false;
            if (mBuffer.position() > entryEnd) return false;
            mBuffer.skip(uint32_t(entryEnd - mBuffer.position()));
        }
        return true;
    }

    // One entry by its rule into the dictionary; false refuses.
    bool readRule(const Rule& rule, uint32_t length, DMAPDict& into, bool& largeSizeSeen, bool& baseMarked) {
        switch (rule.read) {
        case Read::Number:
        case Read::NumberRequired:
        case Read::FileSize: {
            uint32_t number = 0;
            if (!mBuffer.readInteger(length, &number)) return rule.read == Read::Number;
            if (rule.read != Read::FileSize || !largeSizeSeen) into.values[rule.key] = NumberValue(number);
            return true;
        }
        case Read::LargeSize: {
            uint64_t number = 0;
            if (!mBuffer.readInteger(length, &number)) return false;
            into.values[rule.key] = NumberValue(number);
            largeSizeSeen = true;
            return true;
        }
        case Read::Flag:
            into.values[rule.key] = NumberValue(1);
            return true;
        case Read::SignedByte:
            if (length >= 1) into.values[rule.key] = NumberValue(uint64_t(int64_t(int8_t(mBuffer.readInt8()))));
            return true;
        case Read::BaseMarker:
            baseMarked = true;
            return true;
        case Read::Name:
        case Read::Comment:
        case Read::Real:
            readText(rule, length, into);
            return true;
        }
        return true;
    }

    // The status entry: true only for a readable 200.
    bool readStatus(uint32_t length) {
        uint32_t status = 0;
        return mBuffer.readInteger(length, &status) && status == 200;
    }

private:
    void readText(const Rule& rule, uint32_t length, DMAPDict& into) {
        const uint8_t* bytes = mBuffer.readBytes(length);
        if (!bytes) return;
        std::string text = DMAP::textFromUTF8(bytes, length, rule.read == Read::Comment ? 0 : 255);
        if (text.empty()) return;
        DMAPValue value;
        if (rule.read == Read::Real) {
            value.kind = DMAPValue::Real;
            value.real = std::strtof(text.c_str(), nullptr);
        } else {
            value.kind = DMAPValue::Text;
            value.text = std::move(text);
        }
        into.values[rule.key] = std::move(value);
    }

    ShContentBuffer mBuffer;
    uint64_t mSize;
};

// One listing item ("mlit") by the rules into out; out stays empty when the
// item has no id or a required entry is unreadable. false: an entry does not
// fit the item, which refuses the whole answer.
template <size_t N>
bool ReadItem(Reader& reader, uint32_t code, uint32_t length, const Rule (&rules)[N], std::optional<DMAPDict>& out) {
    out.reset();
    if (code != codeOf("mlit") || length == 0) return true;
    uint64_t end = reader.buffer().position() + length;
    DMAPDict item;
    bool largeSizeSeen = false, baseMarked = false, readable = true;
    bool fits = reader.forEach(end, [&](uint32_t entry, uint32_t entryLength) {
        const Rule* rule = FindRule(rules, entry);
        if (rule && readable) readable = reader.readRule(*rule, entryLength, item, largeSizeSeen, baseMarked);
        return true;
    });
    if (!fits) return false;
    if (!readable || !item.has("dmap.itemid")) return true;
    if (baseMarked && item.number("dmap.itemid") != 0)
        item.values["dmap.basecontainerid"] = NumberValue(item.number("dmap.itemid"));
    out = std::move(item);
    return true;
}

// A listing answer: top code, status, and the "mlcl" items read by rules.
// A refused item ends the listing; the items before it are kept.
template <size_t N>
std::optional<DMAPDict> ReadListing(const std::vector<uint8_t>& body, uint32_t topCode, const char* listKey,
                                    const Rule (&rules)[N]) {
    Reader reader(body);
    auto end = reader.top(topCode);
    if (!end) return std::nullopt;
    DMAPDict answer;
    bool statusOK = false;
    bool read = reader.forEach(*end, [&](uint32_t code, uint32_t length) {
        if (code == codeOf("mstt")) return statusOK = reader.readStatus(length);
        if (code != codeOf("mlcl")) return true;
        DMAPValue items;
        items.kind = DMAPValue::List;
        uint64_t listEnd = reader.buffer().position() + length;
        bool ended = false;
        bool fits = reader.forEach(listEnd, [&](uint32_t itemCode, uint32_t itemLength) {
            std::optional<DMAPDict> item;
            if (!ReadItem(reader, itemCode, itemLength, rules, item)) return false;
            if (item && !ended) items.list.push_back(std::move(*item));
            else ended = true;
            return true;
        });
        answer.values[listKey] = std::move(items);
        return fits;
    });
    if (!read || !statusOK) return std::nullopt;
    return answer;
}

}  // namespace

uint64_t DMAPDict::number(const std::string& key) const {
    auto found = values.find(key);
    return found == values.end() ? 0 : found->second.number;
}

std::string DMAPDict::text(const std::string& key) const {
    auto found = values.find(key);
    return found == values.end() ? std::string() : found->second.text;
}

const std::vector<DMAPDict>& DMAPDict::list(const std::string& key) const {
    static const std::vector<DMAPDict> none;
    auto found = values.find(key);
    return found == values.end() ? none : found->second.list;
}

std::optional<DMAPDict> DMAPResponse::parseServerInfo(const std::vector<uint8_t>& body) {
    Reader reader(body);
    DMAPDict info;
    uint32_t code = 0, length = 0;
    if (body.size() < 8) return info;
    ShContentBuffer& buffer = reader.buffer();
    code = buffer.readInt32();
    length = buffer.readInt32();
    if (code != codeOf("msrv") || length == 0) return info;
    if (length > reader.size() - 8) return std::nullopt;
    bool statusOK = false, largeSizeSeen = false, baseMarked = false;
    bool read = reader.forEach(8 + uint64_t(length), [&](uint32_t entry, uint32_t entryLength) {
        if (entry == codeOf("mstt")) return statusOK = reader.readStatus(entryLength);
        const Rule* rule = FindRule(kServerInfoRules, entry);
        return !rule || reader.readRule(*rule, entryLength, info, largeSizeSeen, baseMarked);
    });
    if (!read || !statusOK || !info.has("dmap.protocolversion")) return std::nullopt;
    return info;
}

std::optional<DMAPDict> DMAPResponse::parseLogin(const std::vector<uint8_t>& body) {
    Reader reader(body);
    auto end = reader.top(codeOf("mlog"));
    if (!end) return std::nullopt;
    DMAPDict answer;
    bool statusOK = false;
    bool read = reader.forEach(*end, [&](uint32_t code, uint32_t length) {
        if (code == codeOf("mstt")) return statusOK = reader.readStatus(length);
        uint32_t session = 0;
        if (code == codeOf("mlid") && reader.buffer().readInteger(length, &session))
            answer.values["dmap.sessionid"] = NumberValue(session);
        return true;
    });
    if (!read || !statusOK || answer.number("dmap.sessionid") == 0) return std::nullopt;
    return answer;
}

std::optional<uint32_t> DMAPResponse::parseUpdate(const std::vector<uint8_t>& body) {
    if (body.size() < 32) return std::nullopt;
    Reader reader(body);
    ShContentBuffer& buffer = reader.buffer();
    if (DMAP::readContentCode(buffer) != codeOf("mupd") || DMAP::readU32(buffer) != 24) return std::nullopt;
    if (DMAP::readU32(buffer, codeOf("mstt")) != 200) return std::nullopt;
    return DMAP::readU32(buffer, codeOf("musr"));
}

std::optional<DMAPDict> DMAPResponse::parseDatabases(const std::vector<uint8_t>& body) {
    return ReadListing(body, codeOf("avdb"), "dmap.databases", kDatabaseRules);
}

std::optional<DMAPDict> DMAPResponse::parseContainers(const std::vector<uint8_t>& body) {
    auto answer = ReadListing(body, codeOf("aply"), "dmap.containers", kContainerRules);
    if (!answer) return answer;
    const auto& containers = answer->list("dmap.containers");
    uint64_t base = 0;
    for (const DMAPDict& container : containers)
        if (container.has("dmap.basecontainerid")) base = container.number("dmap.basecontainerid");
    if (base == 0 && !containers.empty()) base = containers.front().number("dmap.itemid");
    if (!containers.empty()) answer->values["dmap.basecontainerid"] = NumberValue(base);
    return answer;
}

std::optional<DMAPDict> DMAPResponse::parseContainerItems(const std::vector<uint8_t>& body) {
    return ReadListing(body, codeOf("apso"), "dmap.items", kPhotoRules);
}
