// Where the last step of an enumeration by rising index stood in a node-based container, so
// that the next step costs constant time instead of a walk from the start. The container makes
// it stale on every change.
#pragma once

#include <cstddef>
#include <iterator>

template <class Iterator>
class HostEnumerationCursor {
public:
    void Invalidate() { valid = false; }

    // The element at an index below the container's size, counted from first.
    Iterator At(Iterator first, size_t index)
    {
        if (!valid || index < position) {
            at = first;
            position = 0;
            valid = true;
        }
        std::advance(at, static_cast<std::ptrdiff_t>(index - position));
        position = index;
        return at;
    }

private:
    Iterator at{};
    size_t position = 0;
    bool valid = false;
};
