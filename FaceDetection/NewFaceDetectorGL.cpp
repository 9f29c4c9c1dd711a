// Face boxes drawn into the current OpenGL context (immediate mode): the
// corners, the top edge and the feature segments of every face of a photo,
// carried from the pixels of the photo's detection image into a target
// rectangle by the scanned-file transform.
#include "FaceDetection/NewFaceDetector.h"

#include <GL/gl.h>

namespace {

// Eye centres, eye corners, mouth corners.
constexpr FaceFeatureSegment kGLSegments[] = {
    {0, 1, 1, 1, 0, 0.9f}, {3, 4, 0, 0, 1, 0.6f}, {5, 6, 0, 0, 1, 0.6f}, {7, 8, 1, 0, 0, 0.8f},
};

// A point of original unit space (y up) in pixels of a width x height image (y down).
void vertex(CGPoint p, float width, float height)
{
    glVertex2f(GLfloat(p.x * width), GLfloat((1 - p.y) * height));
}

} // namespace

void NewFaceDetector::glDrawFaceDataForImage(uint32_t photoKey, CGRect rect)
{
    Ref<NSMutableArray> faces = mDetectedFaceCache->detectedFacesForPhotoKey(int32_t(photoKey));
    if (!faces->count())
        return;
    auto first = kr_cast<DetectedFace>(faces->objectAtIndex(0));
    const float width = first->width, height = first->height;
    const CGAffineTransform t = getGLTransformFor(photoKey, rect, width, height);
    const GLfloat matrix[16] = {GLfloat(t.a), GLfloat(t.b), 0, 0, GLfloat(t.c), GLfloat(t.d), 0, 0,
                                0,            0,            1, 0, GLfloat(t.tx), GLfloat(t.ty), 0, 1};
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    glMultMatrixf(matrix);
    for (const auto &item : *faces) {
        auto face = kr_cast<DetectedFace>(item);
        int count = 0;
        CGPoint points[kFeatureCount] = {};
        float confidences[kFeatureCount] = {};
        loadFeaturesForImage(photoKey, face->face_index, &count, points, confidences);
        const CGPoint tl = CGPointMake(face->topLeftX, face->topLeftY), tr = CGPointMake(face->topRightX, face->topRightY);
        glColor4f(1, 0, 0, 1);
        glBegin(GL_LINE_LOOP);
        for (CGPoint p : {tl, tr, CGPointMake(face->bottomRightX, face->bottomRightY),
                          CGPointMake(face->bottomLeftX, face->bottomLeftY)})
            vertex(p, width, height);
        glEnd();
        glColor4f(0, 1, 0, 1);
        glBegin(GL_LINES);
        vertex(tl, width, height), vertex(tr, width, height);
        for (const auto &s : kGLSegments) {
            glColor4f(s.r, s.g, s.b, s.a);
            vertex(points[s.from], width, height), vertex(points[s.to], width, height);
        }
        glEnd();
    }
    glFlush();
    glPopMatrix();
}
