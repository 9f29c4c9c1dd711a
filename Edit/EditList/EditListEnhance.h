// The enhance levels an edit list keeps: the 48 bytes of the "enhance"
// sub-dictionary's "enhance" data.
#pragma once

#include "Edit/EditList/EditList.h"

// All zero when the list holds none (or fewer than 48 bytes).
EditEnhanceData EditListEnhanceData(const EditList &list);
