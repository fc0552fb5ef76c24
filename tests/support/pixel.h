// PixelYC in test expectations: equality, and gtest printing as (y, cb, cr).
// Both live in the global namespace, PixelYC's own, so that argument-
// dependent lookup finds them from any test.
#pragma once

#include <ostream>

#include "frame/host_contract.h"

inline bool operator==(const PixelYC& a, const PixelYC& b) { return a.y == b.y && a.cb == b.cb && a.cr == b.cr; }

inline void PrintTo(const PixelYC& p, std::ostream* os) { *os << "(" << p.y << ", " << p.cb << ", " << p.cr << ")"; }
