// nuvractl manifest's two halves apart from the DLL: what it reads from a registration that it
// finds below a stand-in for HKEY_CLASSES_ROOT, and the XML text it writes.
#include "registrar_test_registry.h"

#include "tools/nuvractl/manifest_text.h"
#include "tools/nuvractl/registered_entries.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Runs ReadRegisteredEntries against a scratch registry key and compares the XML builders' output
// with literal text. Each registry test goes through ReadAfter, which writes the complete row set
// of NuvraRegistration, deletes the keys a case names, applies the case's own rows and then reads
// once. The outcome carries both the AssemblyDescription and the Failure, and the test looks at
// the one that applies. The XML tests need no registry: they fill an AssemblyDescription by hand
// or pass text straight to XmlText.
const char kDll[] = "C:\\App\\nuvra.dll";
const char kClassKey[] = "CLSID\\{A38C6108-AFE2-41D7-943C-5186D435B9F7}";
// The proxy/stub class shares its GUID with the interface below. Its server is the same DLL as the
// real class's, so the server path alone cannot tell the two classes apart.
const char kProxyClassKey[] = "CLSID\\{05DDBFBC-4E1E-4423-95AC-B9A9110F44DA}";
const char kInterfaceKey[] = "Interface\\{05DDBFBC-4E1E-4423-95AC-B9A9110F44DA}";
// The last key component is the library version, which the reader is expected to return as the
// text "1.0". Locale and platform keys such as 0\win32 hang below it.
const char kLibraryKey[] = "TypeLib\\{3F92D8BA-811E-43B7-8691-FD08856BB7ED}\\1.0";

// One registry value to write or remove, with a path relative to the root handed to Write. Even a
// row that removes a value creates its key if absent, because Write opens the key before it looks
// at data.
struct RegistryRow {
    std::string path;
    const char* name;  // null: the default value
    const char* data;  // null: the row removes the value
};

// What nuvra.dll's registration writes, as register --typelib leaves it.
std::vector<RegistryRow> NuvraRegistration()
{
    const std::string library = "{3F92D8BA-811E-43B7-8691-FD08856BB7ED}";
    // The class rows spell this key InprocServer32 and the proxy rows InProcServer32. Registry key
    // names ignore case, so a reader has to find both.
    const std::string server = std::string(kClassKey) + "\\InprocServer32";
    return {
        {kClassKey, nullptr, "QelAutoUpdate Class"},
        {server, nullptr, kDll},
        {server, "ThreadingModel", "Apartment"},
        {std::string(kClassKey) + "\\ProgID", nullptr, "Nuvra.QelAutoUpdate.1"},
        {std::string(kClassKey) + "\\VersionIndependentProgID", nullptr, "Nuvra.QelAutoUpdate"},
        {std::string(kClassKey) + "\\TypeLib", nullptr, "{3F92D8BA-811E-43B7-8691-FD08856BB7ED}"},
        {kProxyClassKey, nullptr, "PSFactoryBuffer"},
        {std::string(kProxyClassKey) + "\\InProcServer32", nullptr, kDll},
        {std::string(kProxyClassKey) + "\\InProcServer32", "ThreadingModel", "Both"},
        {kInterfaceKey, nullptr, "IQelAutoUpdate"},
        {std::string(kInterfaceKey) + "\\NumMethods", nullptr, "9"},
        {std::string(kInterfaceKey) + "\\ProxyStubClsid32", nullptr,
         "{05DDBFBC-4E1E-4423-95AC-B9A9110F44DA}"},
        {std::string(kInterfaceKey) + "\\TypeLib", nullptr, "{3F92D8BA-811E-43B7-8691-FD08856BB7ED}"},
        {std::string(kLibraryKey) + "\\0\\win32", nullptr, "\\\\?\\C:\\App\\nuvra.dll"},
        {std::string(kLibraryKey) + "\\FLAGS", nullptr, "8"},
        {std::string(kLibraryKey) + "\\HELPDIR", nullptr, "C:\\App"},
    };
}

