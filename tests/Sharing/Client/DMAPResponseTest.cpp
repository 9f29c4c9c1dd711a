// Answers built byte by byte here (not by our encoder) through the client's readers.
#include "Sharing/Client/DMAPResponse.h"

#include <gtest/gtest.h>

namespace {

using Bytes = std::vector<uint8_t>;

Bytes U32Bytes(uint32_t value) {
    return {uint8_t(value >> 24), uint8_t(value >> 16), uint8_t(value >> 8), uint8_t(value)};
}

Bytes Item(const char* code, const Bytes& payload) {
    Bytes out(code, code + 4);
    Bytes length = U32Bytes(uint32_t(payload.size()));
    out.insert(out.end(), length.begin(), length.end());
    out.insert(out.end(), payload.begin(), payload.end());
    return out;
}

Bytes Text(const char* code, const std::string& text) { return Item(code, Bytes(text.begin(), text.end())); }
Bytes Number(const char* code, uint32_t value) { return Item(code, U32Bytes(value)); }

Bytes Cat(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const Bytes& part : parts) out.insert(out.end(), part.begin(), part.end());
    return out;
}

TEST(DMAPResponseTest, ServerInfo) {
    auto info = DMAPResponse::parseServerInfo(Item(
        "msrv", Cat({Number("mstt", 200), Number("mpro", 0x20000), Number("ppro", 0x10001), Text("minm", "Lib"),
                     Item("mslr", {0}), Number("mstm", 1800), Item("msau", {0xFE})})));
    ASSERT_TRUE(info);
    EXPECT_EQ(info->number("dmap.protocolversion"), 0x10001u);
    EXPECT_EQ(info->number("dmap.isLoginRequired"), 1u);  // mslr 0 still reads true
    EXPECT_EQ(info->number("dmap.timeoutinterval"), 1800u);
    EXPECT_EQ(int64_t(info->number("dmap.authenticationmethod")), -2);
    EXPECT_EQ(info->text("dmap.itemname"), "Lib");

    EXPECT_FALSE(DMAPResponse::parseServerInfo(Item("msrv", Number("mstt", 200))));  // no ppro
    EXPECT_FALSE(DMAPResponse::parseServerInfo(Item("msrv", Cat({Number("mstt", 500), Number("ppro", 1)}))));
    auto other = DMAPResponse::parseServerInfo(Item("mlog", Number("mstt", 200)));
    ASSERT_TRUE(other);
    EXPECT_TRUE(other->values.empty());
}

TEST(DMAPResponseTest, LoginAndUpdate) {
    auto login = DMAPResponse::parseLogin(Item("mlog", Cat({Number("mstt", 200), Number("mlid", 77)})));
    ASSERT_TRUE(login);
    EXPECT_EQ(login->number("dmap.sessionid"), 77u);
    EXPECT_FALSE(DMAPResponse::parseLogin(Item("mlog", Cat({Number("mstt", 200), Number("mlid", 0)}))));
    EXPECT_FALSE(DMAPResponse::parseLogin(Item("mlog", Number("mlid", 5))));

    EXPECT_EQ(DMAPResponse::parseUpdate(Item("mupd", Cat({Number("mstt", 200), Number("musr", 9)}))), 9u);
    EXPECT_FALSE(DMAPResponse::parseUpdate(Item("mupd", Cat({Number("mstt", 404), Number("musr", 9)}))));
    EXPECT_FALSE(DMAPResponse::parseUpdate(Item("mupd", Number("mstt", 200))));
}

