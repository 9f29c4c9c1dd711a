// Convex regions of the plane held by n fixed edge directions (a hull), and
// distances to polylines. Record k of a hull holds seven floats: normal x,
// normal y, offset d, corner x, corner y, edge x, edge y. The region is every
// p with normal . p >= d for every edge; normal k is at angle k 2 pi / n.
// Everything works on caller-owned floats and allocates nothing.
#pragma once

#include <cstddef>

inline constexpr int kFixedHullFields = 7;

void FixedHullInit(float* hull, int n);
void FixedHullAddPoint(float* hull, int n, float x, float y);
void FixedHullCorners(float* hull, int n);
void FixedHullEdges(float* hull, int n);
int FixedHullContains(const float* hull, int n, float x, float y);
float FixedHullMeanCornerDistance(const float* hull, int n, float x, float y);
void FixedHullMerge(const float* other, const float* source, float* target, int n);
void FixedHullPush(float* hull, int n, float amount, float dx, float dy);
void FixedHullGrow(float* hull, int n, float amount);
void FixedHullShrink(float* hull, int n, float amount);
void FixedHullRelax(float* hull, int n, float rate);
float FixedHullRadius(float* hull, int n);
float FixedHullPointDistance(const float* hull, int n, float x, float y);
float FixedHullGap(const float* a, int na, const float* b, int nb);
float FixedHullCentroidDistance(const float* a, int na, const float* b, int nb);
float FixedHullCentroidGap(const float* a, int na, const float* b, int nb);
void FixedHullLineIntersection(const float* hull, int n, int i, int j, float* point);
int FixedHullIntersect(const float* a, const float* b, float* out, int n);
int FixedHullRebuild(float* hull, int n);

void SegmentNormal(const float* segment, float* normal);
float SegmentPointDistance(const float* segment, float x, float y);
float PolylineDistance(const float* points, int count, float x, float y);

// The stored decision regions of the (r', g') plane: closed polylines
// (x, y pairs), with their point counts.
extern const float kStrongRedRegion[32];
extern const float kPaleRedRegion[22];
extern const float kWideRedRegion[22];
inline constexpr int kStrongRedCount = 16, kPaleRedCount = 11, kWideRedCount = 11;
