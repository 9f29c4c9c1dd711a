// The shared-library object model: order set once, repeated ids dropped,
// photo values from an answer, modification checks.
#include "Sharing/Client/DPAPModel.h"
#include "platform/Foundation/NSException.h"

#include <gtest/gtest.h>

namespace {

std::string ExceptionName(const std::function<void()>& work) {
    try {
        work();
    } catch (const NSExceptionError& error) {
        return error.name()->UTF8String();
    }
    return "none";
}

DMAPDict PhotoValues(uint32_t id, const std::string& name, const std::string& comment = "") {
    DMAPDict values;
    values.values["dmap.itemid"].number = id;
    values.values["dmap.itemname"].kind = DMAPValue::Text;
    values.values["dmap.itemname"].text = name;
    if (!comment.empty()) {
        values.values["dpap.imagecomments"].kind = DMAPValue::Text;
        values.values["dpap.imagecomments"].text = comment;
    }
    return values;
}

TEST(DPAPModelTest, NewPhotoAndModification) {
    DPAPPhoto photo(42);
    EXPECT_EQ(photo.dmapIdString(), "42");
    EXPECT_EQ(photo.pixelWidth(), 0u);
    EXPECT_EQ(photo.imageFormat(), "");
    EXPECT_FALSE(photo.date());
    DPAPPhoto a(1), b(1);
    a.applyItemDictionary(PhotoValues(1, "x", "one"));
    b.applyItemDictionary(PhotoValues(1, "x", "two"));
    EXPECT_TRUE(a.isModified(b));
    b.applyItemDictionary(PhotoValues(1, "x", "one"));
    EXPECT_FALSE(a.isModified(b));
    EXPECT_EQ(a.date().value_or(-1), 0);  // no creation date: 1970
}

TEST(DPAPModelTest, OrderIsSetOnceWithEveryItem) {
    DPAPDatabase database(5);
    EXPECT_EQ(ExceptionName([&] { database.baseContainer(); }), "NSObjectNotAvailableException");
    auto container = std::make_shared<DPAPContainer>(7, &database);
    database.setBaseContainer(container);
    EXPECT_TRUE(container->isBaseContainer());
    auto one = std::make_shared<DPAPPhoto>(1), two = std::make_shared<DPAPPhoto>(2);
    container->addItem(one);
    container->addItem(two);
    EXPECT_EQ(ExceptionName([&] { container->setOrderedItems({one}); }), "NSInvalidArgumentException");
    EXPECT_EQ(ExceptionName([&] { container->setOrderedItems({one, two, one}); }), "NSInvalidArgumentException");
    container->setOrderedItems({two, one});
    EXPECT_EQ(ExceptionName([&] { container->addItem(std::make_shared<DPAPPhoto>(3)); }), "ImplementationHoleException");
    EXPECT_EQ(ExceptionName([&] { container->addItem(nullptr); }), "NSInvalidArgumentException");
    EXPECT_EQ(container->dmapItems()[0], two);
    EXPECT_EQ(container->dmapItemCount(), 2u);
}

TEST(DPAPModelTest, RepeatedItemIdsAreDropped) {
    DPAPDatabase database(5);
    DPAPContainer container(7, &database);
    std::map<uint32_t, std::shared_ptr<DPAPPhoto>> photos;
    auto photoForId = [&](uint32_t id) {
        auto& photo = photos[id];
        if (!photo) photo = std::make_shared<DPAPPhoto>(id);
        return photo;
    };
    container.loadItems({PhotoValues(1, "first"), PhotoValues(2, "b"), PhotoValues(1, "again"), PhotoValues(3, "c")},
                        photoForId);
    ASSERT_EQ(container.dmapItems().size(), 3u);
    EXPECT_EQ(container.dmapItems()[0]->dmapName(), "first");
    EXPECT_EQ(container.dmapItems()[2]->dmapId(), 3u);
}

}  // namespace

namespace {

TEST(DPAPModelTest, Metaclasses) {
    DPAPPhoto photo(9);
    photo.applyItemDictionary(PhotoValues(9, "nine"));
    const DPAPMetaclass& metaclass = photo.dmapMetaclass();
    EXPECT_EQ(metaclass.fields(), (std::vector<std::string>{"dmap.itemid", "dmap.itemname", "dpap.aspectratio",
                                                            "dpap.imagefilename"}));
    DMAPDict values = metaclass.dmapValuesForMetaFields({"dmap.itemid", "dmap.unknown"}, photo);
    ASSERT_EQ(values.values.size(), 1u);
    EXPECT_EQ(values.number("dmap.itemid"), 9u);
    DPAPDatabase database(1);
    EXPECT_EQ(database.dmapMetaclass().fields(), (std::vector<std::string>{"dmap.itemid", "dmap.itemname"}));
    auto container = std::make_shared<DPAPContainer>(3, &database);
    container->addItem(std::make_shared<DPAPPhoto>(1));
    auto listed = container->dmapMetaclass().dmapValuesForMetaFields({"dmap.itemcount", "dmap.itemname"},
                                                                     {container, container});
    ASSERT_EQ(listed.size(), 2u);
    EXPECT_EQ(listed[1].number("dmap.itemcount"), 1u);
}

}  // namespace

TEST(DPAPModelTest, SettersWithoutAValueKeepTheField) {
    DPAPPhoto photo(9);
    photo.setPixelWidth(640), photo.setRating(60), photo.setImageFilename(std::string("IMG_9.JPG"));
    photo.setDate(int64_t(86400)), photo.setAspectRatio(1.5f), photo.setFileSize(uint64_t(5000000000));
    photo.setPixelWidth(std::nullopt), photo.setRating(std::nullopt), photo.setImageFilename(std::nullopt);
    photo.setDate(std::nullopt), photo.setAspectRatio(std::nullopt), photo.setFileSize(std::nullopt);
    EXPECT_EQ(photo.pixelWidth(), 640u);
    EXPECT_EQ(photo.rating(), 60u);
    EXPECT_EQ(photo.imageFilename(), "IMG_9.JPG");
    EXPECT_EQ(photo.date().value_or(-1), 86400);
    EXPECT_FLOAT_EQ(photo.dpapAspectRatio(), 1.5f);
    EXPECT_EQ(photo.dpapFileSize(), 5000000000u);
}

TEST(DPAPModelTest, ItemsByTheirIdText) {
    DPAPDatabase database(5);
    auto container = std::make_shared<DPAPContainer>(7, &database);
    auto photo = std::make_shared<DPAPPhoto>(42);
    container->addItem(photo);
    container->setOrderedItems({photo});
    struct Case {
        const char* text;
        bool found;
    } cases[] = {{"42", true}, {"042", true}, {"43", false}, {"", false}, {"4x", false}, {"-42", false},
                 {" 42", false}, {"4294967338", false}, {"99999999999", false}};
    for (const Case& c : cases) EXPECT_EQ(container->itemWithIdString(c.text) == photo, c.found) << c.text;
    EXPECT_EQ(container->orderedItems(), container->dmapItems());
}
