// Face measurements and comparison tests; expected values by hand.
#include "FaceDetection/FaceMeasurements.h"
#include "FaceDetection/FaceRecognitionManager.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

Ref<FaceRecognitionInfo> face(double date, float ev, const std::vector<float> &bins)
{
    auto f = makeRef<FaceRecognitionInfo>();
    f->m_imageDate = date;
    f->m_imageExposureValue = ev;
    if (!bins.empty())
        f->m_faceHistogram64Data = NSData::dataWithBytes(bins.data(), bins.size() * sizeof(float));
    return f;
}

std::vector<float> flatHistogram()
{
    std::vector<float> bins(256, 0.0f);
    for (int run = 0; run < 4; ++run)
        for (int k = 0; k < 64; ++k)
            bins[size_t(run * 64 + k)] = 1.0f / 64;
    return bins;
}

} // namespace

TEST(FaceMeasurementsTest, ExposureValueAndDirection)
{
    EXPECT_NEAR(FaceRecognitionManager::_calculateExposureValueWithApertureValue(2.8f, 1 / 125.0f, 100), 9.94, 0.005);
    EXPECT_EQ(FaceRecognitionManager::_calculateExposureValueWithApertureValue(0, 1 / 125.0f, 100), 0);
    EXPECT_EQ(FaceRecognitionManager::_calculateExposureValueWithApertureValue(2.8f, 1 / 125.0f, 0), 0);
    EXPECT_EQ(FaceRecognitionManager::_faceDirectionAngleWithCornersAtTopLeft({10, 10}, {10, 30}), 0);    // bottom-left straight below
    EXPECT_EQ(FaceRecognitionManager::_faceDirectionAngleWithCornersAtTopLeft({10, 30}, {10, 10}), 180);  // straight above
    EXPECT_EQ(FaceRecognitionManager::_faceDirectionAngleWithCornersAtTopLeft({20, 10}, {10, 10}), 90);
}

TEST(FaceMeasurementsTest, SharpnessOfUniformAndTinyBitmaps)
{
    for (unsigned side : {2u, 63u, 64u, 256u}) {
        std::vector<uint8_t> gray(side * side, 128);
        EXPECT_EQ(FaceRecognitionManager::_calculateSharpnessFromGrayBitmap(gray.data(), side, side), 0) << side;
    }
}

// The image of sharpness_oracle.py's two_tone: 200 where x < width/2 differs
// from y < height/3, else 40.
static std::vector<uint8_t> twoTone(unsigned side)
{
    std::vector<uint8_t> gray(size_t(side) * side);
    for (unsigned y = 0; y < side; ++y)
        for (unsigned x = 0; x < side; ++x)
            gray[size_t(y) * side + x] = (x < side / 2) != (y < side / 3) ? 200 : 40;
    return gray;
}

TEST(FaceMeasurementsTest, SharpnessOfTwoToneImagesAgreesWithNumpyOnEverySizeRule)
{
    // Sides 63 to 256 take the four rules of the shorter side in turn.
    const std::vector<unsigned> sides = {63, 64, 128, 256};
    std::string command = "LC_ALL=C.UTF-8 timeout 60 /usr/bin/python3 '" KR_SOURCE_DIR
                          "/tests/FaceDetection/data/sharpness_oracle.py'";
    for (unsigned side : sides)
        command += " " + std::to_string(side);
    std::vector<double> expected;
    if (FILE *p = popen(command.c_str(), "r")) {
        double v;
        while (fscanf(p, "%lf", &v) == 1)
            expected.push_back(v);
        EXPECT_EQ(pclose(p), 0);
    }
    ASSERT_EQ(expected.size(), sides.size()) << command;
    for (size_t i = 0; i < sides.size(); ++i) {
        std::vector<uint8_t> gray = twoTone(sides[i]);
        EXPECT_NEAR(FaceRecognitionManager::_calculateSharpnessFromGrayBitmap(gray.data(), sides[i], sides[i]), expected[i], 1e-6) << sides[i];
        EXPECT_LT(expected[i], 1.0) << sides[i];  // not cut off at the top
    }
}

