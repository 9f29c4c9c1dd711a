// A detected face's recognition record: every stored value in its place, the
// user rectangle standing in for the corners, one record refilled per call.
#include "FaceDetection/FaceRecords.h"

#include <gtest/gtest.h>

namespace {

// A face whose every value differs from every other (row of detected_face).
Ref<DetectedFace> numberedFace()
{
    auto f = makeRef<DetectedFace>();
    f->image_key = 41, f->face_index = 3, f->initial_face_key = 12, f->face_key = 17;
    f->width = 640, f->height = 480;
    f->topLeftX = 0.1f, f->topLeftY = 0.2f, f->topRightX = 0.3f, f->topRightY = 0.25f;
    f->bottomLeftX = 0.12f, f->bottomLeftY = 0.5f, f->bottomRightX = 0.33f, f->bottomRightY = 0.55f;
    f->confidence = 0.875f, f->sharpness = 0.4375f, f->dateCreated = 283996800.0f, f->exposureValue = 11.5f;
    f->recogBuffer = NSData::dataWithBytes("recog", 5), f->recogBufferSize = 5;
    f->histogram64Buffer = NSData::dataWithBytes("histo", 5), f->histogram64BufferSize = 5;
    f->rejected = 1, f->faceCount = 1, f->ignore = 1, f->tile_face_position = 6;
    f->face_angle = -12.5f, f->face_flags = 0x21, f->face_direction_angle = 7.25f, f->face_skin_score = 0.625f;
    f->owner_service_key = 9;
    return f;
}

void expectPoint(CGPoint p, double x, double y)
{
    EXPECT_FLOAT_EQ(float(p.x), float(x));
    EXPECT_FLOAT_EQ(float(p.y), float(y));
}

} // namespace

TEST(DetectedFaceRecordTest, RecognitionRecordCarriesEveryStoredValue)
{
    auto face = numberedFace();
    Ref<FaceRecognitionInfo> r = face->makeFaceRecognitionInfo();
    ASSERT_TRUE(r);
    EXPECT_EQ(r->m_faceIndex, 3u);
    EXPECT_EQ(r->m_owner, 41u);
    EXPECT_EQ(r->m_faceKey, 17u);
    EXPECT_EQ(r->m_initialFaceKey, 12u);
    EXPECT_EQ(r->m_detectionImageWidth, 640.0f);
    EXPECT_EQ(r->m_detectionImageHeight, 480.0f);
    expectPoint(r->m_faceTopLeft, 0.1f, 0.2f);
    expectPoint(r->m_faceTopRight, 0.3f, 0.25f);
    expectPoint(r->m_faceBottomLeft, 0.12f, 0.5f);
    expectPoint(r->m_faceBottomRight, 0.33f, 0.55f);
    EXPECT_EQ(r->m_faceConfidence, 0.875f);
    EXPECT_EQ(r->m_faceSharpness, 0.4375f);
    EXPECT_EQ(r->m_imageDate, 283996800.0);
    EXPECT_EQ(r->m_imageExposureValue, 11.5f);
    EXPECT_EQ(r->m_faceData.get(), face->recogBuffer.get());
    EXPECT_EQ(r->m_faceHistogram64Data.get(), face->histogram64Buffer.get());
    EXPECT_TRUE(r->m_isMultifaceImage);
    EXPECT_TRUE(r->m_isRejected);
    EXPECT_TRUE(r->m_isIgnored);
    EXPECT_FALSE(r->m_isNamed);  // the store marks names, not the record
    EXPECT_EQ(r->m_faceThumbnailPosition, 6);
    EXPECT_EQ(r->m_facePoseAngle, -12.5f);
    EXPECT_EQ(r->m_faceFlags, 0x21u);
    EXPECT_EQ(r->m_faceDirectionAngle, 7.25f);
    EXPECT_EQ(r->m_faceSkinScore, 0.625f);
    EXPECT_TRUE(CGRectEqualToRect(r->m_userRect, CGRectZero));  // detected, not drawn
}

TEST(DetectedFaceRecordTest, AUserRectangleGivesTheCorners)
{
    auto face = numberedFace();
    face->userX = 0.25f, face->userY = 0.125f, face->userW = 0.5f, face->userH = 0.25f;
    Ref<FaceRecognitionInfo> r = face->makeFaceRecognitionInfo();
    expectPoint(r->m_faceTopLeft, 0.25, 0.125);
    expectPoint(r->m_faceTopRight, 0.75, 0.125);
    expectPoint(r->m_faceBottomLeft, 0.25, 0.375);
    expectPoint(r->m_faceBottomRight, 0.75, 0.375);
    EXPECT_TRUE(CGRectEqualToRect(r->m_userRect, CGRectMake(0.25, 0.125, 0.5, 0.25)));
    // One value alone is a user rectangle too (a face drawn at the photo's left edge).
    face->userX = 0, face->userY = 0, face->userW = 0, face->userH = 0.25f;
    r = face->makeFaceRecognitionInfo();
    expectPoint(r->m_faceTopLeft, 0, 0);
    expectPoint(r->m_faceBottomRight, 0, 0.25);
}

TEST(DetectedFaceRecordTest, OneRecordPerFaceFilledAnewOnEveryCall)
{
    auto face = numberedFace();
    Ref<FaceRecognitionInfo> first = face->makeFaceRecognitionInfo();
    first->m_isNamed = true;          // a caller marks it
    first->m_faceKey = 99;            // and changes a stored value
    face->face_key = 23, face->rejected = 0, face->faceCount = 0, face->ignore = 0;
    Ref<FaceRecognitionInfo> again = face->makeFaceRecognitionInfo();
    EXPECT_EQ(again.get(), first.get());
    EXPECT_EQ(again->m_faceKey, 23u);
    EXPECT_TRUE(again->m_isNamed);    // not a stored value: it stays
    EXPECT_FALSE(again->m_isRejected);
    EXPECT_FALSE(again->m_isMultifaceImage);
    EXPECT_FALSE(again->m_isIgnored);
    // A copy of the face makes a record of its own.
    auto copy = kr_cast<DetectedFace>(face->copyWithZone(nullptr));
    ASSERT_TRUE(copy);
    Ref<FaceRecognitionInfo> copied = copy->makeFaceRecognitionInfo();
    EXPECT_NE(copied.get(), first.get());
    EXPECT_FALSE(copied->m_isNamed);
    EXPECT_EQ(copied->m_faceKey, 23u);
}
