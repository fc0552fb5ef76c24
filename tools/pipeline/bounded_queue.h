// A queue of at most `capacity` items between two threads. Push (and
// WaitForRoom) blocks while it is full, Pop while it is empty; Finish ends
// the stream after the queued items, Abort ends it at once (both wake every
// waiting thread). An item taken with PopKeepingRoom keeps its room until
// the consumer calls Done: the queue and the consumer's work together then
// hold no more than `capacity` items.
#pragma once

#include <condition_variable>
#include <deque>
#include <mutex>
#include <optional>

namespace yc {

template <typename T>
class BoundedQueue {
public:
    explicit BoundedQueue(size_t capacity) : capacity_(capacity) {}

    // False once the queue is aborted: the item is dropped.
    bool Push(T item) {
        std::unique_lock lock(mutex_);
        not_full_.wait(lock, [&] { return aborted_ || items_.size() + kept_ < capacity_; });
        if (aborted_) return false;
        items_.push_back(std::move(item));
        not_empty_.notify_one();
        return true;
    }

    // Blocks until an item fits; false once the queue is aborted. With one
    // thread pushing, the next Push by that thread then does not wait.
    bool WaitForRoom() {
        std::unique_lock lock(mutex_);
        not_full_.wait(lock, [&] { return aborted_ || items_.size() + kept_ < capacity_; });
        return !aborted_;
    }

    // Empty at the end of the stream or once aborted.
    std::optional<T> Pop() {
        std::unique_lock lock(mutex_);
        not_empty_.wait(lock, [&] { return aborted_ || finished_ || !items_.empty(); });
        if (aborted_ || items_.empty()) return std::nullopt;
        T item = std::move(items_.front());
        items_.pop_front();
        // Every waiter: a thread that only waits for room (WaitForRoom) must
        // not take the wake-up that a pushing thread needs.
        not_full_.notify_all();
        return item;
    }

    // As Pop, but the item's room stays taken until Done().
    std::optional<T> PopKeepingRoom() {
        std::unique_lock lock(mutex_);
        not_empty_.wait(lock, [&] { return aborted_ || finished_ || !items_.empty(); });
        if (aborted_ || items_.empty()) return std::nullopt;
        T item = std::move(items_.front());
        items_.pop_front();
        ++kept_;
        return item;
    }

    // The consumer is done with an item from PopKeepingRoom: its room is free.
    void Done() {
        std::lock_guard lock(mutex_);
        if (kept_ > 0) --kept_;
        not_full_.notify_all();
    }

    void Finish() {
        std::lock_guard lock(mutex_);
        finished_ = true;
        not_empty_.notify_all();
    }

    void Abort() {
        std::lock_guard lock(mutex_);
        aborted_ = true;
        items_.clear();
        not_empty_.notify_all();
        not_full_.notify_all();
    }

private:
    const size_t capacity_;
    std::mutex mutex_;
    std::condition_variable not_empty_;
    std::condition_variable not_full_;
    std::deque<T> items_;
    size_t kept_ = 0;  // items taken with PopKeepingRoom, not yet Done
    bool finished_ = false;
    bool aborted_ = false;
};

}  // namespace yc
