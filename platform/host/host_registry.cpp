// The in-memory registry: keys with case-insensitive names below the predefined roots, values
// kept with their exact bytes, and the error codes that the registrar and its tests check for.
// Each root is a tree of its own (HKCR is no merged view of the machine's and the user's
// classes), and nothing is stored beyond the process.
#include "platform/host/host_registry.h"

#include "platform/host/host_sub_keys.h"
#include "platform/host/host_values.h"

#include <algorithm>
#include <memory>
#include <set>
#include <vector>

namespace {

// Answers registry calls from trees of nodes, one tree for each predefined root. Most calls turn
// their HKEY into a node, directly for a root or through the set of open handles, then check for
// removal and missing rights, follow the sub-key path by folded names, and act on the node they
// reach. Changes are passed to the observer as they happen. Handles share ownership of their
// nodes, which is how a removed key can still answer ERROR_KEY_DELETED until its last handle is
// closed.
constexpr int kLongestKeyName = 255;  // characters
// Both views lead to the same tree, so these bits are taken out before rights are compared or
// stored.
constexpr REGSAM kViewFlags = KEY_WOW64_64KEY | KEY_WOW64_32KEY;

// The type is kept beside the bytes and does not change how they are stored: a string has a
// terminator only if the writer passed one.
struct Value {
    std::string name;
    std::string folded;  // the name as lookups compare it, folded once when first written
    DWORD type;
    std::string data;
};

// Ownership runs downward: a parent's map shares its children, and the link up is a raw pointer,
// so that no cycle keeps a tree alive. Removal must clear that link, as RemoveTree does, because a
// handle can keep a child after its parent is gone.
struct Node {
    std::string name;
    std::string folded;  // the name as lookups compare it, folded once when made
    std::string path;    // "HKCU\Software\Name" for the reports, made once
    Node* parent = nullptr;  // null for a root and for a removed key
    HostSubKeys<Node> subKeys;  // by their folded names
    HostValues<Value> values;  // in the order they were first written, by folded name
    // The most an open may ask of this key. Handles opened before the limit was set keep the
    // rights they have.
    REGSAM allowed = KEY_ALL_ACCESS;
    // Not taken back once set: creating the same path again makes a new node, while old handles
    // stay with this one.
    bool removed = false;
};

// The rights are those asked for at the open, less the view flags, not everything the key would
// allow.
struct Handle {
    std::shared_ptr<Node> node;
    REGSAM access;
};

struct Root {
    const char* name;
    std::shared_ptr<Node> node;
    // When set, calls through this root reach this node instead. The root's own tree stays in
    // place and is used again once the override is dropped.
    std::shared_ptr<Node> overrideNode;
};

// RootIndex yields 0 to 6, so the table needs seven rows, in the order of the predefined handle
// values.
constexpr size_t kRootCount = 7;

struct Registry {
    Root roots[kRootCount] = {{"HKCR", nullptr, nullptr}, {"HKCU", nullptr, nullptr},
                              {"HKLM", nullptr, nullptr}, {"HKU", nullptr, nullptr},
                              {"HKPD", nullptr, nullptr}, {"HKCC", nullptr, nullptr},
                              {"HKDD", nullptr, nullptr}};
    // Handles given out and not yet closed.
    std::set<Handle*> handles;
    RegistryObserver observer;
    // Survives a reset, as the observer does.
    bool reportNamedKeys = false;