TEST(FaceMeasurementsTest, HistogramOfPureRed)
{
    std::vector<uint8_t> argb;
    for (int i = 0; i < 16; ++i)
        argb.insert(argb.end(), {255, 255, 0, 0});
    auto data = FaceRecognitionManager::_calculateNormalizedHistogram64FromARGBBitmap(argb.data(), 4, 4, nullptr);
    ASSERT_TRUE(data);
    ASSERT_EQ(data->length(), kFaceHistogram64Bytes);
    float bins[256];
    std::memcpy(bins, data->bytes(), sizeof bins);
    EXPECT_EQ(bins[19], 1.0f);        // luma 76
    EXPECT_EQ(bins[64 + 63], 1.0f);   // red 255
    EXPECT_EQ(bins[128 + 0], 1.0f);   // green 0
    EXPECT_EQ(bins[192 + 0], 1.0f);   // blue 0
    EXPECT_EQ(argb[0], 76);           // the alpha byte holds the luma
}

TEST(FaceMeasurementsTest, GrayCropIsClippedToTheBitmap)
{
    std::vector<uint8_t> gray(10 * 10);
    for (size_t i = 0; i < gray.size(); ++i)
        gray[i] = uint8_t(i);
    auto source = NSData::dataWithBytes(gray.data(), gray.size());
    auto bytes = [&](CGRect crop) {
        auto data = FaceRecognitionManager::_makeGrayImageDataFromGrayImageData(source, CGSizeMake(10, 10), crop, nullptr);
        return data ? std::vector<uint8_t>(data->bytes(), data->bytes() + data->length()) : std::vector<uint8_t>{255};
    };
    // Pixel values are their index, read off the 10 x 10 layout by hand.
    EXPECT_EQ(bytes(CGRectMake(8, 8, 5, 5)), (std::vector<uint8_t>{88, 89, 98, 99}));
    EXPECT_EQ(bytes(CGRectMake(2.7, 3.2, 1.6, 1.4)), (std::vector<uint8_t>{32, 33}));  // origin truncated, size rounded
    EXPECT_EQ(bytes(CGRectMake(-4, -1, 2, 1)), (std::vector<uint8_t>{0, 1}));          // negative origin as 0
    EXPECT_EQ(bytes(CGRectMake(20, 0, 5, 5)), (std::vector<uint8_t>{255}));            // nothing left: nil
    EXPECT_FALSE(FaceRecognitionManager::_makeGrayImageDataFromGrayImageData(nullptr, CGSizeMake(10, 10),
                                                                             CGRectMake(0, 0, 2, 2), nullptr));
    // A source shorter than its stated size gives nothing rather than a read past it.
    EXPECT_FALSE(FaceRecognitionManager::_makeGrayImageDataFromGrayImageData(source, CGSizeMake(10, 11),
                                                                             CGRectMake(0, 0, 2, 2), nullptr));
    float sharpness = -1;
    ASSERT_TRUE(FaceRecognitionManager::_makeGrayImageDataFromGrayImageData(source, CGSizeMake(10, 10),
                                                                            CGRectMake(0, 0, 4, 4), &sharpness));
    EXPECT_GE(sharpness, 0.0f);
    EXPECT_LE(sharpness, 1.0f);
}

TEST(FaceMeasurementsTest, PreAndPostCorrelation)
{
    auto base = face(1000, 10, flatHistogram());
    EXPECT_EQ(FacePreCorrelate(*base, *face(1030, 10, flatHistogram()), nullptr), 1.0f);
    auto notes = NSMutableString::string();
    EXPECT_EQ(FacePreCorrelate(*base, *face(0, 10, flatHistogram()), notes.get()), 0);
    EXPECT_TRUE(notes->isEqualToString(" {no EXIF}"_ns));
    EXPECT_EQ(FacePreCorrelate(*base, *face(1121, 10, flatHistogram()), nullptr), 0);  // more than 120 s apart
    // 120 s apart, EV 0.4 apart: exposure 0.8, colour 1, comparison 0.9; post with 0.9 gives 0.9 x 1.07.
    auto later = face(1120, 10.4f, flatHistogram());
    // The exposure test alone: (1 - 0.4) / 1; the comparison takes 0.5 of it plus 0.5.
    EXPECT_NEAR(FaceRecognitionManager::_compareExposureValueOfBaseFace(*base, *later, 1.0f, nullptr), 0.6, 1e-5);
    EXPECT_NEAR(FaceRecognitionManager::_compareColorDistributionOfBaseFace(*base, *later, 0.2f, nullptr), 1, 1e-5);
    EXPECT_NEAR(FaceRecognitionManager::_compareBaseFace(*base, *later, 1.0f, 1.0f, 0.2f, nullptr), 0.9, 1e-5);
    EXPECT_NEAR(FaceRecognitionManager::_postCorrelateBaseFace(*base, *later, 0.9f, nullptr), 0.963, 1e-5);
    // A histogram of the wrong size counts as absent.
    auto damaged = face(1030, 10, {});
    damaged->m_faceHistogram64Data = NSData::dataWithBytes("0123456789", 10);
    EXPECT_EQ(FaceRecognitionManager::_compareColorDistributionOfBaseFace(*base, *damaged, 0.2f, nullptr), 0);
}

