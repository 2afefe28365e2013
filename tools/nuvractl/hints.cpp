/*
 * Picks the advice printed with a failure, from an error code or from the fact that the caller
 * found wrong. Two file-level variables, repairCommand and installedByPackage, decide whether the
 * advice names nuvractl or the package's repair; NamePackageRepair sets both, so it must run
 * before the hints that it should affect. ObjectFailureHint and CallFailureHint sort an HRESULT
 * into a cause and, where a hint for that cause exists, return that one.
 */
#include "tools/nuvractl/hints.h"

#include "tools/nuvractl/text.h"

namespace {

// What sets a registration right again: nuvractl's own command, or the package's repair when the
// package installed the DLL (a registration of nuvractl's own would then differ from the
// package's, and the package's repair would undo it).
std::string repairCommand = "nuvractl register --typelib";
// Changes together with repairCommand, and nothing sets it back. Both are plain variables without
// a lock.
bool installedByPackage = false;

// E_ACCESSDENIED and the converted ERROR_ACCESS_DENIED are the same number, 0x80070005; the type
// library functions report a registry they cannot open with a code of their own.
bool IsAccessDenied(HRESULT hr)
{
    return hr == E_ACCESSDENIED || hr == TYPE_E_REGISTRYACCESS ||
           hr == HRESULT_FROM_WIN32(ERROR_ACCESS_DENIED);
}

// For codes from a call on the object. TYPE_E_REGISTRYACCESS counts as a missing library here,
// while RegistrationFailureHint reads it as missing rights, because there the registry was being
// written.
bool MeansTypeLibraryMissing(HRESULT hr)
{
    return hr == TYPE_E_LIBNOTREGISTERED || hr == TYPE_E_CANTLOADLIBRARY ||
           hr == TYPE_E_REGISTRYACCESS || hr == TYPE_E_ELEMENTNOTFOUND;
}

// For the hints that name a file of the user's: the package's repair puts its own file back.
std::string RegisterFileCommand()
{
    // PATH stays a literal word for the user to replace: the hints that use this are about a file
    // that nuvractl cannot choose.
    return installedByPackage ? repairCommand : "nuvractl register --typelib PATH";
}

}  // namespace

void NamePackageRepair(const std::wstring& productCode)
{
    installedByPackage = true;
    // The value is more than a command: it carries an explanation in parentheses. It is therefore
    // fit for display only, and the hints put it at the end of a sentence or where the sentence
    // can run on after it.
    repairCommand = "msiexec /fa " + ToUtf8(productCode) +
                    " (the package installed this nuvra.dll: repair the package, also from "
                    "Apps and Features)";
}

std::string LoadFailureHint(DWORD loadError, bool fileExists)
{
    // Must come before the switch: LoadLibrary gives ERROR_MOD_NOT_FOUND both for a missing file
    // and for a missing dependency, and only this test tells them apart.
    if (!fileExists)
        return "there is no such file: check the path (without PATH, nuvractl uses the "
               "nuvra.dll beside nuvractl.exe)";
    switch (loadError) {
    case ERROR_BAD_EXE_FORMAT:
    case ERROR_EXE_MACHINE_TYPE_MISMATCH:
#if defined(_WIN64)
        // The text follows nuvractl's own build, since a process loads only DLLs of its own
        // bitness.
        return "it is not a 64-bit DLL: this nuvractl is 64-bit, like the regsvr32 in System32, "
               "and loads 64-bit DLLs only; the 32-bit nuvra.dll (in bin) needs the 32-bit "
               "nuvractl beside it, and a file that is no DLL cannot be registered";
#else
        return "it is not a 32-bit DLL: this nuvractl is 32-bit, like the regsvr32 in SysWOW64, "
               "and loads 32-bit DLLs only; the 64-bit nuvra.dll (in bin64) needs the 64-bit "
               "nuvractl beside it, and a file that is no DLL cannot be registered";
#endif
    case ERROR_MOD_NOT_FOUND:
        return "a DLL that it depends on is missing: put that DLL beside it or on the PATH";
    case ERROR_PROC_NOT_FOUND:
        return "a DLL that it depends on lacks a function it imports: a different version of "
               "that DLL is installed";
    case ERROR_DLL_INIT_FAILED:
        return "its initialization (DllMain) refused to load it";
    case ERROR_ACCESS_DENIED:
        return "reading the file is not allowed: check its permissions, or run from an "
               "elevated prompt";
    default:
#if defined(_WIN64)
        return "check that the file is a complete, 64-bit nuvra.dll";
#else
        return "check that the file is a complete, 32-bit nuvra.dll";
#endif
    }
}

std::string MissingEntryPointHint(const char* entryPoint)
{
    return std::string("the file is not a self-registering COM server (it exports no ") +
           entryPoint + "): is it the right file?";
}

std::string RegistrationFailureHint(HRESULT hr)
{
    if (IsAccessDenied(hr))
        return "writing to HKEY_CLASSES_ROOT needs administrator rights: run from an elevated "
               "prompt (Run as administrator)";
    if (hr == TYPE_E_CANTLOADLIBRARY || hr == TYPE_E_INVDATAREAD)
        return "the file carries no readable type library: is it nuvra.dll, and complete?";
    // Tells the user that the writes were taken back, so a caller has to undo them before it shows
    // this hint.
    return "the DLL could not register itself for the reason above, and what this call wrote "
           "was taken back; `nuvractl check` shows what is registered";
}

