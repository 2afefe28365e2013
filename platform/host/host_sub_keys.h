// The sub-keys of one in-memory key, by folded name: lookups, insertions and removals cost the
// logarithm of their number, and enumeration by rising index, as RegEnumKeyEx callers do it,
// takes constant time a step. A script that names hundreds of thousands of keys below one parent
// stays linear to run.
#pragma once

#include "platform/host/host_enumeration_cursor.h"

#include <cstddef>
#include <map>
#include <memory>
#include <string>

template <class Node>
class HostSubKeys {
public:
    using NodePtr = std::shared_ptr<Node>;

    HostSubKeys() = default;
    // A copy shares the sub-keys and starts its enumeration afresh.
    HostSubKeys(const HostSubKeys& other) : byFoldedName(other.byFoldedName) {}
    HostSubKeys& operator=(const HostSubKeys& other)
    {
        byFoldedName = other.byFoldedName;
        cursor.Invalidate();
        return *this;
    }

    // The sub-key of the folded name, or null.
    NodePtr Find(const std::string& folded) const
    {
        const auto found = byFoldedName.find(folded);
        return found == byFoldedName.end() ? nullptr : found->second;
    }

    void Insert(const std::string& folded, const NodePtr& child)
    {
        byFoldedName.emplace(folded, child);
        cursor.Invalidate();
    }

    void Erase(const std::string& folded)
    {
        byFoldedName.erase(folded);
        cursor.Invalidate();
    }

    void Clear()
    {
        byFoldedName.clear();
        cursor.Invalidate();
    }

    size_t Size() const { return byFoldedName.size(); }
    bool Empty() const { return byFoldedName.empty(); }

    // The sub-key at an index of the folded-name order, or null past the end.
    NodePtr At(size_t index) const
    {
        if (index >= byFoldedName.size())
            return nullptr;
        return cursor.At(byFoldedName.begin(), index)->second;
    }

    template <class Visit>
    void ForEach(Visit visit) const
    {
        for (const auto& entry : byFoldedName)
            visit(entry.second);
    }

private:
    using Map = std::map<std::string, NodePtr>;
    Map byFoldedName;
    mutable HostEnumerationCursor<typename Map::const_iterator> cursor;
};