// Returns void because ASSERT_EQ can only be used in a function without a result. A failed
// assertion leaves Write alone, so ReadAfter still carries on with its next row.
void Write(HKEY root, const RegistryRow& row)
{
    CRegistryKey key;
    ASSERT_EQ(key.Create(root, row.path.c_str(), nullptr, 0, KEY_ALL_ACCESS, nullptr, nullptr),
              ERROR_SUCCESS);
    // Only the value goes; the key and its other values stay. Removing ThreadingModel therefore
    // leaves InprocServer32 with the DLL path, and the class is still found.
    if (row.data == nullptr)
        key.DeleteValue(row.name);
    else
        key.WriteString(row.name, row.data, REG_SZ);
}

// When read is true the tests compare assembly; when it is false they examine failure. The
// failure's fact also serves as the message if a read was expected to succeed.
struct ReadOutcome {
    bool read;
    AssemblyDescription assembly;
    Failure failure;
};

// Writes the whole registration again in each call, so a case lists only how it differs from
// NuvraRegistration. The order is fixed: base rows, removals, then changes, which lets a case
// delete a key and write a different one in its place.
ReadOutcome ReadAfter(const std::vector<RegistryRow>& changes,
                      const std::vector<std::string>& removedKeys = {})
{
    const ScratchKey scratch("Software\\nuvra-manifest-generator-tests");
    for (const RegistryRow& row : NuvraRegistration())
        Write(scratch.Get(), row);
    // Removed first: a key written again in other case is the same key.
    for (const std::string& path : removedKeys)
        RegDeleteTreeA(scratch.Get(), path.c_str());
    // In the lower-case class id case, the removal has already taken the class's ThreadingModel
    // and ProgID along with its key. This loop then brings back only the server path, under the
    // lower-case name.
    for (const RegistryRow& row : changes)
        Write(scratch.Get(), row);
    ReadOutcome outcome{false, {}, {}};
    outcome.read = ReadRegisteredEntries(scratch.Get(), L"C:\\App\\nuvra.dll",
                                         &outcome.assembly, &outcome.failure);
    return outcome;
}

TEST(RegisteredEntries, ReadsTheClassTheLibraryAndTheInterfaceButNotTheProxyStubClass)
{
    const ReadOutcome outcome = ReadAfter({});
    ASSERT_TRUE(outcome.read) << outcome.failure.fact;

    // Both CLSID keys name the DLL, so a count of 1 shows that the proxy/stub class was left out.
    // The assertion is fatal because the next line indexes the vector.
    ASSERT_EQ(outcome.assembly.classes.size(), 1u);
    const ComClassEntry& entry = outcome.assembly.classes[0];
    EXPECT_EQ(entry.classId, L"{A38C6108-AFE2-41D7-943C-5186D435B9F7}");
    EXPECT_EQ(entry.description, L"QelAutoUpdate Class");
    EXPECT_EQ(entry.threadingModel, L"Apartment");
    EXPECT_EQ(entry.progId, L"Nuvra.QelAutoUpdate.1");
    EXPECT_EQ(entry.independentProgId, L"Nuvra.QelAutoUpdate");
    EXPECT_EQ(entry.typeLibraryId, L"{3F92D8BA-811E-43B7-8691-FD08856BB7ED}");

    ASSERT_EQ(outcome.assembly.typeLibraries.size(), 1u);
    const TypeLibraryEntry& library = outcome.assembly.typeLibraries[0];
    EXPECT_EQ(library.libraryId, L"{3F92D8BA-811E-43B7-8691-FD08856BB7ED}");
    EXPECT_EQ(library.version, L"1.0");
    // HELPDIR is C:\App, the DLL's own folder. The help folder is kept relative to that folder, so
    // nothing remains.
    EXPECT_EQ(library.helpFolder, L"");
    // FLAGS holds 8, which contributes no flag name. The table's "e" case agrees: hexadecimal e is
    // 2 + 4 + 8, and only CONTROL and HIDDEN come out.
    EXPECT_EQ(library.flags, L"");

    ASSERT_EQ(outcome.assembly.interfaces.size(), 1u);
    const ProxyStubEntry& proxyStub = outcome.assembly.interfaces[0];
    EXPECT_EQ(proxyStub.interfaceId, L"{05DDBFBC-4E1E-4423-95AC-B9A9110F44DA}");
    EXPECT_EQ(proxyStub.name, L"IQelAutoUpdate");
    EXPECT_EQ(proxyStub.typeLibraryId, L"{3F92D8BA-811E-43B7-8691-FD08856BB7ED}");
    EXPECT_EQ(proxyStub.methodCount, L"9");
    EXPECT_EQ(proxyStub.proxyStubClassId, L"{05DDBFBC-4E1E-4423-95AC-B9A9110F44DA}");
}

