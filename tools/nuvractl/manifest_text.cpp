/*
 * Builds both kinds of manifest by joining strings, one small function for each element, with no
 * XML library. Values arrive as UTF-16 and pass through XmlText, which converts them to UTF-8 and
 * escapes them, before they enter an attribute or element content. The functions check nothing: an
 * empty optional value drops its attribute, an empty required one is written as "". Both manifests
 * share the declaration, the root element and the identity element, so a client's dependency is
 * spelled exactly like the assembly's own identity.
 */
#include "tools/nuvractl/manifest_text.h"

#include "platform/windows_api.h"

namespace {

const char kDeclaration[] = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n";
const char kAssemblyStart[] =
    "<assembly xmlns=\"urn:schemas-microsoft-com:asm.v1\" manifestVersion=\"1.0\">\n";
const char kAssemblyEnd[] = "</assembly>\n";

std::string Utf8(const std::wstring& text)
{
    if (text.empty())
        return std::string();
    const int length = static_cast<int>(text.size());
    // The first call only measures, the second converts. The length is passed explicitly, so no
    // terminator is counted or written. A size of 0 means that the conversion failed, and the
    // result is then empty.
    const int size = WideCharToMultiByte(CP_UTF8, 0, text.c_str(), length, nullptr, 0, nullptr,
                                         nullptr);
    std::string utf8(size > 0 ? size : 0, '\0');
    if (size > 0)
        WideCharToMultiByte(CP_UTF8, 0, text.c_str(), length, &utf8[0], size, nullptr, nullptr);
    return utf8;
}

// ` name="value"`; a required attribute is written even when its value is empty.
std::string Attribute(const char* name, const std::wstring& value)
{
    // Includes the leading space, so attributes can be joined without separators. A name of R&D
    // gives ` name="R&amp;D"`.
    return std::string(" ") + name + "=\"" + XmlText(value) + "\"";
}

// Left out when the registration writes no such value.
std::string OptionalAttribute(const char* name, const std::wstring& value)
{
    return value.empty() ? std::string() : Attribute(name, value);
}

std::string IdentityElement(const AssemblyIdentity& identity, const char* indent)
{
    // The indent is a parameter because the element sits directly below the root in one manifest
    // and inside dependentAssembly in the other.
    return std::string(indent) + "<assemblyIdentity" + Attribute("type", L"win32") +
           Attribute("name", identity.name) + Attribute("version", identity.version) +
           Attribute("processorArchitecture", identity.processorArchitecture) + "/>\n";
}

std::string ClassElement(const ComClassEntry& entry)
{
    std::string element = "    <comClass" + Attribute("clsid", entry.classId) +
                          OptionalAttribute("threadingModel", entry.threadingModel) +
                          OptionalAttribute("progid", entry.progId) +
                          OptionalAttribute("tlbid", entry.typeLibraryId) +
                          OptionalAttribute("description", entry.description);
    // Without a second ProgID the element has no content and closes itself.
    if (entry.independentProgId.empty())
        return element + "/>\n";
    // The version-independent ProgID is a second name of the class, given as content.
    return element + ">\n      <progid>" + XmlText(entry.independentProgId) +
           "</progid>\n    </comClass>\n";
}

std::string TypeLibraryElement(const TypeLibraryEntry& entry)
{
    return "    <typelib" + Attribute("tlbid", entry.libraryId) + Attribute("version", entry.version) +
           Attribute("helpdir", entry.helpFolder) + OptionalAttribute("flags", entry.flags) +
           "/>\n";
}

std::string ProxyStubElement(const ProxyStubEntry& entry)
{
    // The type library and the method count may be missing from a registration and are then left
    // out; the other three are written in any case, and the registry reader refuses interfaces
    // that lack them.
    return "    <comInterfaceProxyStub" + Attribute("iid", entry.interfaceId) +
           Attribute("name", entry.name) + OptionalAttribute("tlbid", entry.typeLibraryId) +
           OptionalAttribute("numMethods", entry.methodCount) +
           Attribute("proxyStubClsid32", entry.proxyStubClassId) + "/>\n";
}

}  // namespace

std::string XmlText(const std::wstring& text)
{
    std::string escaped;
    // Working byte by byte does not damage other characters: in UTF-8 each byte of a multi-byte
    // character is 0x80 or above, so none can equal one of the five ASCII characters. Each input
    // byte is looked at once, so the "&" of an inserted reference is not escaped again.
    for (const char character : Utf8(text)) {
        switch (character) {
        case '&': escaped += "&amp;"; break;
        case '<': escaped += "&lt;"; break;
        case '>': escaped += "&gt;"; break;
        case '"': escaped += "&quot;"; break;
        case '\'': escaped += "&apos;"; break;
        default: escaped += character; break;
        }
    }
    return escaped;
}

std::string AssemblyManifestText(const AssemblyDescription& assembly)
{
    // The file element stays open here and is closed in the return below, because the classes,
    // type libraries and proxy/stubs are its children: that nesting ties them to this DLL.
    std::string text = std::string(kDeclaration) + kAssemblyStart +
                       IdentityElement(assembly.identity, "  ") + "  <file" +
                       Attribute("name", assembly.fileName) + ">\n";
    for (const ComClassEntry& entry : assembly.classes)
        text += ClassElement(entry);
    for (const TypeLibraryEntry& entry : assembly.typeLibraries)
        text += TypeLibraryElement(entry);
    for (const ProxyStubEntry& entry : assembly.interfaces)
        text += ProxyStubElement(entry);
    return text + "  </file>\n" + kAssemblyEnd;
}

std::string ClientManifestText(const AssemblyIdentity& identity)
{
    return std::string(kDeclaration) + kAssemblyStart + "  <dependency>\n" +
           "    <dependentAssembly>\n" + IdentityElement(identity, "      ") +
           "    </dependentAssembly>\n" + "  </dependency>\n" + kAssemblyEnd;
}
