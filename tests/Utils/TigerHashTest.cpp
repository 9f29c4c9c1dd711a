#include "Utils/TigerHash.h"

#include <gtest/gtest.h>

#include <string>

namespace {
struct Vector {
    std::string message;
    const char *hash;
};

// The reference test list of the algorithm, in the reference printing.
std::vector<Vector> referenceVectors() {
    const std::string alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+-";
    return {
        {"", "24F0130C63AC9332 16166E76B1BB925F F373DE2D49584E7A"},
        {"abc", "F258C1E88414AB2A 527AB541FFC5B8BF 935F7B951C132951"},
        {"Tiger", "9F00F599072300DD 276ABB38C8EB6DEC 37790C116F9D2BDF"},
        {alphabet, "87FB2A9083851CF7 470D2CF810E6DF9E B586445034A5A386"},
        {"ABCDEFGHIJKLMNOPQRSTUVWXYZ=abcdefghijklmnopqrstuvwxyz+0123456789",
         "467DB80863EBCE48 8DF1CD1261655DE9 57896565975F9197"},
        {"Tiger - A Fast New Hash Function, by Ross Anderson and Eli Biham",
         "0C410A042968868A 1671DA5A3FD29A72 5EC1E457D3CDB303"},
        {"Tiger - A Fast New Hash Function, by Ross Anderson and Eli Biham, proceedings of Fast Software "
         "Encryption 3, Cambridge.",
         "EBF591D5AFA655CE 7F22894FF87F54AC 89C811B6B0DA3193"},
        {"Tiger - A Fast New Hash Function, by Ross Anderson and Eli Biham, proceedings of Fast Software "
         "Encryption 3, Cambridge, 1996.",
         "3D9AEB03D1BD1A63 57B2774DFD6D5B24 DD68151D503974FC"},
        // Widely published single-line examples, in the same printing.
        {"The quick brown fox jumps over the lazy dog", "F044E6721EA4126D 624CB4F7E2F0B617 75B0C5D2D56DF085"},
        {"Franz jagt im komplett verwahrlosten Taxi quer durch Bayern",
         "26848D6CB62DF44D BE872AB957714B9D 50304A83A5A17A71"},
    };
}
}  // namespace

TEST(TigerHashTest, ReferenceVectorsThroughEveryEntryPoint) {
    for (const auto &v : referenceVectors()) {
        SCOPED_TRACE(v.message.substr(0, 40));
        auto data = NSData::dataWithBytes(v.message.data(), v.message.size());
        EXPECT_EQ(TigerHash::hashOfData(data)->UTF8String(), v.hash);
        EXPECT_EQ(TigerHash::hashOfBytes(v.message.data(), static_cast<int32_t>(v.message.size()))->UTF8String(),
                  v.hash);
        EXPECT_EQ(TigerHash::hashOfString(NSSTR(v.message))->UTF8String(), v.hash);
        EXPECT_EQ(TigerHash::hashOfData(data)->length(), 50u);
    }
}

TEST(TigerHashTest, StringsHashTheirUtf8Bytes) {
    auto text = u"Été – 写真"_ns;
    auto utf8 = text->dataUsingEncoding(NSUTF8StringEncoding);
    EXPECT_TRUE(TigerHash::hashOfString(text)->isEqualToString(TigerHash::hashOfData(utf8)));
}