// What a case reads back: one field of the description.
enum class Field { kThreadingModel, kClassId, kClassCount, kHelpFolder, kFlags, kLibraryCount };

// Turns counts into text so that a single string column in the case table can hold any expected
// value. The at(0) calls throw on an empty list, which the test framework reports as a failure
// instead of reading past the end.
std::wstring FieldOf(const AssemblyDescription& assembly, Field field)
{
    switch (field) {
    case Field::kThreadingModel: return assembly.classes.at(0).threadingModel;
    case Field::kClassId: return assembly.classes.at(0).classId;
    case Field::kClassCount: return std::to_wstring(assembly.classes.size());
    case Field::kHelpFolder: return assembly.typeLibraries.at(0).helpFolder;
    case Field::kFlags: return assembly.typeLibraries.at(0).flags;
    case Field::kLibraryCount: return std::to_wstring(assembly.typeLibraries.size());
    }
    return std::wstring();
}

// Rows that expect a refusal carry a null value, since neither field nor value is looked at for
// them. A row with S_OK needs a non-null value, because the test compares it with a std::wstring.
struct RegistrationCase {
    const char* what;
    std::vector<RegistryRow> changes;
    std::vector<std::string> removedKeys;
    HRESULT refusal;  // S_OK: read, and the field holds the value
    Field field;
    const wchar_t* value;
};

