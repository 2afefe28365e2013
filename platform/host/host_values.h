// The values of one in-memory key, in the order they were first written (the order enumeration
// gives), found by folded name: lookups, writes and removals cost the logarithm of their number,
// and enumeration by rising index constant time a step. A script that gives one key hundreds of
// thousands of values stays linear to run.
#pragma once

#include "platform/host/host_enumeration_cursor.h"

#include <cstddef>
#include <list>
#include <map>
#include <string>

template <class Value>
class HostValues {
public:
    HostValues() = default;
    // A copy indexes its own list: the original's index points into the original's.
    HostValues(const HostValues& other) { CopyFrom(other); }
    HostValues& operator=(const HostValues& other)
    {
        if (this != &other) {
            Clear();
            CopyFrom(other);
        }
        return *this;
    }

    // The value of the folded name, or null.
    Value* Find(const std::string& folded)
    {
        const auto found = byFoldedName.find(folded);
        return found == byFoldedName.end() ? nullptr : &found->second->value;
    }

    // Adds a value of a name not yet present, behind the others.
    Value& Add(const std::string& folded, const Value& value)
    {
        ordered.push_back({folded, value});
        byFoldedName.emplace(folded, std::prev(ordered.end()));
        cursor.Invalidate();
        return ordered.back().value;
    }

    void Erase(const std::string& folded)
    {
        const auto found = byFoldedName.find(folded);
        if (found == byFoldedName.end())
            return;
        ordered.erase(found->second);
        byFoldedName.erase(found);
        cursor.Invalidate();
    }

    void Clear()
    {
        ordered.clear();
        byFoldedName.clear();
        cursor.Invalidate();
    }

    size_t Size() const { return ordered.size(); }

    // The value at an index of the written order, or null past the end.
    const Value* At(size_t index) const
    {
        if (index >= ordered.size())
            return nullptr;
        return &cursor.At(ordered.begin(), index)->value;
    }

    template <class Visit>
    void ForEach(Visit visit) const
    {
        for (const Entry& entry : ordered)
            visit(entry.value);
    }

private:
    struct Entry {
        std::string folded;
        Value value;
    };
    using List = std::list<Entry>;

    void CopyFrom(const HostValues& other)
    {
        for (const Entry& entry : other.ordered)
            Add(entry.folded, entry.value);
    }

    List ordered;
    std::map<std::string, typename List::iterator> byFoldedName;
    mutable HostEnumerationCursor<typename List::const_iterator> cursor;
};
