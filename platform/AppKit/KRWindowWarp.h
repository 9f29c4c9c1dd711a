// Window warps: a mesh that maps points of a window's picture to points of
// the screen, deforming its on-screen image without moving the window.
//
// A warp point holds a window point (origin at the window's top-left corner,
// y downwards, in points) and the screen point it shows at (origin at the
// top-left corner of the main screen, y downwards). A mesh is columns × rows
// points, row after row. Each cell of four neighbouring points is drawn as
// two triangles, each mapped affinely; a triangle without area in the window
// draws nothing. An empty mesh (0 columns, 0 rows) means no warp.
#pragma once

#include "platform/Foundation/NSGeometry.h"
#include "platform/Graphics/CoreGraphics.h"

#include <cstdint>
#include <vector>

struct KRWarpPoint {
    float windowX, windowY, screenX, screenY;
};
static_assert(sizeof(KRWarpPoint) == 16, "a warp point is four 32-bit floats");

struct KRWindowWarp {
    int columns = 0;
    int rows = 0;
    std::vector<KRWarpPoint> points;
    bool isEmpty() const { return points.empty(); }
    const KRWarpPoint &at(int row, int column) const {
        return points[static_cast<size_t>(row) * static_cast<size_t>(columns) + static_cast<size_t>(column)];
    }
};

// YES when the mesh has columns × rows points, at least 2 × 2 (or is empty),
// and every value is a finite number.
bool KRWarpIsValid(int columns, int rows, const KRWarpPoint *points, size_t count);

// The 2 × 2 mesh that shows a window of the size moved by a transform: a
// window point p (top-left origin, y down) shows at topLeft + T(p).
KRWindowWarp KRWarpForTransform(NSSize windowSize, CGAffineTransform transform, NSPoint screenTopLeft);

// The triangles of a mesh's cells that are drawn, as index triples into its
// points: two per cell, (top-left, top-right, bottom-right) and (top-left,
// bottom-right, bottom-left), less those without area in the window.
std::vector<uint32_t> KRWarpTriangles(const KRWindowWarp &warp);

// Draws a window's picture through a mesh into a screen bitmap (32-bit
// premultiplied ARGB words in host order, rows from the top), laid over what
// is there at the opacity. `scale` is pixels per point of both pictures.
void KRDrawWarpedPicture(uint32_t *screen, size_t screenWidth, size_t screenHeight, size_t screenRowWords,
                         const uint32_t *picture, size_t pictureWidth, size_t pictureHeight, const KRWindowWarp &warp,
                         CGFloat scale, CGFloat alpha);
