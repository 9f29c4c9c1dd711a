#include "images/KRRawWhite.h"

#include <cmath>

namespace {

bool invert3(const double m[3][3], double out[3][3]) {
    double det = m[0][0] * (m[1][1] * m[2][2] - m[1][2] * m[2][1]) - m[0][1] * (m[1][0] * m[2][2] - m[1][2] * m[2][0]) +
                 m[0][2] * (m[1][0] * m[2][1] - m[1][1] * m[2][0]);
    if (!std::isfinite(det) || std::fabs(det) < 1e-12) return false;
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) {
            int a = (j + 1) % 3, b = (j + 2) % 3, c = (i + 1) % 3, d = (i + 2) % 3;
            out[i][j] = (m[a][c] * m[b][d] - m[a][d] * m[b][c]) / det;
        }
    return true;
}

}  // namespace

bool KRRawWhiteForNeutral(const double cameraFromXYZ[3][3], const double neutral[3], double *x, double *y) {
    double inverse[3][3], xyz[3] = {0, 0, 0};
    if (!invert3(cameraFromXYZ, inverse)) return false;
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) xyz[i] += inverse[i][j] * neutral[j];
    double sum = xyz[0] + xyz[1] + xyz[2];
    if (!std::isfinite(sum) || sum <= 0 || xyz[0] < 0 || xyz[1] < 0) return false;
    *x = xyz[0] / sum, *y = xyz[1] / sum;
    return true;
}
