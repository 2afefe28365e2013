// What the host build's tests and tools need of the in-memory registry beyond the registry API:
// a fresh start or one from a snapshot, an access limit on a key, a count of open handles, and a
// report of every change.
#pragma once

#include "platform/host/host_api.h"

#include <functional>
#include <memory>
#include <string>
#include <utility>

// KeyNamed, reported only to an observer that asks for it, is every key that an open or a create
// names, found or not, before the call acts.
enum class RegistryChange { KeyCreated, KeyRemoved, ValueWritten, ValueRemoved, KeyNamed };

struct RegistryChangeEvent {
    RegistryChange change;
    std::string keyPath;    // "HKCU\Software\Name", in the case the key was created with
    std::string valueName;  // empty for the default value; unused for a key
    DWORD type = REG_NONE;  // the value written, or the value removed
    std::string data;       // its bytes
    bool overwrote = false;  // a written value replaced one of the same name
    bool withKey = false;    // a removed value went with its key
};

using RegistryObserver = std::function<void(const RegistryChangeEvent&)>;

// Removes every key below every root, every override and every limit; handles still open
// stay valid and answer ERROR_KEY_DELETED.
void ResetHostRegistry();

// Every root's keys and values at one moment, to be put back any number of times.
class HostRegistrySnapshot {
public:
    struct Trees;
    explicit HostRegistrySnapshot(std::shared_ptr<const Trees> trees) : trees(std::move(trees)) {}
    const Trees& Content() const { return *trees; }

private:
    std::shared_ptr<const Trees> trees;
};

HostRegistrySnapshot SnapshotHostRegistry();

// Puts the keys and values of the snapshot back in place of all others, as ResetHostRegistry
// does (handles still open answer ERROR_KEY_DELETED), with no change reported; the access
// limits come back with their keys.
void RestoreHostRegistry(const HostRegistrySnapshot& snapshot);

// Lets opens of the key ask for no more than the rights allowed (KEY_ALL_ACCESS lifts the limit).
LONG LimitHostKeyAccess(HKEY key, const char* subKey, REGSAM allowed);

size_t OpenHostKeyHandles();

// Called on every change, and with namedKeys on every key named; an empty function stops the
// reports.
void ObserveHostRegistry(RegistryObserver observer, bool namedKeys = false);

// A name as the registry compares it: every letter of its code page upper-cased, as UTF-8.
std::string FoldHostName(const std::string& name);

// The name of a predefined root ("HKCR"), or null for any other handle.
const char* HostRootKeyName(HKEY key);