    Registry() { MakeRoots(); }
    void MakeRoots()
    {
        for (Root& root : roots) {
            root.node = std::make_shared<Node>();
            root.node->name = root.node->folded = root.node->path = root.name;
            root.overrideNode.reset();
        }
    }
};

// Made at the first call, so a registry call from another static object's constructor already
// finds the roots.
Registry& TheRegistry()
{
    static Registry registry;
    return registry;
}

// A value of 0x80000002 gives 2, the row of HKLM. Values outside the seven, null included, give
// -1.
int RootIndex(HKEY key)
{
    const auto value = reinterpret_cast<ULONG_PTR>(key);
    if (value < 0x80000000u || value > 0x80000006u)
        return -1;
    return static_cast<int>(value - 0x80000000u);
}

// The key a handle stands for with the rights it carries, or null for no such handle.
bool Resolve(HKEY key, std::shared_ptr<Node>& node, REGSAM& access)
{
    Registry& registry = TheRegistry();
    const int root = RootIndex(key);
    if (root >= 0) {
        const Root& row = registry.roots[root];
        // Looked up on each call, so an override holds from the next use of the root. The root
        // carries full rights even if the overriding handle was opened with fewer.
        node = row.overrideNode != nullptr ? row.overrideNode : row.node;
        access = KEY_ALL_ACCESS;
        return true;
    }
    auto* handle = reinterpret_cast<Handle*>(key);
    // The set is searched by address alone, so a value that is not in it is refused without being
    // dereferenced.
    if (registry.handles.count(handle) == 0)
        return false;
    node = handle->node;
    access = handle->access;
    return true;
}

RegistryChangeEvent MakeEvent(RegistryChange change, const std::string& keyPath,
                              const std::string& valueName)
{
    RegistryChangeEvent event;
    event.change = change;
    event.keyPath = keyPath;
    event.valueName = valueName;
    return event;
}

// Runs the observer inside the registry call, before that call returns.
void Report(const RegistryChangeEvent& event)
{
    const RegistryObserver& observer = TheRegistry().observer;
    if (observer)
        observer(event);
}

std::shared_ptr<Node> FindSubKey(const Node& parent, const std::string& name)
{
    return parent.subKeys.Find(FoldHostName(name));
}

// The path is joined from the caller's own spelling before it is split or checked, so a malformed
// name is reported too.
void ReportNamed(const Node& node, const char* subKey)
{
    if (!TheRegistry().reportNamedKeys)
        return;
    const bool below = subKey != nullptr && subKey[0] != '\0';
    Report(MakeEvent(RegistryChange::KeyNamed, below ? node.path + "\\" + subKey : node.path,
                     ""));
}

// Null and the empty string both name the default value.
Value* FindValue(Node& node, const char* name)
{
    return node.values.Find(FoldHostName(name == nullptr ? "" : name));
}

// Splits a path at the backslashes that are characters of their own; an empty part, or one
// longer than the registry allows, makes the whole path invalid.
bool SplitPath(const char* path, std::vector<std::string>& parts)
{
    std::string part;
    for (const char* c = path; *c != '\0';) {
        const char* next = CharNextA(c);
        // In code page 932 the bytes 0x83 0x5C are one character whose second byte equals a
        // backslash. CharNextA steps over both, next - c is 2, and the path is not cut there.
        if (*c == '\\' && next - c == 1) {
            parts.push_back(part);
            part.clear();
        } else {
            part.append(c, static_cast<size_t>(next - c));
        }
        c = next;
    }
    // The last part has no backslash after it. A path that ends in a backslash gets an empty last
    // part here, which the loop below refuses.
    parts.push_back(part);
    for (const std::string& name : parts) {
        int characters = 0;
        // The limit counts characters, so 255 double-byte characters pass although they take 510
        // bytes.
        for (const char* c = name.c_str(); *c != '\0'; c = CharNextA(c))
            ++characters;
        if (characters == 0 || characters > kLongestKeyName)
            return false;
    }
    return true;
}

// Follows the path one part at a time and creates nothing. On ERROR_FILE_NOT_FOUND, found is left
// at the last key reached, so callers use it only after ERROR_SUCCESS.
LONG Walk(std::shared_ptr<Node> node, const char* subKey, std::shared_ptr<Node>& found)
{
    found = node;
    if (subKey == nullptr || subKey[0] == '\0')
        return ERROR_SUCCESS;
    std::vector<std::string> parts;
    if (!SplitPath(subKey, parts))
        return ERROR_INVALID_PARAMETER;
    for (const std::string& part : parts) {
        std::shared_ptr<Node> child = FindSubKey(*found, part);
        if (child == nullptr)
            return ERROR_FILE_NOT_FOUND;
        found = child;
    }
    return ERROR_SUCCESS;
}

// Looks for bits asked for that the key does not permit. With allowed at KEY_READ, a request for
// KEY_READ | KEY_SET_VALUE leaves KEY_SET_VALUE over and is refused.
bool Allows(const Node& node, REGSAM access)
{
    return ((access & ~kViewFlags) & ~node.allowed) == 0;
}

// The caller owns the result until RegCloseKey deletes it. Rights are not checked here, so callers
// settle them first.
HKEY NewHandle(const std::shared_ptr<Node>& node, REGSAM access)
{
    auto* handle = new Handle{node, access & ~kViewFlags};
    TheRegistry().handles.insert(handle);
    return reinterpret_cast<HKEY>(handle);
}

// The map keeps an entry that is already there, so the caller must first have found no sub-key of
// this name.
void InsertSubKey(Node& parent, const std::shared_ptr<Node>& child)
{
    parent.subKeys.Insert(child->folded, child);
}

// Reports a value that is gone, with its type and bytes; withKey when its key goes with it.
void ReportValueRemoved(const std::string& path, const Value& value, bool withKey)
{
    RegistryChangeEvent event = MakeEvent(RegistryChange::ValueRemoved, path, value.name);
    event.type = value.type;
    event.data = value.data;
    event.withKey = withKey;
    Report(event);
}

// Marks a key and everything below it removed, reporting each key's values, then the key.
void RemoveTree(const std::shared_ptr<Node>& node)
{
    // Sub-keys go first, so they are reported before the key that held them. RemoveTree leaves the
    // parent's map alone, since the caller may be iterating over it; whoever starts the removal
    // detaches or clears there.
    node->subKeys.ForEach(RemoveTree);
    node->values.ForEach([&](const Value& value) {
        ReportValueRemoved(node->path, value, true);
    });
    Report(MakeEvent(RegistryChange::KeyRemoved, node->path, ""));
    node->subKeys.Clear();
    node->values.Clear();
    // Handles may still share this node, and the mark is what tells them that the key is gone.
    node->removed = true;
    node->parent = nullptr;
}

// Drops the tree's own reference, so the caller must hold another one to go on using the child.
void Detach(Node& parent, const std::shared_ptr<Node>& child)
{
    parent.subKeys.Erase(child->folded);
}

}  // namespace

