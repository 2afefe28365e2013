// What a side-by-side assembly manifest says about a COM server DLL: the assembly's identity, and
// for its one file the classes, type libraries and interfaces that the DLL's registration writes.
// Text is as the manifest carries it: class ids in registry form, versions as the registry
// writes them.
#pragma once

#include <string>
#include <vector>

struct AssemblyIdentity {
    std::wstring name;                   // the DLL's file name without its extension
    std::wstring version;                // the file version, four numbers
    std::wstring processorArchitecture;  // "x86", "amd64", "arm64"
};

struct ComClassEntry {
    std::wstring classId;
    std::wstring description;       // empty: none
    std::wstring threadingModel;    // empty: none registered
    std::wstring progId;            // empty: none
    std::wstring independentProgId; // empty: none
    std::wstring typeLibraryId;     // empty: none
};

struct TypeLibraryEntry {
    std::wstring libraryId;
    std::wstring version;     // "1.0"
    std::wstring helpFolder;  // relative to the DLL's folder; empty: the folder itself
    std::wstring flags;       // "RESTRICTED,HIDDEN"; empty: none
};

struct ProxyStubEntry {
    std::wstring interfaceId;
    std::wstring name;
    std::wstring typeLibraryId;     // empty: none
    std::wstring methodCount;       // empty: none registered
    std::wstring proxyStubClassId;
};

struct AssemblyDescription {
    AssemblyIdentity identity;
    std::wstring fileName;  // "nuvra.dll"
    std::vector<ComClassEntry> classes;
    std::vector<TypeLibraryEntry> typeLibraries;
    std::vector<ProxyStubEntry> interfaces;
};
