// Drop shadows of windows on a composed screen: the window's opaque shape
// (else its frame) grown by the stretch, moved by the offset (y down), blurred
// by a Gaussian of the standard deviation and filled black at the density.
#pragma once

#include "platform/AppKit/KRWindowServer.h"

#include <vector>

// Widest reach of a shadow past its shape, in pixels.
inline constexpr int kKRShadowMaxRadius = 256;

// Draws a shadow into a screen context whose user space is in points (y up)
// over `screenSize` points at `scale` pixels per point. `shape` is in screen
// points; `alpha` scales the density (the window's own alpha). A standard
// deviation that is not a positive number draws nothing; the density is
// clamped to 0...1.
void KRDrawWindowShadow(CGContextRef context, const KRWindowServer::ShadowParameters &shadow,
                        const std::vector<NSRect> &shape, CGFloat alpha, NSSize screenSize, CGFloat scale);
