// A deliberately plain model of the smoother for checking the plug-in: every
// sample is computed tap by tap from the line model, on packed planes, with
// none of the plug-in's run splitting, banding or row pointers.
#pragma once

#include <algorithm>
#include <cstdint>
#include <vector>

#include "frame/host_contract.h"
#include "velmar/diff_tables.h"

namespace yc::testing {

struct VelmarModelTables {
    std::vector<int32_t> diff = std::vector<int32_t>(velmar::kDiffTableEntries);
    std::vector<int32_t> kernel = std::vector<int32_t>(velmar::kSpatialKernelSize);
    int radius = 0;

    explicit VelmarModelTables(const velmar::DiffTableSettings& s) : radius(s.radius) {
        velmar::BuildDiffTablesInto(s, diff.data(), kernel.data());
    }
    int64_t Entry(int64_t d) const {
        return diff[static_cast<size_t>(std::clamp<int64_t>(d, -velmar::kDiffTableReach, velmar::kDiffTableReach) +
                                        velmar::kDiffTableReach)];
    }
    int64_t Weight(int l) const { return kernel[static_cast<size_t>(radius + l)]; }
};

using Line = std::vector<int32_t>;

inline int32_t Saturate(int64_t v) { return static_cast<int32_t>(std::clamp<int64_t>(v, -32768, 32767)); }

// One pass over one line; `guide` empty selects the flux form.
inline Line ModelPass(const Line& s, const Line& guide, const VelmarModelTables& t) {
    const int n = static_cast<int>(s.size());
    Line out(s.size());
    for (int c = 0; c < n; ++c) {
        int64_t sum = 0;
        for (int l = -t.radius; l <= t.radius; ++l) {
            int q = c + l;
            if (q < 0) q = c;          // before the start: the centre itself
            if (q > n - 1) q = n - 1;  // past the end: the last sample
            const int64_t ds = s[static_cast<size_t>(q)] - s[static_cast<size_t>(c)];
            if (guide.empty())
                sum += t.Entry(ds) * t.Weight(l);
            else
                sum += ds * t.Entry(guide[static_cast<size_t>(q)] - guide[static_cast<size_t>(c)]) * t.Weight(l);
        }
        out[static_cast<size_t>(c)] = Saturate(s[static_cast<size_t>(c)] + (sum >> 16));
    }
    return out;
}

// The 1 4 6 4 1 blur with its edge formulas; lines shorter than 4 repeat the
// end samples for every missing tap.
inline Line ModelBlur(const Line& p) {
    const int n = static_cast<int>(p.size());
    Line out(p.size());
    auto at = [&](int i) { return p[static_cast<size_t>(std::clamp(i, 0, n - 1))]; };
    for (int k = 0; k < n; ++k) {
        int32_t sum;
        if (n < 4)
            sum = at(k - 2) + 4 * at(k - 1) + 6 * at(k) + 4 * at(k + 1) + at(k + 2);
        else if (k == 0)
            sum = 6 * p[0] + 8 * p[1] + 2 * p[2];
        else if (k == 1)
            sum = 5 * p[0] + 6 * p[1] + 4 * p[2] + p[3];
        else if (k == n - 2)
            sum = at(n - 4) + 4 * at(n - 3) + 6 * at(n - 2) + 5 * at(n - 1);
        else if (k == n - 1)
            sum = 2 * at(n - 3) + 8 * at(n - 2) + 6 * at(n - 1);
        else
            sum = p[k - 2] + 4 * p[k - 1] + 6 * p[k] + 4 * p[k + 1] + p[k + 2];
        out[static_cast<size_t>(k)] = sum >> 4;
    }
    return out;
}

// Planes of a packed w x h image: plane[p][y * w + x].
struct Planes {
    int w = 0, h = 0;
    std::vector<int32_t> plane[3];

    Planes(int width, int height) : w(width), h(height) {
        for (auto& p : plane) p.assign(static_cast<size_t>(w * h), 0);
    }
    static Planes FromPixels(const std::vector<PixelYC>& pixels, int width, int height) {
        Planes planes(width, height);
        for (size_t i = 0; i < pixels.size(); ++i) {
            planes.plane[0][i] = pixels[i].y;
            planes.plane[1][i] = pixels[i].cb;
            planes.plane[2][i] = pixels[i].cr;
        }
        return planes;
    }
    std::vector<PixelYC> ToPixels() const {
        std::vector<PixelYC> pixels(static_cast<size_t>(w * h));
        for (size_t i = 0; i < pixels.size(); ++i)
            pixels[i] = PixelYC{static_cast<int16_t>(plane[0][i]), static_cast<int16_t>(plane[1][i]),
                                static_cast<int16_t>(plane[2][i])};
        return pixels;
    }
    Line Row(int p, int y) const { return Line(plane[p].begin() + y * w, plane[p].begin() + (y + 1) * w); }
    Line Column(int p, int x) const {
        Line line(static_cast<size_t>(h));
        for (int y = 0; y < h; ++y) line[static_cast<size_t>(y)] = plane[p][static_cast<size_t>(y * w + x)];
        return line;
    }
    void SetRow(int p, int y, const Line& line) { std::copy(line.begin(), line.end(), plane[p].begin() + y * w); }
    void SetColumn(int p, int x, const Line& line) {
        for (int y = 0; y < h; ++y) plane[p][static_cast<size_t>(y * w + x)] = line[static_cast<size_t>(y)];
    }
};

// Applies a line operation to every row (horizontal) or column (vertical).
template <typename Op>
Planes ModelDirection(const Planes& in, bool vertical, Op op) {
    Planes out(in.w, in.h);
    for (int p = 0; p < 3; ++p) {
        if (vertical)
            for (int x = 0; x < in.w; ++x) out.SetColumn(p, x, op(p, in.Column(p, x), x, true));
        else
            for (int y = 0; y < in.h; ++y) out.SetRow(p, y, op(p, in.Row(p, y), y, false));
    }
    return out;
}

struct VelmarModelResult {
    Planes image;
    Planes last_horizontal;  // what the scratch image holds afterwards
};

// The whole frame: optional guide from the unsmoothed frame, then the iterations.
inline VelmarModelResult ModelVelmarFrame(const Planes& input, const velmar::DiffTableSettings& s, int iterations) {
    const VelmarModelTables t(s);
    Planes guide(input.w, input.h);
    const bool guided = s.guided != 0;
    if (guided) {
        const auto blur = [](int, const Line& line, int, bool) { return ModelBlur(line); };
        guide = ModelDirection(ModelDirection(input, false, blur), true, blur);
    }
    Planes image = input;
    Planes horizontal = input;
    for (int i = 0; i < iterations; ++i) {
        for (bool vertical : {false, true}) {
            image = ModelDirection(image, vertical, [&](int p, const Line& line, int index, bool v) {
                const Line g = !guided ? Line() : v ? guide.Column(p, index) : guide.Row(p, index);
                return ModelPass(line, g, t);
            });
            if (!vertical) horizontal = image;
        }
    }
    return {image, horizontal};
}

}  // namespace yc::testing
