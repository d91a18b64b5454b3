// Process-wide objects that logging may still reach while static destructors
// run (or from threads outliving main): constructed once in static storage
// and never destroyed, so they stay usable until the process is gone.
#pragma once

#include <new>
#include <utility>

namespace QLX {

template <class T>
class NeverDestroyed {
public:
    template <class... Args>
    explicit NeverDestroyed(Args&&... args) {
        ::new (static_cast<void*>(storage_)) T(std::forward<Args>(args)...);
    }
    NeverDestroyed(const NeverDestroyed&) = delete;
    NeverDestroyed& operator=(const NeverDestroyed&) = delete;

    T& Get() { return *std::launder(reinterpret_cast<T*>(storage_)); }

private:
    alignas(T) unsigned char storage_[sizeof(T)];
};

}  // namespace QLX
