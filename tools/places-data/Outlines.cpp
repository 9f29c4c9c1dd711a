// Country outlines of the DCW netCDF file: per country two arrays of 16-bit
// steps (`CC_lon`, `CC_lat`) scaled by the variable's `scale` from its `min`;
// the value 65535 starts a new ring. Rings are thinned to about a kilometre.
#include "PlacesData.h"

#include <netcdf.h>

#include <cmath>
#include <cstring>

namespace placesdata {
namespace {

constexpr unsigned kRingStart = 65535;
constexpr double kThinningDegrees = 0.01;

void check(int status, const std::string &what) {
    if (status != NC_NOERR) throw Failure(what + ": " + nc_strerror(status));
}

std::vector<double> readAxis(int file, const std::string &name) {
    int var;
    check(nc_inq_varid(file, name.c_str(), &var), name);
    int dim;
    size_t length;
    check(nc_inq_vardimid(file, var, &dim), name);
    check(nc_inq_dimlen(file, dim, &length), name);
    std::vector<unsigned short> steps(length);
    check(nc_get_var_ushort(file, var, steps.data()), name);
    double min, scale;
    check(nc_get_att_double(file, var, "min", &min), name + " min");
    check(nc_get_att_double(file, var, "scale", &scale), name + " scale");
    if (!(scale > 0)) throw Failure(name + ": bad scale");
    std::vector<double> values(length);
    for (size_t i = 0; i < length; ++i) values[i] = steps[i] == kRingStart ? NAN : min + steps[i] / scale;
    return values;
}

void appendThinned(Ring &ring, double lon, double lat) {
    if (!ring.empty() && std::fabs(ring.back().first - lon) < kThinningDegrees &&
        std::fabs(ring.back().second - lat) < kThinningDegrees)
        return;
    ring.emplace_back(lon, lat);
}

std::vector<Ring> ringsOf(const std::vector<double> &lon, const std::vector<double> &lat) {
    if (lon.size() != lat.size()) throw Failure("outline axes of different lengths");
    std::vector<Ring> rings;
    Ring ring;
    auto finish = [&] {
        if (ring.size() >= 3) rings.push_back(std::move(ring));
        ring.clear();
    };
    for (size_t i = 0; i < lon.size(); ++i) {
        if (std::isnan(lon[i]) || std::isnan(lat[i])) {
            finish();
            continue;
        }
        appendThinned(ring, lon[i], lat[i]);
    }
    finish();
    return rings;
}

}  // namespace

std::vector<CountryOutline> readCountryOutlines(const std::string &netcdfPath) {
    int file;
    check(nc_open(netcdfPath.c_str(), NC_NOWRITE, &file), netcdfPath);
    int count;
    check(nc_inq_nvars(file, &count), netcdfPath);
    std::vector<CountryOutline> outlines;
    for (int var = 0; var < count; ++var) {
        char name[NC_MAX_NAME + 1];
        check(nc_inq_varname(file, var, name), netcdfPath);
        if (std::strlen(name) != 6 || std::strcmp(name + 2, "_lon") != 0) continue;  // states have longer codes
        std::string code(name, 2);
        outlines.push_back({code, ringsOf(readAxis(file, code + "_lon"), readAxis(file, code + "_lat"))});
    }
    nc_close(file);
    if (outlines.empty()) throw Failure(netcdfPath + " holds no country outlines");
    return outlines;
}

}  // namespace placesdata