LONG RegCreateKeyExA(HKEY key, const char* subKey, DWORD, char*, DWORD, REGSAM access,
                     SECURITY_ATTRIBUTES*, HKEY* result, DWORD* disposition)
{
    std::shared_ptr<Node> node;
    REGSAM held = 0;
    if (result == nullptr || subKey == nullptr)
        return ERROR_INVALID_PARAMETER;
    if (!Resolve(key, node, held))
        return ERROR_INVALID_HANDLE;
    if (node->removed)
        return ERROR_KEY_DELETED;
    ReportNamed(*node, subKey);
    std::vector<std::string> parts;
    // The whole path is checked before any key is made, so a bad last part leaves no half-made
    // path behind.
    if (subKey[0] != '\0' && !SplitPath(subKey, parts))
        return ERROR_INVALID_PARAMETER;
    bool created = false;
    const Node* start = node.get();
    for (const std::string& part : parts) {
        std::shared_ptr<Node> child = FindSubKey(*node, part);
        if (child != nullptr) {
            node = child;
            continue;
        }
        // The handle's rights govern its own key; a key further down is asked for its limit.
        const REGSAM parentRights = node.get() == start ? held : node->allowed;
        // Only the first missing part needs the right. If A exists and A\B\C is wanted, A must
        // permit the new sub-key B, while C goes below a key made in this call. A refusal
        // therefore comes before anything has changed.
        if (!created && (parentRights & KEY_CREATE_SUB_KEY) == 0)
            return ERROR_ACCESS_DENIED;
        auto made = std::make_shared<Node>();
        made->name = part;
        made->folded = FoldHostName(part);
        made->path = node->path + "\\" + part;
        made->parent = node.get();
        // The key is in the tree before it is reported, so an observer that looks it up finds it.
        InsertSubKey(*node, made);
        Report(MakeEvent(RegistryChange::KeyCreated, made->path, ""));
        node = made;
        created = true;
    }
    // A key made just now has no limit, so only one that was already there is checked.
    if (!created && !Allows(*node, access))
        return ERROR_ACCESS_DENIED;
    *result = NewHandle(node, access);
    if (disposition != nullptr)
        *disposition = created ? REG_CREATED_NEW_KEY : REG_OPENED_EXISTING_KEY;
    return ERROR_SUCCESS;
}

