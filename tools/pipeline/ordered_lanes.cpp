/*
 * Runs one stage on several lanes while keeping item order. Take hands each lane the next input
 * item with a sequence number. Give parks finished items by that number and pushes them on
 * strictly in sequence. Activate changes how many lanes take work, and the last lane to call
 * LaneFinished finishes the output queue.
 */
#include "tools/pipeline/ordered_lanes.h"

#include <algorithm>

namespace yc {

// A non-positive `active` makes every lane active; any other value is capped at the lane count.
OrderedLanes::OrderedLanes(Queue& in, Queue& out, int lanes, int active, bool keep_input_room)
    : in_(in),
      out_(out),
      lanes_(std::max(1, lanes)),
      keep_input_room_(keep_input_room),
      active_(active > 0 ? std::min(active, lanes_) : lanes_),
      running_(lanes_) {}

std::optional<StreamItem> OrderedLanes::Take(int lane, uint64_t& number) {
    {
        // Waits outside take_mutex_, which the active lanes need.
        std::unique_lock waiting(waiting_mutex_);
        // Lanes at or above active_ park here until Activate lets them in, or until the stream
        // ends or is aborted.
        room_.wait(waiting, [&] { return aborted_ || ended_ || lane < active_; });
        if (aborted_) return std::nullopt;
    }
    std::lock_guard lock(take_mutex_);
    {
        std::unique_lock waiting(waiting_mutex_);
        // Caps items taken but not yet passed at active_, so one slow picture cannot let its
        // neighbours run far ahead.
        room_.wait(waiting, [&] { return aborted_ || ended_ || taken_ - passed_ < static_cast<uint64_t>(active_); });
        if (aborted_) return std::nullopt;
    }
    // With keep_input_room_, the popped item keeps its input slot until Worked calls in_.Done().
    std::optional<StreamItem> item = keep_input_room_ ? in_.PopKeepingRoom() : in_.Pop();
    if (item) {
        number = taken_++;
    } else {
        std::lock_guard waiting(waiting_mutex_);
        ended_ = true;
        room_.notify_all();
    }
    return item;
}

void OrderedLanes::Worked() {
    if (keep_input_room_) in_.Done();
}

int OrderedLanes::active() {
    std::lock_guard lock(waiting_mutex_);
    return active_;
}

void OrderedLanes::Activate(int active) {
    std::lock_guard lock(waiting_mutex_);
    active_ = std::clamp(active, 1, lanes_);
    room_.notify_all();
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
    // If lane B ends item 1 before lane A ends item 0, B's Give finds no item 0 and returns; A's
    // Give then passes 0 and 1.
    while (true) {
        StreamItem next;
        {
            std::lock_guard lock(waiting_mutex_);
            const auto found = waiting_.find(passed_);
            if (found == waiting_.end()) return true;
            next = std::move(found->second);
            waiting_.erase(found);
            ++passed_;
            room_.notify_all();
        }
        if (next.frame && passed) passed(*next.frame);
        if (!out_.Push(std::move(next))) return false;
    }
}

// Only the last running lane finishes out_, so later stages see the end only after every lane has
// stopped.
void OrderedLanes::LaneFinished() {
    bool last;
    {
        std::lock_guard lock(waiting_mutex_);
        last = --running_ == 0;
    }
    if (last) out_.Finish();
}

}  // namespace yc
