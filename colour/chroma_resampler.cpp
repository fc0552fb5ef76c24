/*
 * Precomputes, for one line length and one power-of-two subsampling factor, every table used to
 * move chroma between the subsampled and full grids. The constructor derives the linear
 * interpolation positions and weights, the tent taps of each chroma sample normalised to sum to 1,
 * the run of interior outputs whose taps repeat, and the tridiagonal matrix of down-sampling after
 * interpolation, factored once. Down sums each sample's taps. Up solves that factored system into
 * the mutable scratch buffer and then interpolates, so Down applied to the result of Up returns
 * its input.
 */
#include "colour/chroma_resampler.h"

#include <cmath>
#include <stdexcept>

namespace yc {

// The subsampled length rounds up. For example, 1920 samples at factor 2 give 960, and 5 samples
// at factor 4 give 2.
ChromaResampler::ChromaResampler(int full_length, int log2_factor, double offset)
    : full_length_(full_length),
      sub_length_((full_length + (1 << log2_factor) - 1) >> log2_factor),
      left_(static_cast<size_t>(full_length)),
      left_weight_(static_cast<size_t>(full_length)),
      right_weight_(static_cast<size_t>(full_length)),
      tent_start_(static_cast<size_t>(sub_length_) + 1),
      lower_(static_cast<size_t>(sub_length_)),
      upper_prime_(static_cast<size_t>(sub_length_)),
      pivot_(static_cast<size_t>(sub_length_)),
      scratch_(static_cast<size_t>(sub_length_)) {
    if (full_length < 1) throw std::invalid_argument("chroma line of no samples");
    const double factor = static_cast<double>(1 << log2_factor);
    const int last = sub_length_ - 1;
    for (int x = 0; x < full_length_; ++x) {
        // This is the position in chroma steps. With offset 0.5 and factor 2, x = 4 gives t =
        // 1.75, i = 1 and w0 = 0.25: full sample 4 is 0.25 * pre[1] + 0.75 * pre[2].
        const double t = (x - offset) / factor;
        int i = static_cast<int>(std::floor(t));
        double w0 = 1.0 - (t - i);
        if (i < 0) {  // before the first chroma sample: repeat it
            i = 0;
            w0 = 1.0;
        }
        // This clamp also catches t exactly at the last sample. Setting w0 to 1 means Up never
        // reads pre[last + 1].
        if (i >= last) {  // past the last one: repeat it
            i = last;
            w0 = 1.0;
        }
        left_[static_cast<size_t>(x)] = i;
        left_weight_[static_cast<size_t>(x)] = w0;
        right_weight_[static_cast<size_t>(x)] = 1.0 - w0;
    }
    for (int i = 0; i <= last; ++i) {
        tent_start_[static_cast<size_t>(i)] = tent_.size();
        const double centre = factor * i + offset;
        double sum = 0.0;
        const size_t first = tent_.size();
        // The taps run from ceil(centre - factor) to floor(centre + factor), dropping any outside
        // the line or of zero weight. For example, factor 2, offset 0 and i = 1 keep x = 1, 2, 3
        // with weights 0.5, 1 and 0.5, normalised to 0.25, 0.5 and 0.25. Normalising keeps edge
        // tents that lost taps at a total of 1.
        for (int x = static_cast<int>(std::ceil(centre - factor)); x <= static_cast<int>(std::floor(centre + factor));
             ++x) {
            const double w = 1.0 - std::fabs(x - centre) / factor;
            if (x < 0 || x >= full_length_ || w <= 0.0) continue;
            tent_.push_back({x, w});
            sum += w;
        }
        for (size_t k = first; k < tent_.size(); ++k) tent_[k].weight /= sum;
    }
    // This end entry lets tent_start_[i + 1] bound the last sample's taps.
    tent_start_[static_cast<size_t>(sub_length_)] = tent_.size();

    // The run of outputs around the middle whose taps match the middle one's.
    {
        const int factor_int = 1 << log2_factor;
        const int middle = sub_length_ / 2;
        const size_t begin = tent_start_[static_cast<size_t>(middle)];
        const int taps = static_cast<int>(tent_start_[static_cast<size_t>(middle) + 1] - begin);
        auto matches = [&](int i) {
            const size_t start = tent_start_[static_cast<size_t>(i)];
            if (static_cast<int>(tent_start_[static_cast<size_t>(i) + 1] - start) != taps) return false;
            for (int k = 0; k < taps; ++k) {
                const Tap& mine = tent_[start + static_cast<size_t>(k)];
                const Tap& model = tent_[begin + static_cast<size_t>(k)];
                // Weights are compared exactly, so an edge tent whose normalisation changed its
                // weights ends the run.
                if (mine.index - factor_int * i != model.index - factor_int * middle || mine.weight != model.weight)
                    return false;
            }
            return true;
        };
        // Wider tents leave the default pattern, an empty run with first equal to end.
        if (taps <= kMaxTentTaps) {
            int first = middle, end = middle + 1;
            while (first > 0 && matches(first - 1)) --first;
            while (end < sub_length_ && matches(end)) ++end;
            pattern_.first = first;
            pattern_.end = end;
            pattern_.factor = factor_int;
            pattern_.taps = taps;
            for (int k = 0; k < taps; ++k) {
                pattern_.offsets[k] = tent_[begin + static_cast<size_t>(k)].index - factor_int * middle;
                pattern_.weights[k] = tent_[begin + static_cast<size_t>(k)].weight;
            }
        }
    }

    // Row i of the system: the tent of chroma sample i applied to the
    // interpolation of unit samples. Its support spans neighbours i-1..i+1.
    std::vector<double> diagonal(static_cast<size_t>(sub_length_), 0.0);
    std::vector<double> upper(static_cast<size_t>(sub_length_), 0.0);
    // Entry (i, j) of the system sums tap weight times the interpolation weight of pre[j] over
    // sample i's tent. Down of the interpolation of pre is therefore this matrix times pre.
    for (int i = 0; i <= last; ++i) {
        for (size_t k = tent_start_[static_cast<size_t>(i)]; k < tent_start_[static_cast<size_t>(i) + 1]; ++k) {
            const Tap& tap = tent_[k];
            const int j = left_[static_cast<size_t>(tap.index)];
            const double w0 = left_weight_[static_cast<size_t>(tap.index)];
            const double contributions[2] = {tap.weight * w0, tap.weight * (1.0 - w0)};
            for (int d = 0; d < 2; ++d) {
                // Skipping zero contributions keeps clamped samples (w0 = 1) from naming column j
                // + 1 past the last sample.
                if (contributions[d] == 0.0) continue;
                const int column = j + d;
                if (column == i)
                    diagonal[static_cast<size_t>(i)] += contributions[d];
                else if (column == i - 1)
                    lower_[static_cast<size_t>(i)] += contributions[d];
                else if (column == i + 1)
                    upper[static_cast<size_t>(i)] += contributions[d];
                else
                    throw std::logic_error("chroma interpolation wider than one step");
            }
        }
    }
    // This is the forward elimination of the Thomas algorithm. It depends only on the
    // coefficients, so each line in Up needs only forward and back substitution.
    for (int i = 0; i <= last; ++i) {
        const size_t u = static_cast<size_t>(i);
        const double previous = i > 0 ? upper_prime_[u - 1] : 0.0;
        pivot_[u] = diagonal[u] - lower_[u] * previous;
        upper_prime_[u] = upper[u] / pivot_[u];
    }
}

void ChromaResampler::Up(const double* sub, ptrdiff_t sub_stride, double* full, ptrdiff_t full_stride) const {
    // Solve the tridiagonal system for the pre-filtered samples...
    for (int i = 0; i < sub_length_; ++i) {
        const size_t u = static_cast<size_t>(i);
        const double previous = i > 0 ? scratch_[u - 1] : 0.0;
        // Forward substitution with the factored pivots.
        scratch_[u] = (sub[i * sub_stride] - lower_[u] * previous) / pivot_[u];
    }
    // Back substitution starts at the second-to-last sample, because the last value is already
    // final.
    for (int i = sub_length_ - 2; i >= 0; --i) {
        const size_t u = static_cast<size_t>(i);
        scratch_[u] -= upper_prime_[u] * scratch_[u + 1];
    }
    // ...and interpolate them linearly.
    for (int x = 0; x < full_length_; ++x) {
        const size_t i = static_cast<size_t>(left_[static_cast<size_t>(x)]);
        const double w0 = left_weight_[static_cast<size_t>(x)];
        // Taking the w0 == 1 branch avoids reading scratch_[i + 1], which for the last sample lies
        // past the system.
        full[x * full_stride] =
            w0 == 1.0 ? scratch_[i] : w0 * scratch_[i] + right_weight_[static_cast<size_t>(x)] * scratch_[i + 1];
    }
}

void ChromaResampler::Down(const double* full, ptrdiff_t full_stride, double* sub, ptrdiff_t sub_stride) const {
    for (int i = 0; i < sub_length_; ++i) {
        double sum = 0.0;
        for (size_t k = tent_start_[static_cast<size_t>(i)]; k < tent_start_[static_cast<size_t>(i) + 1]; ++k)
            sum += tent_[k].weight * full[tent_[k].index * full_stride];
        sub[i * sub_stride] = sum;
    }
}

}  // namespace yc