// The rights asked for are checked against the limit of the key reached, not against the rights of
// the handle passed in or the limits of keys on the way.
LONG RegOpenKeyExA(HKEY key, const char* subKey, DWORD, REGSAM access, HKEY* result)
{
    std::shared_ptr<Node> node;
    REGSAM held = 0;
    if (result == nullptr)
        return ERROR_INVALID_PARAMETER;
    if (!Resolve(key, node, held))
        return ERROR_INVALID_HANDLE;
    if (node->removed)
        return ERROR_KEY_DELETED;
    ReportNamed(*node, subKey);
    std::shared_ptr<Node> found;
    const LONG walked = Walk(node, subKey, found);
    if (walked != ERROR_SUCCESS)
        return walked;
    if (!Allows(*found, access))
        return ERROR_ACCESS_DENIED;
    *result = NewHandle(found, access);
    return ERROR_SUCCESS;
}

LONG RegCloseKey(HKEY key)
{
    // Roots are not allocated as handles, so closing one succeeds and changes nothing.
    if (RootIndex(key) >= 0)
        return ERROR_SUCCESS;
    auto* handle = reinterpret_cast<Handle*>(key);
    if (TheRegistry().handles.erase(handle) == 0)
        return ERROR_INVALID_HANDLE;
    delete handle;
    return ERROR_SUCCESS;
}

namespace {

// The key of a handle, for an operation that needs the rights given.
LONG UsableKey(HKEY key, REGSAM needed, std::shared_ptr<Node>& node)
{
    REGSAM held = 0;
    if (!Resolve(key, node, held))
        return ERROR_INVALID_HANDLE;
    // Checked before the rights, so a removed key answers ERROR_KEY_DELETED whatever the handle
    // was opened for.
    if (node->removed)
        return ERROR_KEY_DELETED;
    if ((held & needed) != needed)
        return ERROR_ACCESS_DENIED;
    return ERROR_SUCCESS;
}

// Null data only asks for the size. For a value of 5 bytes and a *size of 4, nothing is copied,
// *size becomes 5 and the answer is ERROR_MORE_DATA, so the caller can retry with enough room.
LONG CopyOut(const std::string& bytes, BYTE* data, DWORD* size)
{
    const auto needed = static_cast<DWORD>(bytes.size());
    if (data != nullptr) {
        if (size == nullptr)
            return ERROR_INVALID_PARAMETER;
        if (*size < needed) {
            *size = needed;
            return ERROR_MORE_DATA;
        }
        std::memcpy(data, bytes.data(), bytes.size());
    }
    if (size != nullptr)
        *size = needed;
    return ERROR_SUCCESS;
}

// A name into a caller's buffer of *length characters; *length becomes the name's length.
LONG CopyName(const std::string& name, char* buffer, DWORD* length)
{
    if (buffer == nullptr || length == nullptr)
        return ERROR_INVALID_PARAMETER;
    // The terminator needs room too: "Run" takes a *length of at least 4 and sets it to 3. If the
    // buffer is too small, *length stays as it was.
    if (name.size() + 1 > *length)
        return ERROR_MORE_DATA;
    std::memcpy(buffer, name.c_str(), name.size() + 1);
    *length = static_cast<DWORD>(name.size());
    return ERROR_SUCCESS;
}

}  // namespace

LONG RegSetValueExA(HKEY key, const char* valueName, DWORD, DWORD type, const BYTE* data,
                    DWORD size)
{
    std::shared_ptr<Node> node;
    const LONG usable = UsableKey(key, KEY_SET_VALUE, node);
    if (usable != ERROR_SUCCESS)
        return usable;
    // Null data with size 0 is accepted and writes an empty value.
    if (data == nullptr && size != 0)
        return ERROR_INVALID_PARAMETER;
    std::string bytes(reinterpret_cast<const char*>(data), data == nullptr ? 0 : size);
    RegistryChangeEvent event = MakeEvent(RegistryChange::ValueWritten, node->path,
                                          valueName == nullptr ? "" : valueName);
    event.type = type;
    event.data = bytes;
    Value* existing = FindValue(*node, valueName);
    if (existing != nullptr) {
        existing->type = type;
        existing->data = bytes;
        event.overwrote = true;
        // Overwriting keeps the name as first written: after "Path", a write to "PATH" changes
        // that value and is reported as "Path".
        event.valueName = existing->name;
    } else {
        const std::string folded = FoldHostName(event.valueName);
        node->values.Add(folded, {event.valueName, folded, type, bytes});
    }
    Report(event);
    return ERROR_SUCCESS;
}

