// Chroma resampling along one axis between the subsampled grid of a picture
// and the host's full grid.
//
// Down-sampling weighs the full-grid samples with a tent as wide as two
// chroma steps, centred on each chroma sample's position. Up-sampling
// interpolates linearly between chroma positions after a pre-filter chosen
// so that down-sampling the result gives back the original samples: a
// picture that passes through unfiltered keeps its chroma, and chroma that
// a filter changed is still down-sampled without aliasing.
#pragma once

#include <cstddef>
#include <vector>

namespace yc {

// One tap of a down-sampling tent: full-grid sample `index` weighs `weight`.
struct ChromaTap {
    int index;
    double weight;
};

// Most taps a down-sampling tent can have (a factor of 4 needs 7).
constexpr int kMaxTentTaps = 16;

// Outputs first .. end-1 of a down-sampling, away from the ends of the line,
// all have the same taps relative to their position: output i's tap k is
// full-grid sample factor * i + offsets[k], weighing weights[k].
struct TentPattern {
    int first = 0;
    int end = 0;
    int factor = 1;
    int taps = 0;
    int offsets[kMaxTentTaps] = {};
    double weights[kMaxTentTaps] = {};
};

class ChromaResampler {
public:
    // `full_length` samples on the full grid; chroma sample i sits at
    // (1 << log2_factor) * i + offset in full-grid samples.
    ChromaResampler(int full_length, int log2_factor, double offset);

    int sub_length() const { return sub_length_; }

    // One line at a time; element k of a line is at data[k * stride]. Up
    // uses scratch space of the resampler's own, so one resampler must not
    // run Up on two threads at once.
    void Up(const double* sub, ptrdiff_t sub_stride, double* full, ptrdiff_t full_stride) const;
    void Down(const double* full, ptrdiff_t full_stride, double* sub, ptrdiff_t sub_stride) const;

    // The coefficients, for running many lines side by side. Up is: solve
    // the tridiagonal system (lower, pivot, upper_prime of sub_length()
    // entries, Thomas algorithm) in place, then full sample x =
    // left_weight[x] == 1 ? pre[left[x]]
    //                     : left_weight[x] * pre[left[x]] + right_weight[x] * pre[left[x] + 1].
    // Down is: sub sample i = 0 + the sum over taps[tap_starts[i] .. tap_starts[i + 1])
    // of weight * full[index], in that order.
    const double* lower() const { return lower_.data(); }
    const double* pivot() const { return pivot_.data(); }
    const double* upper_prime() const { return upper_prime_.data(); }
    const int* left() const { return left_.data(); }
    const double* left_weight() const { return left_weight_.data(); }
    const double* right_weight() const { return right_weight_.data(); }
    const ChromaTap* taps() const { return tent_.data(); }
    const size_t* tap_starts() const { return tent_start_.data(); }
    // Where Down's taps repeat, for running outputs side by side.
    const TentPattern& pattern() const { return pattern_; }

private:
    using Tap = ChromaTap;
    int full_length_;
    int sub_length_;
    // Linear interpolation: full sample x = weight0 * pre[left[x]] + (1 - weight0) * pre[left[x] + 1].
    std::vector<int> left_;
    std::vector<double> left_weight_;
    std::vector<double> right_weight_;  // 1 - left_weight_
    // Tent down-sampling: taps of chroma sample i are tent_[tent_start_[i] .. tent_start_[i + 1]).
    std::vector<Tap> tent_;
    std::vector<size_t> tent_start_;
    TentPattern pattern_;
    // The tridiagonal system (down-sampling after interpolation), factored
    // for the Thomas algorithm.
    std::vector<double> lower_;
    std::vector<double> upper_prime_;
    std::vector<double> pivot_;
    mutable std::vector<double> scratch_;
};

}  // namespace yc
