// The white (CIE x, y) of a camera neutral, shared by the RAW decoder process
// and the edit chain's RAW adjustments.
#pragma once

// The white the decoder takes for a camera neutral (the camera colours of a
// grey): the neutral through the inverse of the XYZ-to-camera matrix. False
// when the matrix has no inverse or the white is no colour.
bool KRRawWhiteForNeutral(const double cameraFromXYZ[3][3], const double neutral[3], double *x, double *y);
