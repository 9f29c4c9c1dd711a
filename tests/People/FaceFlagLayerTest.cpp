// The name flag and the new-person flag fit themselves to their text: the
// name flag between 60 and 350 points (26 or 66 beside the text), the
// new-person flag 44 beside its message and at most 444.
#include "People/overlay/KRFaceLayers.h"

#include <gtest/gtest.h>

#include <string>

namespace {

Ref<KRPersonToolTipContent> faceNamed(const std::string &name)
{
    auto face = makeRef<KRPersonToolTipContent>();
    face->setFaceName(NSString::stringWithUTF8String(name.c_str()));
    face->setFaceRect(CGRectMake(0.1, 0.1, 0.2, 0.2));
    return face;
}

// The flag's text width as laid out (its text layer is 4 wider).
double textWidth(CATextLayer *text) { return text->frame().size.width - 4; }

}  // namespace

TEST(FaceFlagLayerTest, FlagWidthsFollowTheTextWithinSixtyAndThreeHundredFifty)
{
    auto flag = makeRef<KRFaceFlagLayer>();
    flag->setFrame(CGRectMake(100, 50, 40, 44));
    flag->setFace(faceNamed(""));
    flag->tile();
    const double unknown = textWidth(flag->textLayer());
    ASSERT_GT(unknown, 0);
    EXPECT_DOUBLE_EQ(flag->frame().size.width, std::max(60.0, 26 + unknown));
    EXPECT_FLOAT_EQ(flag->textLayer()->opacity(), 0.5f);
    // Re-centred on the old frame, height kept.
    EXPECT_DOUBLE_EQ(flag->frame().origin.x, std::floor(120 - flag->frame().size.width / 2));
    EXPECT_DOUBLE_EQ(flag->frame().size.height, 44);

    flag->setFace(faceNamed("Al"));
    flag->tile();
    EXPECT_DOUBLE_EQ(flag->frame().size.width, std::max(60.0, 66 + textWidth(flag->textLayer())));
    EXPECT_FLOAT_EQ(flag->textLayer()->opacity(), 1.0f);

    // A long name is ellipsized to the room left beside the arrow.
    flag->setFace(faceNamed(std::string(200, 'W')));
    flag->tile();
    EXPECT_LE(flag->frame().size.width, 350);
    EXPECT_GT(flag->frame().size.width, 300);

    // In suggest mode the text sits 20 left of centre.
    flag->setFace(faceNamed(""));
    flag->setSuggestMode(true);
    flag->setSuggestedFaceName("Ann"_ns);
    flag->tile();
    const double w = flag->frame().size.width, tw = textWidth(flag->textLayer());
    EXPECT_DOUBLE_EQ(flag->textLayer()->frame().origin.x, std::floor((w - tw) / 2) - 20);
}

TEST(FaceFlagLayerTest, NewPersonFlagIsFortyFourBesideItsMessageAndAtMostFourHundredFortyFour)
{
    auto flag = makeRef<KRNewPersonLayer>();
    flag->setFrame(CGRectMake(10, 20, 100, 30));
    flag->setFace(faceNamed(""));
    flag->tile();
    EXPECT_DOUBLE_EQ(flag->frame().size.width, 44);
    EXPECT_DOUBLE_EQ(flag->frame().origin.x, 10);
    EXPECT_DOUBLE_EQ(flag->frame().size.height, 30);

    flag->setFace(faceNamed(std::string(300, 'W')));
    flag->tile();
    EXPECT_LE(flag->frame().size.width, 444);
    EXPECT_GT(flag->frame().size.width, 400);
    EXPECT_DOUBLE_EQ(flag->textLayer()->frame().origin.x, 23);
}

// The copies the layer kit makes to present an animation (presentationLayer)
// are of the layer's own class with its presented values, but carry no face
// record; a name flag's copy starts with its art and the arrow in the middle.
TEST(FaceFlagLayerTest, PresentationCopiesCarryNoFace)
{
    auto box = makeRef<KRFaceBoxLayer>();
    box->setName("faceBox 3"_ns);
    box->setFace(faceNamed("Al"));
    box->setOpacity(0.9f);
    Ref<CALayer> boxCopy = box->presentationLayer();
    auto *presentedBox = dynamic_cast<KRFaceBoxLayer *>(boxCopy.get());
    ASSERT_TRUE(presentedBox);
    EXPECT_EQ(presentedBox->face(), nullptr);
    EXPECT_TRUE(box->face()) << "the layer itself keeps its face";
    EXPECT_EQ(std::string(presentedBox->name()->UTF8String()), "faceBox 3");
    EXPECT_FLOAT_EQ(presentedBox->opacity(), 0.9f);

    auto flag = makeRef<KRFaceFlagLayer>();
    EXPECT_FLOAT_EQ(flag->arrowLocation(), 0.5f);
    flag->setFace(faceNamed("Al"));
    flag->setArrowLocation(0.2f);
    Ref<CALayer> flagCopy = flag->presentationLayer();
    auto *presentedFlag = dynamic_cast<KRFaceFlagLayer *>(flagCopy.get());
    ASSERT_TRUE(presentedFlag);
    EXPECT_EQ(presentedFlag->face(), nullptr);
    EXPECT_FLOAT_EQ(presentedFlag->arrowLocation(), 0.5f);

    auto person = makeRef<KRNewPersonLayer>();
    person->setName("newPerson"_ns);
    Ref<CALayer> personCopy = person->presentationLayer();
    ASSERT_TRUE(dynamic_cast<KRNewPersonLayer *>(personCopy.get()));
    EXPECT_EQ(std::string(personCopy->name()->UTF8String()), "newPerson");
}