TEST(DMAPResponseTest, DatabasesAndContainers) {
    Bytes listing = Item("mlcl", Cat({Item("mlit", Cat({Number("miid", 1), Text("minm", "Lib"), Number("mimc", 5)})),
                                      Item("mlit", Text("minm", "no id")),
                                      Item("mlit", Number("miid", 3))}));
    auto databases = DMAPResponse::parseDatabases(Item("avdb", Cat({Number("mstt", 200), Item("muty", {0}), listing})));
    ASSERT_TRUE(databases);
    ASSERT_EQ(databases->list("dmap.databases").size(), 1u);  // an item without id ends the listing
    EXPECT_EQ(databases->list("dmap.databases")[0].number("dmap.itemcount"), 5u);
    EXPECT_FALSE(DMAPResponse::parseDatabases(Item("avdb", Cat({Number("mstt", 500), listing}))));

    Bytes plain = Item("mlcl", Cat({Item("mlit", Number("miid", 40)), Item("mlit", Number("miid", 41))}));
    auto containers = DMAPResponse::parseContainers(Item("aply", Cat({Number("mstt", 200), plain})));
    ASSERT_TRUE(containers);
    EXPECT_EQ(containers->number("dmap.basecontainerid"), 40u);
    Bytes marked = Item("mlcl", Cat({Item("mlit", Number("miid", 40)),
                                     Item("mlit", Cat({Number("miid", 41), Item("abpl", {1})}))}));
    containers = DMAPResponse::parseContainers(Item("aply", Cat({Number("mstt", 200), marked})));
    ASSERT_TRUE(containers);
    EXPECT_EQ(containers->number("dmap.basecontainerid"), 41u);
}

TEST(DMAPResponseTest, PhotoItems) {
    std::string longName(300, 'n');
    Bytes large = Item("plsz", {0, 0, 0, 1, 0, 0, 0, 2});
    for (bool largeFirst : {false, true}) {
        Bytes photo = Item("mlit", Cat({Number("miid", 9), largeFirst ? large : Number("pifs", 7),
                                        largeFirst ? Number("pifs", 7) : large, Text("minm", longName),
                                        Text("pcmt", longName), Text("pasp", "1.5"), Text("pimf", "IMG.JPG")}));
        auto items = DMAPResponse::parseContainerItems(Item("apso", Cat({Number("mstt", 200), Item("mlcl", photo)})));
        ASSERT_TRUE(items);
        ASSERT_EQ(items->list("dmap.items").size(), 1u);
        const DMAPDict& item = items->list("dmap.items")[0];
        EXPECT_EQ(item.number("dpap.imagefilesize"), 0x100000002ull);
        EXPECT_EQ(item.text("dmap.itemname").size(), 255u);
        EXPECT_EQ(item.text("dpap.imagecomments").size(), 300u);
        EXPECT_FLOAT_EQ(item.values.at("dpap.aspectratio").real, 1.5f);
    }
    // A required number of the wrong length drops the item (and ends the listing).
    Bytes bad = Item("mlit", Cat({Number("miid", 9), Item("pwth", {1, 2, 3})}));
    auto items = DMAPResponse::parseContainerItems(Item("apso", Cat({Number("mstt", 200), Item("mlcl", bad)})));
    ASSERT_TRUE(items);
    EXPECT_TRUE(items->list("dmap.items").empty());
}

TEST(DMAPResponseTest, EntriesOutsideTheirContainerRefuseTheAnswer) {
    // pfdt-like length 0xFFFFFFFF inside an item; an item running past its listing.
    Bytes huge = Cat({Bytes{'m', 'l', 'i', 't'}, U32Bytes(20), Number("miid", 1), Bytes{'p', 'i', 'm', 'f'},
                      U32Bytes(0xFFFFFFFF)});
    EXPECT_FALSE(DMAPResponse::parseContainerItems(Item("apso", Cat({Number("mstt", 200), Item("mlcl", huge)}))));
    Bytes past = Cat({Bytes{'m', 'l', 'c', 'l'}, U32Bytes(8), Bytes{'m', 'l', 'i', 't'}, U32Bytes(12), Number("miid", 1)});
    EXPECT_FALSE(DMAPResponse::parseDatabases(Item("avdb", Cat({Number("mstt", 200), past}))));
    EXPECT_FALSE(DMAPResponse::parseLogin(Bytes{'m', 'l', 'o', 'g', 0xFF, 0xFF, 0xFF, 0xF0}));
    // The same after a good item: the good item does not save the answer.
    Bytes good = Item("mlit", Number("miid", 2));
    Bytes bad = Cat({Bytes{'m', 'l', 'i', 't'}, U32Bytes(12), Bytes{'m', 'i', 'i', 'd'}, U32Bytes(0xFFFFFFF0),
                     U32Bytes(3)});
    EXPECT_FALSE(DMAPResponse::parseContainerItems(Item("apso", Cat({Number("mstt", 200), Item("mlcl", Cat({good, bad}))}))));
}

}  // namespace