LONG RegQueryValueExA(HKEY key, const char* valueName, DWORD*, DWORD* type, BYTE* data,
                      DWORD* size)
{
    std::shared_ptr<Node> node;
    const LONG usable = UsableKey(key, KEY_QUERY_VALUE, node);
    if (usable != ERROR_SUCCESS)
        return usable;
    const Value* value = FindValue(*node, valueName);
    if (value == nullptr)
        return ERROR_FILE_NOT_FOUND;
    // Set before the bytes are copied, so the caller learns the type even when the buffer is too
    // small.
    if (type != nullptr)
        *type = value->type;
    return CopyOut(value->data, data, size);
}

// Reads a key's default value through a handle that is opened and closed within the call, so the
// open is reported as KeyNamed like any other.
LONG RegQueryValueA(HKEY key, const char* subKey, char* data, LONG* size)
{
    HKEY opened = nullptr;
    const LONG result = RegOpenKeyExA(key, subKey, 0, KEY_QUERY_VALUE, &opened);
    if (result != ERROR_SUCCESS)
        return result;
    std::shared_ptr<Node> node;
    REGSAM held = 0;
    Resolve(opened, node, held);
    // The handle can go at once, because node shares ownership of the key.
    RegCloseKey(opened);
    // A key without a default value reads as the empty string.
    const Value* value = FindValue(*node, nullptr);
    // This is one byte, the terminator, so the size reported is 1 and not 0.
    const std::string text = value == nullptr ? std::string(1, '\0') : value->data;
    DWORD bytes = size == nullptr ? 0 : static_cast<DWORD>(*size);
    const LONG copied = CopyOut(text, reinterpret_cast<BYTE*>(data), &bytes);
    if (size != nullptr)
        *size = static_cast<LONG>(bytes);
    return copied;
}

LONG RegDeleteValueA(HKEY key, const char* valueName)
{
    std::shared_ptr<Node> node;
    const LONG usable = UsableKey(key, KEY_SET_VALUE, node);
    if (usable != ERROR_SUCCESS)
        return usable;
    const Value* value = FindValue(*node, valueName);
    if (value == nullptr)
        return ERROR_FILE_NOT_FOUND;
    // Reported first, since the event is filled from the stored value that is erased next.
    ReportValueRemoved(node->path, *value, false);
    node->values.Erase(FoldHostName(valueName == nullptr ? "" : valueName));
    return ERROR_SUCCESS;
}

namespace {

// The key below a handle's that a removal names; the handle itself for no sub-key.
LONG FindKeyToRemove(HKEY key, const char* subKey, std::shared_ptr<Node>& found)
{
    std::shared_ptr<Node> node;
    // No right of the handle is asked for; RegDeleteKeyA checks the limit of the key found
    // instead.
    const LONG usable = UsableKey(key, 0, node);
    if (usable != ERROR_SUCCESS)
        return usable;
    return Walk(node, subKey, found);
}

}  // namespace

// An empty name removes the handle's own key, as the system does; a root is never removed.
LONG RegDeleteKeyA(HKEY key, const char* subKey)
{
    if (subKey == nullptr)
        return ERROR_INVALID_PARAMETER;
    std::shared_ptr<Node> found;
    const LONG walked = FindKeyToRemove(key, subKey, found);
    if (walked != ERROR_SUCCESS)
        return walked;
    // A root, a key with sub-keys and one whose rights do not include removal are refused.
    if (found->parent == nullptr || found->subKeys.Size() != 0 || !Allows(*found, DELETE))
        return ERROR_ACCESS_DENIED;
    // Read before RemoveTree clears it.
    Node* parent = found->parent;
    Detach(*parent, found);
    RemoveTree(found);
    return ERROR_SUCCESS;
}

