#include "engine/colour_metric.hpp"

#include <array>
#include <cmath>
#include <numbers>

#include "engine/colour_delta.hpp"

namespace duoglance {

namespace {

constexpr double kDegree = std::numbers::pi / 180.0;

// The sRGB matrix from linear RGB to XYZ (IEC 61966-2-1, to seven places).
constexpr double kToXyz[3][3] = {{0.4124564, 0.3575761, 0.1804375},
                                 {0.2126729, 0.7151522, 0.0721750},
                                 {0.0193339, 0.1191920, 0.9503041}};
constexpr double kWhite[3] = {kToXyz[0][0] + kToXyz[0][1] + kToXyz[0][2],
                              kToXyz[1][0] + kToXyz[1][1] + kToXyz[1][2],
                              kToXyz[2][0] + kToXyz[2][1] + kToXyz[2][2]};

// A channel 0 to 255 (blended, so not always whole) as linear light 0 to 1.
double linearOf(double channel) noexcept {
    const double v = channel / 255.0;
    return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
}

// CIELAB's f: the cube root above (6/29)^3, the straight line below it.
double labF(double t) noexcept {
    constexpr double kDelta = 6.0 / 29.0;
    return t > kDelta * kDelta * kDelta ? std::cbrt(t) : t / (3.0 * kDelta * kDelta) + 4.0 / 29.0;
}

// An angle in degrees from 0 to 360, 0 for the origin.
double hueOf(double b, double a) noexcept {
    if (a == 0.0 && b == 0.0) {
        return 0.0;
    }
    const double h = std::atan2(b, a) / kDegree;
    return h < 0.0 ? h + 360.0 : h;
}

// C^7 / (C^7 + 25^7), square-rooted: the chroma weight of G and of R_C.
double chromaWeight(double c) noexcept {
    const double c2 = c * c;
    const double c7 = c2 * c2 * c2 * c;
    return std::sqrt(c7 / (c7 + 6103515625.0));
}

// linearOf of every whole channel value, the opaque pixels' (the same bits, looked up).
const std::array<double, 256>& linearTable() noexcept {
    static const std::array<double, 256> table = [] {
        std::array<double, 256> values{};
        for (int c = 0; c < 256; ++c) {
            values[static_cast<std::size_t>(c)] = linearOf(static_cast<double>(c));
        }
        return values;
    }();
    return table;
}

}  // namespace

std::string_view colourMetricName(ColourMetric metric) noexcept {
    return metric == ColourMetric::ciede2000 ? "ciede2000" : "yiq";
}

Lab labOf(const Pixel& pixel) noexcept {
    const int alpha = pixel[3];
    const std::array<double, 256>& linear = linearTable();
    double rgb[3];
    for (int c = 0; c < 3; ++c) {
        // Blending c over white by alpha: (c a + 255 (255 - a)) / 255, as the YIQ delta blends.
        rgb[c] =
            alpha == 255
                ? linear[pixel[c]]
                : linearOf(static_cast<double>(pixel[c] * alpha + 255 * (255 - alpha)) / 255.0);
    }
    double f[3];
    for (int k = 0; k < 3; ++k) {
        const double xyz = kToXyz[k][0] * rgb[0] + kToXyz[k][1] * rgb[1] + kToXyz[k][2] * rgb[2];
        f[k] = labF(xyz / kWhite[k]);
    }
    return {116.0 * f[1] - 16.0, 500.0 * (f[0] - f[1]), 200.0 * (f[1] - f[2])};
}

// The steps and names of Sharma, Wu and Dalal's implementation notes (their equations 2 to 22).
double ciede2000(const Lab& first, const Lab& second) noexcept {
    const double c1 = std::sqrt(first.a * first.a + first.b * first.b);
    const double c2 = std::sqrt(second.a * second.a + second.b * second.b);
    const double g = 0.5 * (1.0 - chromaWeight((c1 + c2) / 2.0));
    const double a1 = (1.0 + g) * first.a;
    const double a2 = (1.0 + g) * second.a;
    const double cp1 = std::sqrt(a1 * a1 + first.b * first.b);
    const double cp2 = std::sqrt(a2 * a2 + second.b * second.b);
    const double hp1 = hueOf(first.b, a1);
    const double hp2 = hueOf(second.b, a2);

    const double dL = second.l - first.l;
    const double dC = cp2 - cp1;
    const bool achromatic = cp1 * cp2 == 0.0;
    double dh = hp2 - hp1;
    if (achromatic) {
        dh = 0.0;
    } else if (dh > 180.0) {
        dh -= 360.0;
    } else if (dh < -180.0) {
        dh += 360.0;
    }
    const double dH = 2.0 * std::sqrt(cp1 * cp2) * std::sin(dh * kDegree / 2.0);

    const double lMean = (first.l + second.l) / 2.0;
    const double cMean = (cp1 + cp2) / 2.0;
    double hMean = hp1 + hp2;
    if (!achromatic) {
        if (std::abs(hp1 - hp2) <= 180.0) {
            hMean /= 2.0;
        } else {
            hMean = hMean < 360.0 ? (hMean + 360.0) / 2.0 : (hMean - 360.0) / 2.0;
        }
    }
    const double t = 1.0 - 0.17 * std::cos((hMean - 30.0) * kDegree) +
                     0.24 * std::cos(2.0 * hMean * kDegree) +
                     0.32 * std::cos((3.0 * hMean + 6.0) * kDegree) -
                     0.20 * std::cos((4.0 * hMean - 63.0) * kDegree);
    const double hue = (hMean - 275.0) / 25.0;
    const double dTheta = 30.0 * std::exp(-(hue * hue));
    const double rC = 2.0 * chromaWeight(cMean);
    const double l50 = (lMean - 50.0) * (lMean - 50.0);
    const double sL = 1.0 + 0.015 * l50 / std::sqrt(20.0 + l50);
    const double sC = 1.0 + 0.045 * cMean;
    const double sH = 1.0 + 0.015 * cMean * t;
    const double rT = -std::sin(2.0 * dTheta * kDegree) * rC;

    const double lTerm = dL / sL;
    const double cTerm = dC / sC;
    const double hTerm = dH / sH;
    const double sum = lTerm * lTerm + cTerm * cTerm + hTerm * hTerm + rT * cTerm * hTerm;
    // The cross term cannot outweigh the squares (|rT| < 2), but rounding may leave -0.
    return sum > 0.0 ? std::sqrt(sum) : 0.0;
}

double deltaE00(const Pixel& p1, const Pixel& p2) noexcept {
    return p1 == p2 ? 0.0 : ciede2000(labOf(p1), labOf(p2));
}

bool exceedsThreshold(ColourMetric metric, double threshold, const Pixel& p1,
                      const Pixel& p2) noexcept {
    if (metric == ColourMetric::ciede2000) {
        return deltaE00(p1, p2) > threshold;
    }
    return yiqDelta(p1, p2) > maxDeltaFor(threshold);
}

}  // namespace duoglance
