#pragma once
// The Timer Thread's armed timers, in firing order: earliest due value first, equal values by
// ascending record address. Each entry keys on a copy of the due value taken when the timer was put
// in, because osSetTimer rewrites the record before this thread sees the request; a timer is in the
// set at most once, so re-arming one that is still armed replaces its old entry.
#include <cstdint>
#include <optional>
#include <set>
#include <unordered_map>

namespace n64os {

struct ArmedTimer {
    uint64_t due;   // console count at which it fires
    uint32_t addr;  // game address of the timer record
    friend bool operator<(const ArmedTimer& a, const ArmedTimer& b) {
        return a.due != b.due ? a.due < b.due : a.addr < b.addr;
    }
    friend bool operator==(const ArmedTimer& a, const ArmedTimer& b) = default;
};

class TimerSet {
public:
    // Arms (or re-arms) the timer at `addr` for `due`.
    void insert(uint32_t addr, uint64_t due);
    // Disarms the timer; false when it was not armed.
    bool remove(uint32_t addr);
    std::optional<ArmedTimer> pop_first();
    bool empty() const { return order_.empty(); }
    size_t size() const { return order_.size(); }

private:
    std::set<ArmedTimer> order_;
    std::unordered_map<uint32_t, uint64_t> due_of_;
};

}  // namespace n64os
