#include "images/UserData.h"

namespace {
uint32_t be32(const uint8_t *p) {
    return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | uint32_t(p[3]);
}
void appendBE32(std::vector<uint8_t> &out, uint32_t v) {
    for (int shift = 24; shift >= 0; shift -= 8) out.push_back(uint8_t(v >> shift));
}
}  // namespace

std::unique_ptr<UserData> UserData::parse(const uint8_t *bytes, size_t length) {
    auto list = std::make_unique<UserData>();
    size_t at = 0;
    while (at < length) {
        size_t left = length - at;
        if (left == 4 && be32(bytes + at) == 0) break;
        if (left < 8) return nullptr;
        uint32_t size = be32(bytes + at);
        if (size < 8 || size > left) return nullptr;
        const uint8_t *body = bytes + at + 8;
        list->mItems.push_back({be32(bytes + at + 4), std::vector<uint8_t>(body, body + (size - 8))});
        at += size;
    }
    return list;
}

std::vector<uint8_t> UserData::flatten() const {
    std::vector<uint8_t> out;
    for (const auto &item : mItems) {
        appendBE32(out, uint32_t(item.bytes.size() + 8));
        appendBE32(out, item.type);
        out.insert(out.end(), item.bytes.begin(), item.bytes.end());
    }
    return out;
}

const std::vector<uint8_t> *UserData::item(uint32_t type, int index) const {
    for (const auto &item : mItems)
        if (item.type == type && --index == 0) return &item.bytes;
    return nullptr;
}

std::vector<uint8_t> *UserData::item(uint32_t type, int index) {
    return const_cast<std::vector<uint8_t> *>(static_cast<const UserData *>(this)->item(type, index));
}

void UserData::add(uint32_t type, std::vector<uint8_t> bytes) { mItems.push_back({type, std::move(bytes)}); }

int UserData::count(uint32_t type) const {
    int n = 0;
    for (const auto &item : mItems) n += item.type == type;
    return n;
}
