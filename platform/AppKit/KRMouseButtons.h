// The mouse button state and click timing of the classic event calls, as
// tracking loops ask them between the events they take.
#pragma once

#include <cstdint>

// Whether the left mouse button is held now, as the display knows it.
bool StillDown();
// The double-click interval in ticks of 1/60 s.
uint32_t GetDblTime();
