// IPTC entries put into a JPEG by hand, as the format lays them out: an
// APP13 segment "Photoshop 3.0" holding one 8BIM resource 0x0404 whose data
// are IPTC datasets (0x1C, record, number, 16-bit length, bytes).
#pragma once
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace kr_test {

// One dataset of record 2 (the application record): its number and text.
using IPTCEntry = std::pair<uint8_t, std::string>;
inline constexpr uint8_t kIPTCObjectName = 5, kIPTCKeywords = 25, kIPTCCaption = 120;

inline void putBig(std::vector<uint8_t> &out, uint32_t value, int bytes) {
    for (int shift = 8 * (bytes - 1); shift >= 0; shift -= 8) out.push_back(uint8_t(value >> shift));
}

inline std::vector<uint8_t> iptcSegment(const std::vector<IPTCEntry> &entries) {
    std::vector<uint8_t> iptc = {0x1C, 2, 0, 0, 2, 0, 4};  // record version 4
    for (const auto &[number, text] : entries) {
        iptc.insert(iptc.end(), {0x1C, 2, number});
        putBig(iptc, uint32_t(text.size()), 2);
        iptc.insert(iptc.end(), text.begin(), text.end());
    }
    const std::string signature("Photoshop 3.0\0" "8BIM", 18);
    std::vector<uint8_t> payload(signature.begin(), signature.end());
    payload.insert(payload.end(), {0x04, 0x04, 0, 0});  // resource id, empty name padded to two bytes
    putBig(payload, uint32_t(iptc.size()), 4);
    payload.insert(payload.end(), iptc.begin(), iptc.end());
    if (iptc.size() % 2) payload.push_back(0);
    std::vector<uint8_t> segment = {0xFF, 0xED};
    putBig(segment, uint32_t(payload.size() + 2), 2);
    segment.insert(segment.end(), payload.begin(), payload.end());
    return segment;
}

// The JPEG with the segment placed after its start marker and a JFIF
// segment when there is one.
inline std::vector<uint8_t> jpegWithIPTC(std::vector<uint8_t> jpeg, const std::vector<IPTCEntry> &entries) {
    size_t at = 2;
    if (jpeg.size() > 6 && jpeg[2] == 0xFF && jpeg[3] == 0xE0) at = 4 + (size_t(jpeg[4]) << 8 | jpeg[5]);
    const std::vector<uint8_t> segment = iptcSegment(entries);
    jpeg.insert(jpeg.begin() + long(at), segment.begin(), segment.end());
    return jpeg;
}

}  // namespace kr_test