TEST(FaceMeasurementsTest, FaceRecordsAndForbiddenAssociations)
{
    auto f = makeRef<FaceRecognitionInfo>();
    EXPECT_EQ(f->m_faceIndex, uint32_t(NSNotFound));
    EXPECT_EQ(f->m_faceKey, 0u);
    f->setFaceFeatureLocations(nullptr);
    EXPECT_EQ(f->m_faceFeatureLocations[10], CGPoint{});
    auto a = makeRef<FaceRecognitionInfo>(), b = makeRef<FaceRecognitionInfo>();
    a->m_faceKey = 3, b->m_faceKey = 5;
    auto forbidden = ForbiddenAssociationsInfo::forbiddenAssociationsInfo();
    forbidden->addAssociationWithFaceKeysFromFaces(NSArray::arrayWithObjects(a, b));
    forbidden->addAssociationWithFaceKeysFromFaces(NSArray::arrayWithObjects(b, a));
    EXPECT_EQ(forbidden->count(), 1u);
    EXPECT_TRUE(forbidden->testAssociationWithFaceKey(3, 3));
    MatchInfo m1(a, 0.5f, 0.2f, 1), m2(b, 0.5f, 0.3f, 1);
    EXPECT_TRUE(m2.hasBetterScoresThanMatchInfo(m1));
    EXPECT_FALSE(m1.hasBetterScoresThanMatchInfo(m1));
}

TEST(FaceMeasurementsTest, AMatchFindsTheSeedItsFaceWasMatchedTo)
{
    auto seed1 = makeRef<FaceRecognitionInfo>(), seed2 = makeRef<FaceRecognitionInfo>();
    auto a = makeRef<FaceRecognitionInfo>(), b = makeRef<FaceRecognitionInfo>(), c = makeRef<FaceRecognitionInfo>();
    const FaceSetTable table = {{seed1, {a}}, {seed2, {b, a}}};
    EXPECT_EQ(MatchInfo(a, 0.9f, 0, 1).keyForSameFaceInMapTable(table), seed1);  // the first key holding it
    EXPECT_EQ(MatchInfo(b, 0.9f, 0, 1).keyForSameFaceInMapTable(table), seed2);
    EXPECT_EQ(MatchInfo(c, 0.9f, 0, 1).keyForSameFaceInMapTable(table), nullptr);
    EXPECT_EQ(MatchInfo().keyForSameFaceInMapTable(table), nullptr);
}

TEST(FaceMeasurementsTest, ForbiddenAssociationsAreListedBySmallestKey)
{
    auto faces = [](std::initializer_list<uint32_t> keys) {
        auto list = NSMutableArray::array();
        for (uint32_t key : keys) {
            auto f = makeRef<FaceRecognitionInfo>();
            f->m_faceKey = key;
            list->addObject(f);
        }
        return list;
    };
    auto forbidden = ForbiddenAssociationsInfo::forbiddenAssociationsInfo();
    forbidden->addAssociationWithFaceKeysFromFaces(faces({9, 4}));
    forbidden->addAssociationWithFaceKeysFromFaces(faces({12, 2, 7}));
    forbidden->addAssociationWithFaceKeysFromFaces(faces({4, 9}));  // the same set again
    const std::string text = forbidden->description()->UTF8String();
    EXPECT_EQ(text.substr(text.find('\n')), "\n2:7:12\n4:9\n");
    EXPECT_EQ(text.rfind("<ForbiddenAssociationsInfo: ", 0), 0u) << text;
    EXPECT_EQ(forbidden->changeFaceKey(4, 5), 1u);
    EXPECT_TRUE(forbidden->testAssociationWithFaceKey(5, 9));
    EXPECT_FALSE(forbidden->testAssociationWithFaceKey(4, 9));
}