TEST(RegisteredEntries, EachShapeOfRegistrationIsReadOrRefused)
{
    const std::string server = std::string(kClassKey) + "\\InprocServer32";
    // The base registration does not contain this class id, so a row below it adds a class. With
    // the DLL's path in other case the count becomes 2; with another file's path it stays 1.
    const std::string otherClass = "CLSID\\{11111111-2222-3333-4444-555555555555}";
    const RegistrationCase kCases[] = {
        {"a threading model in other case", {{server, "ThreadingModel", "aPARTMENT"}}, {}, S_OK,
         Field::kThreadingModel, L"Apartment"},
        {"no threading model", {{server, "ThreadingModel", nullptr}}, {}, S_OK,
         Field::kThreadingModel, L""},
        {"a threading model no manifest carries", {{server, "ThreadingModel", "Single"}}, {},
         REGDB_E_INVALIDVALUE, Field::kClassCount, nullptr},
        {"a class id key in lower case",
         {{"CLSID\\{a38c6108-afe2-41d7-943c-5186d435b9f7}\\InprocServer32", nullptr, kDll}},
         {kClassKey}, S_OK, Field::kClassId, L"{A38C6108-AFE2-41D7-943C-5186D435B9F7}"},
        {"a class of another file", {{otherClass + "\\InprocServer32", nullptr, "C:\\Other\\x.dll"}},
         {}, S_OK, Field::kClassCount, L"1"},
        {"a second class of the DLL", {{otherClass + "\\InprocServer32", nullptr, "c:\\app\\NUVRA.DLL"}},
         {}, S_OK, Field::kClassCount, L"2"},
        {"no class of the DLL", {}, {kClassKey}, REGDB_E_CLASSNOTREG, Field::kClassCount, nullptr},
        {"the interface handed to the type-library marshaler",
         {{std::string(kInterfaceKey) + "\\ProxyStubClsid32", nullptr,
           "{00020424-0000-0000-C000-000000000046}"}},
         {}, REGDB_E_CLASSNOTREG, Field::kClassCount, nullptr},
        {"an interface without a proxy/stub class", {},
         {std::string(kInterfaceKey) + "\\ProxyStubClsid32"}, REGDB_E_INVALIDVALUE,
         Field::kClassCount, nullptr},
        {"an interface without a name", {{kInterfaceKey, nullptr, nullptr}}, {},
         REGDB_E_INVALIDVALUE, Field::kClassCount, nullptr},
        {"help in a folder below the DLL's",
         {{std::string(kLibraryKey) + "\\HELPDIR", nullptr, "c:\\app\\Help\\"}}, {}, S_OK,
         Field::kHelpFolder, L"Help"},
        {"help in the DLL's folder with a final backslash",
         {{std::string(kLibraryKey) + "\\HELPDIR", nullptr, "C:\\App\\"}}, {}, S_OK,
         Field::kHelpFolder, L""},
        {"help in a folder beside the DLL's",
         {{std::string(kLibraryKey) + "\\HELPDIR", nullptr, "C:\\AppHelp"}}, {},
         TYPE_E_LIBNOTREGISTERED, Field::kClassCount, nullptr},
        {"no help folder", {}, {std::string(kLibraryKey) + "\\HELPDIR"}, S_OK, Field::kHelpFolder,
         L""},
        {"a library that is hidden and a control",
         {{std::string(kLibraryKey) + "\\FLAGS", nullptr, "e"}}, {}, S_OK, Field::kFlags,
         L"CONTROL,HIDDEN"},
        {"a restricted library", {{std::string(kLibraryKey) + "\\FLAGS", nullptr, "1"}}, {}, S_OK,
         Field::kFlags, L"RESTRICTED"},
        {"a library of another file",
         {{std::string(kLibraryKey) + "\\0\\win32", nullptr, "C:\\Other\\nuvra.dll"}}, {}, S_OK,
         Field::kLibraryCount, L"0"},
        {"a 64-bit library of the DLL in another locale",
         {{std::string(kLibraryKey) + "\\409\\win64", nullptr, kDll}},
         {std::string(kLibraryKey) + "\\0"}, S_OK, Field::kLibraryCount, L"1"},
    };
    for (const RegistrationCase& registrationCase : kCases) {
        SCOPED_TRACE(registrationCase.what);
        const ReadOutcome outcome = ReadAfter(registrationCase.changes, registrationCase.removedKeys);
        if (registrationCase.refusal != S_OK) {
            EXPECT_FALSE(outcome.read);
            EXPECT_EQ(outcome.failure.hr, registrationCase.refusal);
            EXPECT_EQ(ExitCodeOf(outcome.failure.outcome), kExitFault);
            EXPECT_FALSE(outcome.failure.fact.empty());
            // A default-constructed Repair must still produce a hint, so each refusal in the table
            // gives the user some advice.
            EXPECT_FALSE(HintOf(outcome.failure, Repair()).empty());
            continue;
        }
        // Fatal, since FieldOf would otherwise index lists that a failed read may have left empty.
        // It ends the whole test, so the remaining cases do not run.
        ASSERT_TRUE(outcome.read) << outcome.failure.fact;
        EXPECT_EQ(FieldOf(outcome.assembly, registrationCase.field), registrationCase.value);
    }
}

