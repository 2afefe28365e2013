#include "tools/registry_harvest/registry_dump.h"

#include "common/registry_walk.h"
#include "common/utf8_text.h"
#include "tools/registry_harvest/failure.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace {

// The order that the package's harvested files were first written in; it differs from
// LessIgnoringCase for the punctuation between 'Z' and 'a', which sorts before letters here.
bool LessAsHarvested(const std::wstring& a, const std::wstring& b)
{
    return _wcsicmp(a.c_str(), b.c_str()) < 0;
}

// A harvested path starts at a root's name, never at the empty path.
std::string HarvestedSubKeyPath(const std::string& path, const std::wstring& name)
{
    return path + "\\" + ToUtf8(name);
}

// The wide calls: names outside the ANSI code page reach the harvest whole.
const RegistryCalls<wchar_t, std::string> kWideRegistryCalls = {
    RegEnumValueW, RegEnumKeyExW, RegOpenKeyExW, LessAsHarvested, HarvestedSubKeyPath};

// Text of a string value: the data up to one terminating NUL. A string stored without one is
// marked in its type, so that two dumps differ when their bytes do.
std::string StringData(const std::vector<BYTE>& data, bool* terminated)
{
    std::wstring text(reinterpret_cast<const wchar_t*>(data.data()), data.size() / sizeof(wchar_t));
    *terminated = !text.empty() && text.back() == L'\0';
    if (*terminated)
        text.pop_back();
    return ToUtf8(text);
}

std::string HexData(const std::vector<BYTE>& data)
{
    std::string hex;
    char digits[4];
    for (BYTE byte : data) {
        std::snprintf(digits, sizeof(digits), "%02x", byte);
        hex += digits;
    }
    return hex;
}

// The dump's fields are split at tabs and its lines at line ends: text holding a control
// character cannot be written. A multi-string's parts are separated by NULs.
void RequirePrintable(const std::string& text, const std::string& where, bool nulSeparated)
{
    const bool printable = std::none_of(text.begin(), text.end(), [&](char c) {
        return static_cast<unsigned char>(c) < 0x20 && !(nulSeparated && c == '\0');
    });
    if (!printable)
        throw HarvestFailure("a control character in " + where + " cannot be written", E_INVALIDARG);
}

// The type and data fields of one value. A multi-string's parts are fields of their own.
std::string TypeAndData(DWORD type, const std::vector<BYTE>& data, const std::string& where)
{
    bool terminated = true;
    switch (type) {
    case REG_SZ:
    case REG_EXPAND_SZ: {
        std::string text = StringData(data, &terminated);
        RequirePrintable(text, where, false);
        return std::string(type == REG_SZ ? "REG_SZ" : "REG_EXPAND_SZ") +
               (terminated ? "" : "-unterminated") + "\t" + text;
    }
    case REG_MULTI_SZ: {
        std::string text = StringData(data, &terminated);
        // The list ends with an empty string: the NUL before the terminator is the list's end.
        if (!text.empty() && text.back() == '\0')
            text.pop_back();
        RequirePrintable(text, where, true);
        std::replace(text.begin(), text.end(), '\0', '\t');
        return std::string("REG_MULTI_SZ") + (terminated ? "" : "-unterminated") + "\t" + text;
    }
    case REG_DWORD:
        if (data.size() == sizeof(DWORD)) {
            DWORD number = 0;
            std::memcpy(&number, data.data(), sizeof(number));
            return "REG_DWORD\t" + std::to_string(number);
        }
        break;
    case REG_BINARY:
        return "REG_BINARY\t" + HexData(data);
    }
    char name[32];
    std::snprintf(name, sizeof(name), "REG_TYPE_%lu", static_cast<unsigned long>(type));
    return std::string(name) + "\t" + HexData(data);
}

// The harvest's lines for the walk; a key that will not open, or whose lists cannot be read
// whole, fails the harvest: a package made from part of a tree would install part of it.
class TreeLines {
public:
    explicit TreeLines(DumpWriter& writer) : writer(writer) {}

    void Key(const std::string& path)
    {
        RequirePrintable(path, "the key " + path, false);
        writer.Line("key\t" + path);
    }
    void Value(const std::string& path, const BasicRegistryValue<std::wstring>& value)
    {
        const std::string name = ToUtf8(value.name);
        const std::string where = "the value " + path + "\\" + name;
        RequirePrintable(name, where, false);
        writer.Line("value\t" + path + "\t" + name + "\t" +
                    TypeAndData(value.type, value.data, where));
    }
    void Unreadable(const std::string& path, LONG error)
    {
        throw HarvestFailure("cannot open the key " + path, HRESULT_FROM_WIN32(error));
    }
    void Unlisted(const std::string& path, RegistryList list, LONG error)
    {
        throw HarvestFailure((list == RegistryList::Values ? "cannot read a value of "
                                                    : "cannot list the sub-keys of ") +
                          path,
                      HRESULT_FROM_WIN32(error));
    }

private:
    DumpWriter& writer;
};

}  // namespace

void DumpWriter::Line(const std::string& line)
{
    std::fprintf(output, "%s\n", line.c_str());
}

void DumpWriter::Tree(HKEY key, const std::string& path)
{
    TreeLines lines(*this);
    WalkKeyTree(kWideRegistryCalls, key, path, lines);
}
