// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// How a colour looks to a player with each of the three full colour-vision
// deficiencies (Machado, Oliveira and Fernandes 2009, severity 1.0, applied
// to linear RGB), and the CIEDE2000 difference between two colours as seen.
#include <array>
#include <cmath>
#include <cstdint>

namespace cubefall::vision {

// Works out how different two colours look to a given eye. `Seen` takes an 8-bit colour to linear
// light, applies the matrix of the deficiency if there is one, and converts the result to Lab;
// `DeltaE2000` then compares two such values. Both colours of a pair need the same `Sight` for the
// result to mean anything. The functions keep no state.
enum class Sight { kNormal, kProtanopia, kDeuteranopia, kTritanopia };
// Written out by hand, so a new `Sight` has to be added here, in `Name` and in the matrix choice
// in `Seen`, where a value that matches nothing counts as normal sight.
inline constexpr std::array<Sight, 4> kSights = {Sight::kNormal, Sight::kProtanopia, Sight::kDeuteranopia,
                                                 Sight::kTritanopia};

inline const char* Name(Sight s) {
    switch (s) {
        case Sight::kNormal: return "normal";
        case Sight::kProtanopia: return "protanopia";
        case Sight::kDeuteranopia: return "deuteranopia";
        case Sight::kTritanopia: return "tritanopia";
    }
    return "?";
}

struct Lab {
    double l, a, b;
};

// Undoes the sRGB curve, giving 0 to 1. Dark values are on its straight part: 10 is 0.0392 and
// becomes 0.0030, while 11 is already on the power curve.
inline double ToLinear(std::uint8_t c) {
    const double v = c / 255.0;
    return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
}

// The colour (8-bit sRGB) in CIELAB (D65), as seen with `sight`.
inline Lab Seen(std::uint8_t r8, std::uint8_t g8, std::uint8_t b8, Sight sight) {
    using M = std::array<std::array<double, 3>, 3>;
    // Each row of these matrices sums to 1 within rounding, so greys stay as they are.
    static constexpr M kProtan = {
        {{0.152286, 1.052583, -0.204868}, {0.114503, 0.786281, 0.099216}, {-0.003882, -0.048116, 1.051998}}};
    static constexpr M kDeutan = {
        {{0.367322, 0.860646, -0.227968}, {0.280085, 0.672501, 0.047413}, {-0.011820, 0.042940, 0.968881}}};
    static constexpr M kTritan = {
        {{1.255528, -0.076749, -0.178779}, {-0.078411, 0.930809, 0.147602}, {0.004733, 0.691367, 0.303900}}};
    double rgb[3] = {ToLinear(r8), ToLinear(g8), ToLinear(b8)};
    const M* m = sight == Sight::kProtanopia     ? &kProtan
                 : sight == Sight::kDeuteranopia ? &kDeutan
                 : sight == Sight::kTritanopia   ? &kTritan
                                                 : nullptr;
    if (m != nullptr) {
        // A separate array, because each row needs all three original channels.
        double out[3];
        for (int i = 0; i < 3; ++i) {
            const double v = (*m)[i][0] * rgb[0] + (*m)[i][1] * rgb[1] + (*m)[i][2] * rgb[2];
            // The matrices can leave the range: full green gives a red of 1.052583 under
            // `kProtan`, cut to 1, and full blue gives -0.204868, cut to 0.
            out[i] = std::fmin(1.0, std::fmax(0.0, v));
        }
        for (int i = 0; i < 3; ++i) rgb[i] = out[i];
    }
    const double x = 0.4124564 * rgb[0] + 0.3575761 * rgb[1] + 0.1804375 * rgb[2];
    const double y = 0.2126729 * rgb[0] + 0.7151522 * rgb[1] + 0.0721750 * rgb[2];
    const double z = 0.0193339 * rgb[0] + 0.1191920 * rgb[1] + 0.9503041 * rgb[2];
    // Near zero a straight line replaces the cube root, which is infinitely steep there. Black
    // gives 16/116, and so a lightness of exactly 0.
    const auto f = [](double t) {
        return t > 216.0 / 24389.0 ? std::cbrt(t) : (24389.0 / 27.0 * t + 16.0) / 116.0;
    };
    // Dividing by the D65 white point brings white to about 1 in all three, hence a lightness of
    // 100 with a and b near 0.
    const double fx = f(x / 0.95047), fy = f(y / 1.0), fz = f(z / 1.08883);
    return {116.0 * fy - 16.0, 500.0 * (fx - fy), 200.0 * (fy - fz)};
}

// CIEDE2000 (kL = kC = kH = 1).
inline double DeltaE2000(const Lab& p, const Lab& q) {
    constexpr double kPi = 3.14159265358979323846;
    const auto deg = [](double r) {
        return r * 180.0 / kPi;
    };
    const auto rad = [](double d) {
        return d * kPi / 180.0;
    };
    const double c1 = std::hypot(p.a, p.b), c2 = std::hypot(q.a, q.b);
    const double cm = (c1 + c2) / 2.0;
    const double cm7 = std::pow(cm, 7.0);
    // Stretches a for weak colours: the factor is 1.5 at zero chroma, about 1.15 at 25, and close
    // to 1 for strong colours.
    const double g = 0.5 * (1.0 - std::sqrt(cm7 / (cm7 + std::pow(25.0, 7.0))));
    const double a1 = (1.0 + g) * p.a, a2 = (1.0 + g) * q.a;
    const double c1p = std::hypot(a1, p.b), c2p = std::hypot(a2, q.b);
    const auto hue = [&](double b, double a) {
        if (a == 0.0 && b == 0.0) return 0.0;
        const double h = deg(std::atan2(b, a));
        return h < 0.0 ? h + 360.0 : h;
    };
    const double h1 = hue(p.b, a1), h2 = hue(q.b, a2);
    const double dl = q.l - p.l, dc = c2p - c1p;
    double dh = 0.0;
    // A grey has no hue, so the difference stays 0 if either colour is one. Otherwise the shorter
    // way round is taken: from 350 to 10 is -340, corrected to 20.
    if (c1p * c2p != 0.0) {
        dh = h2 - h1;
        if (dh > 180.0)
            dh -= 360.0;
        else if (dh < -180.0)
            dh += 360.0;
    }
    const double dH = 2.0 * std::sqrt(c1p * c2p) * std::sin(rad(dh / 2.0));
    const double lm = (p.l + q.l) / 2.0, cmp = (c1p + c2p) / 2.0;
    // With a grey its hue is 0, so the sum is simply the other colour's hue.
    double hm = h1 + h2;
    if (c1p * c2p != 0.0) {
        // The mean also has to lie on the shorter arc: 340 and 10 give (350 + 360) / 2 = 355, not
        // 175.
        if (std::fabs(h1 - h2) <= 180.0)
            hm = (h1 + h2) / 2.0;
        else if (h1 + h2 < 360.0)
            hm = (h1 + h2 + 360.0) / 2.0;
        else
            hm = (h1 + h2 - 360.0) / 2.0;
    }
    const double t = 1.0 - 0.17 * std::cos(rad(hm - 30.0)) + 0.24 * std::cos(rad(2.0 * hm)) +
                     0.32 * std::cos(rad(3.0 * hm + 6.0)) - 0.20 * std::cos(rad(4.0 * hm - 63.0));
    // A bump centred on a hue of 275 degrees, in the blues; elsewhere it fades and takes the
    // rotation term `rt` with it.
    const double dtheta = 30.0 * std::exp(-std::pow((hm - 275.0) / 25.0, 2.0));
    const double cmp7 = std::pow(cmp, 7.0);
    const double rc = 2.0 * std::sqrt(cmp7 / (cmp7 + std::pow(25.0, 7.0)));
    const double sl = 1.0 + 0.015 * std::pow(lm - 50.0, 2.0) / std::sqrt(20.0 + std::pow(lm - 50.0, 2.0));
    const double sc = 1.0 + 0.045 * cmp;
    const double sh = 1.0 + 0.015 * cmp * t;
    const double rt = -std::sin(rad(2.0 * dtheta)) * rc;
    const double x = dl / sl, y = dc / sc, z = dH / sh;
    // `rt` is zero or negative, so chroma and hue differences of the same sign partly cancel and
    // those of opposite sign add up.
    return std::sqrt(x * x + y * y + z * z + rt * y * z);
}

}  // namespace cubefall::vision