TEST(ManifestText, EscapesWhatXmlReservesAndWritesUtf8)
{
    struct TextCase {
        const wchar_t* text;
        const char* xml;
    };
    // The <x> row also catches double escaping: replacing & after < would give &amp;lt;. In the
    // Japanese row U+30BF splits into the bits 0011, 000010 and 111111, which become the UTF-8
    // bytes e3 82 bf.
    const TextCase kCases[] = {
        {L"QelAutoUpdate Class", "QelAutoUpdate Class"},
        {L"a & b", "a &amp; b"},
        {L"<x>", "&lt;x&gt;"},
        {L"\"quoted\" 'too'", "&quot;quoted&quot; &apos;too&apos;"},
        {L"\u30bf\u30a4\u30d7", "\xe3\x82\xbf\xe3\x82\xa4\xe3\x83\x97"},
        {L"", ""},
    };
    for (const TextCase& textCase : kCases)
        EXPECT_EQ(XmlText(textCase.text), textCase.xml);
}

TEST(ManifestText, LeavesOutWhatTheRegistrationDoesNotWrite)
{
    AssemblyDescription assembly;
    assembly.identity = {L"lib", L"1.2.3.4", L"amd64"};
    assembly.fileName = L"lib.dll";
    ComClassEntry bare;
    // Description, threading model, version-independent ProgID and library id stay empty, and the
    // expected comClass element has no attribute for them.
    bare.classId = L"{11111111-2222-3333-4444-555555555555}";
    // The ampersand shows that attribute values pass through the escaping: the manifest must say
    // Lib.A&amp;B.1.
    bare.progId = L"Lib.A&B.1";
    assembly.classes.push_back(bare);
    // The two empty strings are treated differently: helpdir is written even when empty, while
    // flags is left out. The version is text, so "2.a" must come through unchanged.
    assembly.typeLibraries.push_back({L"{3F92D8BA-811E-43B7-8691-FD08856BB7ED}", L"2.a", L"", L""});
    ProxyStubEntry proxyStub;
    proxyStub.interfaceId = L"{05DDBFBC-4E1E-4423-95AC-B9A9110F44DA}";
    proxyStub.name = L"IThing";
    proxyStub.proxyStubClassId = L"{05DDBFBC-4E1E-4423-95AC-B9A9110F44DA}";
    assembly.interfaces.push_back(proxyStub);

    // Compares the text exactly, so attribute order, indentation and the final newline are all
    // part of what is expected.
    EXPECT_EQ(AssemblyManifestText(assembly),
              "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
              "<assembly xmlns=\"urn:schemas-microsoft-com:asm.v1\" manifestVersion=\"1.0\">\n"
              "  <assemblyIdentity type=\"win32\" name=\"lib\" version=\"1.2.3.4\" "
              "processorArchitecture=\"amd64\"/>\n"
              "  <file name=\"lib.dll\">\n"
              "    <comClass clsid=\"{11111111-2222-3333-4444-555555555555}\" "
              "progid=\"Lib.A&amp;B.1\"/>\n"
              "    <typelib tlbid=\"{3F92D8BA-811E-43B7-8691-FD08856BB7ED}\" version=\"2.a\" "
              "helpdir=\"\"/>\n"
              "    <comInterfaceProxyStub iid=\"{05DDBFBC-4E1E-4423-95AC-B9A9110F44DA}\" "
              "name=\"IThing\" proxyStubClsid32=\"{05DDBFBC-4E1E-4423-95AC-B9A9110F44DA}\"/>\n"
              "  </file>\n"
              "</assembly>\n");
    // Takes the same identity as the assembly manifest. Windows finds a side-by-side assembly by
    // this element, so name, version and architecture have to agree in both texts.
    EXPECT_EQ(ClientManifestText(assembly.identity),
              "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
              "<assembly xmlns=\"urn:schemas-microsoft-com:asm.v1\" manifestVersion=\"1.0\">\n"
              "  <dependency>\n"
              "    <dependentAssembly>\n"
              "      <assemblyIdentity type=\"win32\" name=\"lib\" version=\"1.2.3.4\" "
              "processorArchitecture=\"amd64\"/>\n"
              "    </dependentAssembly>\n"
              "  </dependency>\n"
              "</assembly>\n");
}

}  // namespace
