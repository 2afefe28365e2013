// The registry walk's calls for the harvest: the wide functions, so that names outside the ANSI
// code page reach the harvest whole, and paths in UTF-8, the harvest's output text.
#pragma once

#include "common/registry_walk.h"
#include "platform/windows_api.h"
#include "registrar/registry_key.h"
#include "tools/registry_harvest/text.h"

#include <string>

struct WideRegistryCalls {
    using Name = std::wstring;
    using Path = std::string;

    static LONG EnumValue(HKEY key, DWORD index, wchar_t* name, DWORD* nameLength, DWORD* type,
                          BYTE* data, DWORD* size)
    {
        return RegEnumValueW(key, index, name, nameLength, nullptr, type, data, size);
    }
    static LONG EnumKey(HKEY key, DWORD index, wchar_t* name, DWORD* nameLength)
    {
        return RegEnumKeyExW(key, index, name, nameLength, nullptr, nullptr, nullptr, nullptr);
    }
    static LONG OpenForReading(HKEY parent, const Name& name, CRegistryKey& child)
    {
        return RegOpenKeyExW(parent, name.c_str(), 0, KEY_READ, child.Out());
    }
    // The order that the package's harvested files were first written in; it differs from
    // LessIgnoringCase for the punctuation between 'Z' and 'a', which sorts before letters here.
    static bool Less(const Name& a, const Name& b) { return _wcsicmp(a.c_str(), b.c_str()) < 0; }
    // A harvested path always starts at a root's name, never at the empty path.
    static Path SubKey(const Path& path, const Name& name) { return path + "\\" + Utf8(name); }
};
