// The keys that the proxy/stub's registration writes, noted before it runs: when the class part
// of the registration fails after it, only the keys that this registration made are removed.
// Keys that were there before stay, since another registration may own them.
#pragma once

#include "platform/windows_api.h"

class ProxyStubKeysBefore {
public:
    // Notes which of the proxy/stub's keys exist now.
    explicit ProxyStubKeysBefore(const IID& proxyStubClassId);
    ProxyStubKeysBefore(const ProxyStubKeysBefore&) = delete;
    ProxyStubKeysBefore& operator=(const ProxyStubKeysBefore&) = delete;

    // Removes, with their sub-keys, those that were absent when noted.
    void RemoveKeysMadeSince() const;

private:
    struct NotedKey {
        const char* parent;  // below HKEY_CLASSES_ROOT
        bool existed;
    };

    char guidText[40] = {};
    NotedKey keys[2] = {{"Interface", true}, {"CLSID", true}};
};
