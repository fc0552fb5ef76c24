/*
 * Builds a frame's thread pool, falling back from the default thread count to one thread, and to
 * null only when both constructions throw.
 */
#include <exception>

#include "frei0r/module.h"
#include "host/filter_threads.h"

namespace yc::frei0r {

std::unique_ptr<ThreadPool> MakePool(int width, int height) {
    try {
        return std::make_unique<ThreadPool>(DefaultFilterThreads(width, height));
    } catch (const std::exception&) {}
    try {
        return std::make_unique<ThreadPool>(1);
    } catch (const std::exception&) {
        return nullptr;
    }
}

}  // namespace yc::frei0r
