/*
 * Two indexes change together: the ordered set yields the earliest timer, while the map recovers
 * the due value needed to find an address's entry in that set.
 */
#include "n64os/src/timer_set.h"

namespace n64os {

void TimerSet::insert(uint32_t addr, uint64_t due) {
    remove(addr);
    order_.insert({due, addr});
    due_of_[addr] = due;
}

bool TimerSet::remove(uint32_t addr) {
    auto it = due_of_.find(addr);
    if (it == due_of_.end()) return false;
    order_.erase({it->second, addr});
    due_of_.erase(it);
    return true;
}

std::optional<ArmedTimer> TimerSet::pop_first() {
    if (order_.empty()) return std::nullopt;
    ArmedTimer first = *order_.begin();
    order_.erase(order_.begin());
    due_of_.erase(first.addr);
    return first;
}

}  // namespace n64os