// With a sub-key named, that key goes with everything below it. Without one, the handle's key
// stays and only its contents go, so its own values are reported with withKey false.
LONG RegDeleteTreeA(HKEY key, const char* subKey)
{
    std::shared_ptr<Node> found;
    const LONG walked = FindKeyToRemove(key, subKey, found);
    if (walked != ERROR_SUCCESS)
        return walked;
    if (subKey == nullptr || subKey[0] == '\0') {
        // RemoveTree does not change this map, which is why it is cleared after the walk.
        found->subKeys.ForEach(RemoveTree);
        found->subKeys.Clear();
        found->values.ForEach([&](const Value& value) {
            ReportValueRemoved(found->path, value, false);
        });
        found->values.Clear();
        return ERROR_SUCCESS;
    }
    // A path with at least one part ends at a child, so there is a parent here.
    Detach(*found->parent, found);
    RemoveTree(found);
    return ERROR_SUCCESS;
}

// The index counts in folded-name order, so adding or removing a sub-key between calls can shift
// what later indexes mean.
LONG RegEnumKeyExA(HKEY key, DWORD index, char* name, DWORD* nameLength, DWORD*, char*, DWORD*,
                   FILETIME* written)
{
    std::shared_ptr<Node> node;
    const LONG usable = UsableKey(key, KEY_ENUMERATE_SUB_KEYS, node);
    if (usable != ERROR_SUCCESS)
        return usable;
    const std::shared_ptr<Node> child = node->subKeys.At(index);
    if (child == nullptr)
        return ERROR_NO_MORE_ITEMS;
    if (written != nullptr)
        *written = FILETIME{};
    return CopyName(child->name, name, nameLength);
}

LONG RegEnumValueA(HKEY key, DWORD index, char* name, DWORD* nameLength, DWORD*, DWORD* type,
                   BYTE* data, DWORD* size)
{
    std::shared_ptr<Node> node;
    const LONG usable = UsableKey(key, KEY_QUERY_VALUE, node);
    if (usable != ERROR_SUCCESS)
        return usable;
    const Value* found = node->values.At(index);
    if (found == nullptr)
        return ERROR_NO_MORE_ITEMS;
    const Value& value = *found;
    // Copied first: if the name does not fit, type and data stay untouched.
    const LONG named = CopyName(value.name, name, nameLength);
    if (named != ERROR_SUCCESS)
        return named;
    if (type != nullptr)
        *type = value.type;
    return CopyOut(value.data, data, size);
}

// Null outputs are skipped. Name lengths are in bytes without the terminator, so a buffer for
// RegEnumKeyExA needs one more than longestSubKey.
LONG RegQueryInfoKeyA(HKEY key, char* className, DWORD* classLength, DWORD*, DWORD* subKeys,
                      DWORD* longestSubKey, DWORD* longestClass, DWORD* values,
                      DWORD* longestValueName, DWORD* longestValue, DWORD* securityBytes,
                      FILETIME* written)
{
    std::shared_ptr<Node> node;
    const LONG usable = UsableKey(key, KEY_QUERY_VALUE, node);
    if (usable != ERROR_SUCCESS)
        return usable;
    if (className != nullptr && classLength != nullptr && *classLength > 0)
        className[0] = '\0';
    if (classLength != nullptr)
        *classLength = 0;
    if (subKeys != nullptr)
        *subKeys = static_cast<DWORD>(node->subKeys.Size());
    if (longestSubKey != nullptr) {
        *longestSubKey = 0;
        node->subKeys.ForEach([&](const std::shared_ptr<Node>& child) {
            *longestSubKey = std::max(*longestSubKey, static_cast<DWORD>(child->name.size()));
        });
    }
    if (longestClass != nullptr)
        *longestClass = 0;
    if (values != nullptr)
        *values = static_cast<DWORD>(node->values.Size());
    // The two maxima may come from different values: a 4-byte name with 2 bytes of data and a
    // 1-byte name with 10 bytes give 4 and 10.
    if (longestValueName != nullptr || longestValue != nullptr) {
        DWORD name = 0;
        DWORD bytes = 0;
        node->values.ForEach([&](const Value& value) {
            name = std::max(name, static_cast<DWORD>(value.name.size()));
            bytes = std::max(bytes, static_cast<DWORD>(value.data.size()));
        });
        if (longestValueName != nullptr)
            *longestValueName = name;
        if (longestValue != nullptr)
            *longestValue = bytes;
    }
    if (securityBytes != nullptr)
        *securityBytes = 0;
    if (written != nullptr)
        *written = FILETIME{};
    return ERROR_SUCCESS;
}

