// Several threads ("lanes") working on the items of one stage of the frame
// pipeline at once, each on an item of its own, handing them on in the order
// they came. The filter's frame threads and the two colour conversions run
// this way: a lane held up by the scheduler or by a slow picture delays only
// its own picture, while the others go on.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <optional>

#include "tools/pipeline/bounded_queue.h"
#include "tools/pipeline/frame_stream.h"

namespace yc {

class OrderedLanes {
public:
    using Queue = BoundedQueue<StreamItem>;

    // Items are numbered as they are taken from `in`; each is pushed to `out`
    // once every item before it has been. No more than `lanes` items are
    // here at once, in work or waiting for an earlier one: a lane that
    // finished ahead of a slow one waits for it instead of taking yet another
    // picture, which bounds the memory the stage holds.
    // Only the first `active` lanes (all if 0) take items until Activate
    // lets more of them in. With `keep_input_room`, an item keeps its room in
    // `in` until its lane has worked on it (Worked): a stage that ends what
    // it takes (the encoder's conversion ends a working image) then holds
    // no more than `in`'s capacity in its queue and its lanes together.
    OrderedLanes(Queue& in, Queue& out, int lanes, int active = 0, bool keep_input_room = false);

    int lanes() const { return lanes_; }
    int active();

    // The next item for lane `lane` (0..lanes-1) and its number, or nothing
    // at the end of the stream or once aborted. A lane not yet active waits
    // here until it is, or until the stream has ended.
    std::optional<StreamItem> Take(int lane, uint64_t& number);

    // The lane has worked on the item it took last: with keep_input_room,
    // frees its room in `in`.
    void Worked();

    // Lets the first `active` lanes take items from now on.
    void Activate(int active);

    // Hands item `number` on, with every waiting item that may follow it;
    // `passed` runs on each picture as it leaves, in order, before it is
    // pushed. False once aborted.
    bool Give(uint64_t number, StreamItem item, const std::function<void(VideoFrame&)>& passed);

    // Each lane calls it once it has run out of items; the last one ends
    // the stream on `out`.
    void LaneFinished();

    // Wakes the lanes waiting in Take.
    void Abort();

private:
    Queue& in_;
    Queue& out_;
    const int lanes_;
    const bool keep_input_room_;
    int active_;          // guarded by waiting_mutex_; also the most items here at once
    bool ended_ = false;  // guarded by waiting_mutex_: a lane has found the end
    std::mutex take_mutex_;
    uint64_t taken_ = 0;  // guarded by take_mutex_
    std::mutex waiting_mutex_;
    std::condition_variable room_;
    std::map<uint64_t, StreamItem> waiting_;
    uint64_t passed_ = 0;   // guarded by waiting_mutex_
    bool aborted_ = false;  // guarded by waiting_mutex_
    int running_;           // guarded by waiting_mutex_
    std::mutex pass_mutex_;
};

}  // namespace yc
