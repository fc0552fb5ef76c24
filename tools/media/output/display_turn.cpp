/*
 * Reads the source's display matrix as a quarter turn or mirroring, says whether the output keeps
 * the matrix itself, and otherwise moves the pixels of a picture and its alpha codes to where the
 * turn puts them. DisplayTurnOf yields the turn. Both Turned overloads go through ForEachPlace, so
 * a picture and its alpha land alike.
 */
#include "tools/media/output/display_turn.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "tools/media/output/output_choices.h"

extern "C" {
#include <libavutil/display.h>
}

namespace yc {

namespace {

// A 16.16 coefficient as -1, 0 or 1, or 2 when it is none of these.
int UnitOf(int32_t coefficient) {
    // Values within 16 of 0 or of ±65536 (±1.0) count as that unit: 65530 gives 1, and 32768 gives
    // 2.
    constexpr int64_t kOne = 1 << 16;
    constexpr int64_t kSlack = 1 << 4;  // rounding in matrices made from an angle
    const int64_t value = coefficient;  // a file's matrix may hold any value: no overflow in the sums
    if (std::abs(value) <= kSlack) return 0;
    if (std::abs(value - kOne) <= kSlack) return 1;
    if (std::abs(value + kOne) <= kSlack) return -1;
    return 2;
}

// Calls `move(x, y, tx, ty)` for every stored pixel (x, y) with its place
// (tx, ty) in the turned picture.
template <typename Move>
void ForEachPlace(int width, int height, DisplayTurn turn, Move move) {
    const int turned_width = turn.swaps_sides() ? height : width;
    const int turned_height = turn.swaps_sides() ? width : height;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            // In a quarter turn only one of a and c is nonzero, so a + c < 0 means x' runs
            // negative and is shifted back by the turned width minus one. For example, with a=0,
            // b=1, c=-1, d=0 a 4x2 picture turns 2x4, and stored (3,0) goes to (1,3).
            int tx = turn.a * x + turn.c * y;
            int ty = turn.b * x + turn.d * y;
            if (turn.a + turn.c < 0) tx += turned_width - 1;
            if (turn.b + turn.d < 0) ty += turned_height - 1;
            move(x, y, tx, ty);
        }
}

}  // namespace

DisplayRequest DisplayTurnOf(const StreamInfo& source) {
    DisplayRequest request;
    for (const SideData& side : source.side_data) {
        // Entries shorter than nine 32-bit values are skipped. Indices 0, 1, 3 and 4 are the
        // matrix's 2x2 part, which turns and mirrors.
        if (side.type != AV_PKT_DATA_DISPLAYMATRIX || side.bytes.size() < 9 * sizeof(int32_t)) continue;
        int32_t matrix[9];
        std::memcpy(matrix, side.bytes.data(), sizeof matrix);
        const DisplayTurn turn{UnitOf(matrix[0]), UnitOf(matrix[1]), UnitOf(matrix[3]), UnitOf(matrix[4])};
        // Nonzero coefficients only on the diagonal or only off it make a quarter turn or
        // mirroring. A coefficient of 2 (scaling, or an angle such as 45°) fails the units test
        // and takes the note path instead.
        const bool quarter = (turn.b == 0 && turn.c == 0 && turn.a != 0 && turn.d != 0) ||
                             (turn.a == 0 && turn.d == 0 && turn.b != 0 && turn.c != 0);
        const bool units = std::abs(turn.a) < 2 && std::abs(turn.b) < 2 && std::abs(turn.c) < 2 && std::abs(turn.d) < 2;
        if (quarter && units) {
            if (!turn.upright()) request.turn = turn;
        } else {
            const double angle = av_display_rotation_get(matrix);
            request.odd_angle =
                "the display matrix turns the pictures by " +
                (std::isnan(angle) ? std::string("an angle") : std::to_string(std::lround(angle)) + "°") +
                ", not a quarter turn: written as stored";
        }
    }
    return request;
}

bool OutputCarriesDisplayMatrix(const OutputPlan& plan, bool compare) {
    return !compare && plan.kind == OutputKind::Video && IsMovFamily(*plan.container);
}

YcImage Turned(const YcImage& image, DisplayTurn turn) {
    const int width = turn.swaps_sides() ? image.height() : image.width();
    const int height = turn.swaps_sides() ? image.width() : image.height();
    YcImage turned(width, height, DefaultPitch(width));
    ForEachPlace(image.width(), image.height(), turn,
                 [&](int x, int y, int tx, int ty) { turned.row(ty)[tx] = image.row(y)[x]; });
    return turned;
}

std::vector<uint16_t> Turned(const std::vector<uint16_t>& alpha, int width, int height, DisplayTurn turn) {
    // An empty alpha stays empty; otherwise the turned codes fill a vector of the same size, since
    // width times height is unchanged.
    if (alpha.empty()) return alpha;
    const size_t turned_width = static_cast<size_t>(turn.swaps_sides() ? height : width);
    std::vector<uint16_t> turned(alpha.size());
    ForEachPlace(width, height, turn, [&](int x, int y, int tx, int ty) {
        turned[static_cast<size_t>(ty) * turned_width + static_cast<size_t>(tx)] =
            alpha[static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)];
    });
    return turned;
}

}  // namespace yc
