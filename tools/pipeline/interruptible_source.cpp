#include "tools/pipeline/interruptible_source.h"

#include <stdexcept>
#include <string>

#include "tools/atomic_output.h"

namespace yc {

namespace {
#if defined(_WIN32)
constexpr const char* kInterrupt = "Ctrl-C";
#else
constexpr const char* kInterrupt = "SIGINT";
#endif
}  // namespace

InterruptibleSource::InterruptibleSource(StreamSource& source) : source_(source) { FinishOutputsOnInterrupt(true); }

// From here on a SIGINT ends the process at once: nothing would read the
// request any more.
InterruptibleSource::~InterruptibleSource() { FinishOutputsOnInterrupt(false); }

bool InterruptibleSource::Next(StreamItem& item) {
    if (StopRequested()) {
        interrupted_ = true;
        if (frames_ == 0)
            throw std::runtime_error(std::string("interrupted by ") + kInterrupt +
                                     " before the first frame; nothing was written");
        return false;
    }
    if (!source_.Next(item)) return false;
    if (item.frame) ++frames_;
    return true;
}

// A stop asked for once the input had ended is said as well: the process
// still ends by the signal, and the user learns that the output is kept.
std::string InterruptibleSource::warning() const {
    if (!interrupted_ && !StopRequested()) return source_.warning();
    return std::string("interrupted by ") + kInterrupt + " after " + std::to_string(frames_) +
           (frames_ == 1 ? " frame" : " frames");
}

}  // namespace yc
