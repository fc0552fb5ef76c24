#include "tools/pipeline/ordered_lanes.h"

#include <algorithm>

namespace yc {

OrderedLanes::OrderedLanes(Queue& in, Queue& out, int lanes)
    : in_(in), out_(out), limit_(static_cast<uint64_t>(std::max(1, lanes))), running_(std::max(1, lanes)) {}

std::optional<StreamItem> OrderedLanes::Take(uint64_t& number) {
    std::lock_guard lock(take_mutex_);
    {
        std::unique_lock waiting(waiting_mutex_);
        room_.wait(waiting, [&] { return aborted_ || taken_ - passed_ < limit_; });
        if (aborted_) return std::nullopt;
    }
    std::optional<StreamItem> item = in_.Pop();
    number = taken_++;
    return item;
}

void OrderedLanes::Abort() {
    std::lock_guard lock(waiting_mutex_);
    aborted_ = true;
    room_.notify_all();
}

bool OrderedLanes::Give(uint64_t number, StreamItem item, const std::function<void(VideoFrame&)>& passed) {
    {
        std::lock_guard lock(waiting_mutex_);
        waiting_.emplace(number, std::move(item));
    }
    // One lane at a time passes items on, so they leave in order.
    std::lock_guard pass_lock(pass_mutex_);
    while (true) {
        StreamItem next;
        {
            std::lock_guard lock(waiting_mutex_);
            const auto found = waiting_.find(passed_);
            if (found == waiting_.end()) return true;
            next = std::move(found->second);
            waiting_.erase(found);
            ++passed_;
            room_.notify_one();
        }
        if (next.frame && passed) passed(*next.frame);
        if (!out_.Push(std::move(next))) return false;
    }
}

void OrderedLanes::LaneFinished() {
    bool last;
    {
        std::lock_guard lock(waiting_mutex_);
        last = --running_ == 0;
    }
    if (last) out_.Finish();
}

}  // namespace yc