std::string PathOutsideCodePageHint()
{
    return "move nuvra.dll to a folder whose path has only characters of the ANSI code page, or "
           "let the volume keep short (8.3) names for its folders";
}

std::string PathTooLongHint()
{
    return "move nuvra.dll to a folder with a shorter path";
}

std::string FolderGivenHint(const std::string& folder)
{
    // Adds the separator itself, so folder is expected without a trailing one: C:\bin gives
    // "C:\bin\nuvra.dll".
    return "give the DLL in it as PATH, for example \"" + folder + "\\nuvra.dll\"";
}

std::string LeftoversHint()
{
    return "these keys stay until the cause above is dealt with; `nuvractl check` shows what "
           "each still does";
}

std::string UnregisterOtherServerHint()
{
    return "the registration was that file's: register the copy you mean to keep with "
           "nuvractl register --typelib PATH";
}

std::string ClassNotRegisteredHint()
{
    return std::string("register the DLL: ") + repairCommand;
}

std::string OnlyInOtherViewHint()
{
#if defined(_WIN64)
    // Windows keeps the class registrations of 32-bit and 64-bit clients apart, so a registration
    // in one view does nothing for clients of the other.
    return "this is the 64-bit DLL, for 64-bit clients; the registration found is for 32-bit "
           "clients, which need nuvra.dll from bin: register this one with the 64-bit tools "
           "(C:\\Windows\\System32\\regsvr32.exe) or " +
           std::string(repairCommand);
#else
    return "this is the 32-bit DLL; a 64-bit client needs nuvra.dll from bin64, registered by "
           "a 64-bit tool where 32-bit clients do not look: for 32-bit clients use the 32-bit "
           "tools in SysWOW64 (C:\\Windows\\SysWOW64\\regsvr32.exe) or " +
           std::string(repairCommand);
#endif
}

std::string ServerFileGoneHint()
{
    return "the class is registered but its server file is gone: put nuvra.dll back there, or "
           "register the copy you have with " + RegisterFileCommand();
}

std::string OtherServerHint()
{
    return "the class is registered to another copy of the DLL: register this one with "
           "nuvractl register --typelib PATH, or check the registered one without PATH";
}

std::string ChangedEntryHint()
{
    return std::string("the entry is not what the DLL writes: set it right with ") +
           repairCommand;
}

std::string TypeLibraryNotRegisteredHint()
{
    // With a package the entry was there and got lost; without one its absence is the normal
    // result of regsvr32, so the advice explains that instead.
    if (installedByPackage)
        return "the package registers the type library, which scripts need to call methods by "
               "name, and its registration is gone: " + repairCommand;
    return "regsvr32 and DllRegisterServer leave the type library out, and scripts need it to "
           "call methods by name: " + std::string(repairCommand);
}

std::string TypeLibraryFileGoneHint()
{
    return "the type library is registered but its file is gone: register it from the file "
           "you have with " + RegisterFileCommand();
}

std::string TypeLibraryLoadHint()
{
    return "the registered file carries no loadable type library: register the right file "
           "with " + RegisterFileCommand();
}

std::string OtherTypeLibraryFileHint()
{
    return "the type library comes from another file than the server: register both from one "
           "file with " + RegisterFileCommand();
}

std::string InterfaceNotRegisteredHint()
{
    return "calls from another apartment or process cannot be marshalled: " +
           std::string(repairCommand);
}

std::string MarshalerTookOverHint()
{
    // The order matters because registering a type library writes the interface's proxy entry for
    // the type-library marshaler, and the last writer wins. RegisterInScratch keeps the same
    // order.
    return "the type library was registered after the server, which hands the interface to the "
           "type-library marshaler; " + std::string(repairCommand) +
           " registers the library first and the proxy/stub last";
}

std::string MarshalerWithoutLibraryHint()
{
    return "the type-library marshaler took over the interface, and the type library is not "
           "there for it: " + std::string(repairCommand);
}

std::string ObjectFailureHint(HRESULT hr)
{
    if (hr == REGDB_E_CLASSNOTREG || hr == CO_E_CLASSSTRING)
        return ClassNotRegisteredHint();
    // A Win32 error arrives wrapped in an HRESULT: ERROR_MOD_NOT_FOUND, 126, is 0x8007007E, whose
    // facility is FACILITY_WIN32. The class-not-registered codes tested above have another
    // facility.
    if (hr == CO_E_ERRORINDLL || hr == CO_E_DLLNOTFOUND ||
        HRESULT_FACILITY(hr) == FACILITY_WIN32)
        return "the registered server file does not load: nuvractl register PATH on it says why";
    if (hr == E_NOINTERFACE || hr == CLASS_E_CLASSNOTAVAILABLE)
        return "the registered file is not the nuvra.dll that serves this class: register the "
               "right one with " + RegisterFileCommand();
    return "the server refused to make the object: set its registration right with " +
           std::string(repairCommand);
}

std::string CallFailureHint(HRESULT hr)
{
    if (MeansTypeLibraryMissing(hr))
        return TypeLibraryNotRegisteredHint();
    // The object already exists here, so E_NOINTERFACE points to marshalling; in ObjectFailureHint
    // the same code points to a wrong server file.
    if (hr == REGDB_E_IIDNOTREG || hr == E_NOINTERFACE)
        return InterfaceNotRegisteredHint();
    return "the object answered with a failure: set its registration right with " +
           std::string(repairCommand);
}
