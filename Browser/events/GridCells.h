// The two cell records of the grid component and its layout numbers: the
// events grid's as fixed numbers, the container grid's as fields that a
// subclass may change (setPseudoConstants).
#pragma once

#include "model/KRPhotoList.h"

#include "platform/Foundation/NSGeometry.h"

#include <cstdint>
#include <memory>

// One cell of the events grid: an event and the photos it shows.
struct DayRange {
    int32_t index = 0;
    uint32_t key = 0;
    std::unique_ptr<KRPhotoList> photos;  // the event's visible photos by date
    int32_t count = 0;
    int32_t keyIndex = 0;
    int32_t currentIndex = 0;  // -1: the overview
    float keyFraction = 0;
    float currentFraction = 0;  // where the scrub mark stands, 0 to 1
    bool selected = false;
    bool empty = false;  // an empty event: `photos` holds its placeholder
};

// One cell of the container grid; its subclass fills it.
struct CellData {
    int32_t index = 0;
    int32_t aux1 = 0, aux2 = 0;
    NSRect auxRect = NSZeroRect;
    uint32_t key = 0;
    int32_t count = 0;
    std::unique_ptr<KRPhotoList> photos;
    int32_t keyIndex = 0;
    int32_t currentIndex = 0;  // OVERVIEW_DRAW_INDEX: the overview
    bool selected = false;
    void *context = nullptr;  // the subclass's; freed through freeCellDataContext
};

// The events grid's numbers. TEXT_PADDING is a field, set at creation.
struct EventGridNumbers {
    static constexpr float RENDER_PADDING_LEFT = 15, RENDER_PADDING_RIGHT = 15, RENDER_PADDING_TOP = 15,
                           RENDER_PADDING_BOTTOM = 15;
    static constexpr float MIN_PHOTO_DIMENSION = 128, DRAG_PHOTO_DIMENSION = 140, MAX_PHOTO_DIMENSION = 240;
    static constexpr float FRAME_WIDTH_THRESHOLD = 184;
    float TEXT_PADDING = 26;
    static constexpr float PHOTO_PAD = 18;
    static constexpr float MAX_DX = 10, MAX_DY = 3;
    static constexpr float SCRUB_HOVER_DELAY = 0.15f;
    static constexpr float DRAG_SLOP = 4, HOVER_SLOP = -4;
    static constexpr float COUNT_BAR_HEIGHT = 20;
    static constexpr float GRID_PAD = 0.5f;
    static constexpr float PHOTO_BOX_RADIUS = 10, LARGE_PHOTO_BOX_RADIUS = 20;
    static constexpr int32_t OVERVIEW_DRAW_INDEX = -1;
};

// The container grid's pseudo-constants, with the base's values.
struct ContainerGridNumbers {
    float RENDER_PADDING_LEFT = 15, RENDER_PADDING_RIGHT = 15, RENDER_PADDING_TOP = 15, RENDER_PADDING_BOTTOM = 15;
    float MIN_PHOTO_DIMENSION = 128, DRAG_PHOTO_DIMENSION = 140, MAX_PHOTO_DIMENSION = 240;
    float FRAME_WIDTH_THRESHOLD = 184;
    float TEXT_PADDING = 26;
    float PHOTO_PAD = 18;
    float MAX_DX = 10, MAX_DY = 3;
    float SCRUB_HOVER_DELAY = 0.15f;
    float DRAG_SLOP = 4, HOVER_SLOP = -4;
    float COUNT_BAR_HEIGHT = 20;
    float GRID_PAD = 0.5f;
    float PHOTO_BOX_RADIUS = 10, LARGE_PHOTO_BOX_RADIUS = 20;
    int32_t OVERVIEW_DRAW_INDEX = -1;
};

// The k-th photo of an n x n overview mosaic in the picture rect `picture`,
// tiles of side `side` and padding `pad`: its tile, and the photo's rect
// filling the tile at `aspectRatio` (centred across, from the tile's top;
// a ratio that is no number or not above 0 counts as square).
struct MosaicTile {
    NSRect tile;
    NSRect photo;
};
MosaicTile OverviewMosaicTile(NSRect picture, CGFloat side, CGFloat pad, int n, int k, float aspectRatio);
