#pragma once

#include <atomic>
#include <memory>
#include <mutex>

namespace tolvo {

// The slot behind a process-wide accessor (`instance()`, `shared()`): the composition root
// installs the object it built at start-up, before anything reads the accessor, and the
// accessor then returns that object. An accessor read where nothing was installed (tests and
// tools that run no composition root) falls back to an object of its own.
template <class T>
class InstalledInstance {
public:
    // nullptr takes the installed object back out (tests, shutdown).
    static void install(T* object) { slot().store(object, std::memory_order_release); }
    static T* installed() { return slot().load(std::memory_order_acquire); }

private:
    static std::atomic<T*>& slot() {
        static std::atomic<T*> object{nullptr};
        return object;
    }
};

// The same for accessors that hand out shared ownership.
template <class T>
class InstalledSharedInstance {
public:
    static void install(std::shared_ptr<T> object) {
        std::lock_guard lock(mutex());
        slot() = std::move(object);
    }
    static std::shared_ptr<T> installed() {
        std::lock_guard lock(mutex());
        return slot();
    }

private:
    static std::mutex& mutex() {
        static std::mutex m;
        return m;
    }
    static std::shared_ptr<T>& slot() {
        static std::shared_ptr<T> object;
        return object;
    }
};

}  // namespace tolvo
