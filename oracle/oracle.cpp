#include "oracle/oracle.h"
#include <cmath>
namespace orv {
std::complex<double> expIThetaCPP(double theta) { return {std::cos(theta), std::sin(theta)}; }
void GosperCurve::createCurve(unsigned, std::vector<Vec2f>&) {}  // stub
}