LONG RegOverridePredefKey(HKEY predefined, HKEY target)
{
    const int root = RootIndex(predefined);
    if (root < 0)
        return ERROR_INVALID_HANDLE;
    Root& row = TheRegistry().roots[root];
    if (target == nullptr) {
        row.overrideNode.reset();
        return ERROR_SUCCESS;
    }
    std::shared_ptr<Node> node;
    REGSAM held = 0;
    // A target that is itself a root gives the node it leads to now; a later override of that root
    // is not followed.
    if (!Resolve(target, node, held))
        return ERROR_INVALID_HANDLE;
    // Ownership is shared, so the caller may close the target handle afterwards.
    row.overrideNode = node;
    return ERROR_SUCCESS;
}

void ResetHostRegistry()
{
    Registry& registry = TheRegistry();
    // The observer is set aside so that RemoveTree reports nothing. The member is then set to
    // null, because a moved-from function is left in an unspecified state.
    const RegistryObserver observer = std::move(registry.observer);
    registry.observer = nullptr;
    for (Root& root : registry.roots) {
        root.node->subKeys.ForEach(RemoveTree);
        // A handle opened on the root with an empty sub-key holds this very node, so it needs the
        // mark too.
        root.node->removed = true;
    }
    registry.MakeRoots();
    registry.observer = observer;
}

struct HostRegistrySnapshot::Trees {
    std::shared_ptr<Node> roots[kRootCount];
};

namespace {

// Makes a new node for every key, so later changes to either tree do not reach the other. The
// copies' parent links point into the new tree.
std::shared_ptr<Node> CopyTree(const Node& from, Node* parent)
{
    auto copy = std::make_shared<Node>();
    copy->name = from.name;
    copy->folded = from.folded;
    copy->path = from.path;
    copy->parent = parent;
    copy->values = from.values;
    copy->allowed = from.allowed;
    from.subKeys.ForEach([&](const std::shared_ptr<Node>& child) {
        copy->subKeys.Insert(child->folded, CopyTree(*child, copy.get()));
    });
    return copy;
}

}  // namespace

// Copies the roots' own trees; an override in force is neither followed nor recorded.
HostRegistrySnapshot SnapshotHostRegistry()
{
    auto trees = std::make_shared<HostRegistrySnapshot::Trees>();
    const Registry& registry = TheRegistry();
    for (size_t i = 0; i < kRootCount; ++i)
        trees->roots[i] = CopyTree(*registry.roots[i].node, nullptr);
    return HostRegistrySnapshot(trees);
}

void RestoreHostRegistry(const HostRegistrySnapshot& snapshot)
{
    ResetHostRegistry();
    Registry& registry = TheRegistry();
    // Copied once more instead of handed over, so changes after the restore leave the snapshot as
    // it was.
    for (size_t i = 0; i < kRootCount; ++i)
        registry.roots[i].node = CopyTree(*snapshot.Content().roots[i], nullptr);
}

// A limit on a root counts when the root is opened with an empty sub-key; its predefined handle
// keeps full rights.
LONG LimitHostKeyAccess(HKEY key, const char* subKey, REGSAM allowed)
{
    std::shared_ptr<Node> node;
    REGSAM held = 0;
    if (!Resolve(key, node, held))
        return ERROR_INVALID_HANDLE;
    std::shared_ptr<Node> found;
    const LONG walked = Walk(node, subKey, found);
    if (walked != ERROR_SUCCESS)
        return walked;
    found->allowed = allowed;
    return ERROR_SUCCESS;
}

// Handles to removed keys count until they are closed; the predefined roots do not.
size_t OpenHostKeyHandles()
{
    return TheRegistry().handles.size();
}

void ObserveHostRegistry(RegistryObserver observer, bool namedKeys)
{
    // The observer must be tested before it is moved from on the next line.
    TheRegistry().reportNamedKeys = observer && namedKeys;
    TheRegistry().observer = std::move(observer);
}

// An override does not change the name returned.
const char* HostRootKeyName(HKEY key)
{
    const int root = RootIndex(key);
    return root < 0 ? nullptr : TheRegistry().roots[root].name;
}
