// The sub-keys of one in-memory key, by folded name: lookups, insertions and removals cost the
// logarithm of their number, and enumeration by rising index, as RegEnumKeyEx callers do it,
// takes constant time a step. A script that names hundreds of thousands of keys below one parent
// stays linear to run.
#pragma once

#include <cstddef>
#include <iterator>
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
        cursorValid = false;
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
        cursorValid = false;
    }

    void Erase(const std::string& folded)
    {
        byFoldedName.erase(folded);
        cursorValid = false;
    }

    void Clear()
    {
        byFoldedName.clear();
        cursorValid = false;
    }

    size_t Size() const { return byFoldedName.size(); }
    bool Empty() const { return byFoldedName.empty(); }

    // The sub-key at an index of the folded-name order, or null past the end.
    NodePtr At(size_t index) const
    {
        if (index >= byFoldedName.size())
            return nullptr;
        if (!cursorValid || index < cursorIndex) {
            cursor = byFoldedName.begin();
            cursorIndex = 0;
            cursorValid = true;
        }
        std::advance(cursor, static_cast<std::ptrdiff_t>(index - cursorIndex));
        cursorIndex = index;
        return cursor->second;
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
    // Where the last enumeration step stood; any change of the set makes it stale.
    mutable typename Map::const_iterator cursor;
    mutable size_t cursorIndex = 0;
    mutable bool cursorValid = false;
};
