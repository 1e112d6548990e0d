// TSynchList: an ordered list of object references that any thread may use.
// Every operation of every TSynchList in the process holds one shared lock,
// so two lists never run an operation at the same time. The list never owns
// its items: Delete only forgets the reference.
#pragma once

#include <mutex>
#include <stdexcept>
#include <string>
#include <vector>

namespace tessarine {

// The one lock shared by all TSynchList instances.
std::mutex& SynchListLock();

template <class T>
class TSynchList {
public:
    void Add(T* item) {
        std::lock_guard lock(SynchListLock());
        Items_.push_back(item);
    }

    int Count() const {
        std::lock_guard lock(SynchListLock());
        return static_cast<int>(Items_.size());
    }

    // Throws std::out_of_range for an index outside 0 .. Count()-1.
    void Delete(int index) {
        std::lock_guard lock(SynchListLock());
        CheckIndex(index);
        Items_.erase(Items_.begin() + index);
    }

    // Throws std::out_of_range for an index outside 0 .. Count()-1.
    T* Get(int index) const {
        std::lock_guard lock(SynchListLock());
        CheckIndex(index);
        return Items_[static_cast<size_t>(index)];
    }

private:
    void CheckIndex(int index) const {
        if (index < 0 || static_cast<size_t>(index) >= Items_.size()) {
            throw std::out_of_range("List index out of bounds (" + std::to_string(index) + ")");
        }
    }

    std::vector<T*> Items_;
};

}  // namespace tessarine
