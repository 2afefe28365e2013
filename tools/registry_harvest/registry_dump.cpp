#include "tools/registry_harvest/registry_dump.h"

#include "tools/registry_harvest/failure.h"
#include "tools/registry_harvest/text.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace {

bool LessIgnoringCase(const std::wstring& left, const std::wstring& right)
{
    return _wcsicmp(left.c_str(), right.c_str()) < 0;
}

// Text of a string value: the data up to one terminating NUL. A string stored without one is
// marked in its type, so that two dumps differ when their bytes do.
std::string StringData(const std::vector<BYTE>& data, bool* terminated)
{
    std::wstring text(reinterpret_cast<const wchar_t*>(data.data()), data.size() / sizeof(wchar_t));
    *terminated = !text.empty() && text.back() == L'\0';
    if (*terminated)
        text.pop_back();
    return Utf8(text);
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
        throw Failure{"a control character in " + where + " cannot be written", E_INVALIDARG};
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


std::vector<std::wstring> SubKeyNames(HKEY key, const std::string& path, DWORD count,
                                      DWORD longestName)
{
    std::vector<std::wstring> names;
    for (DWORD index = 0; index < count; ++index) {
        std::wstring name(longestName + 1, L'\0');
        DWORD nameLength = longestName + 1;
        const LONG rc = RegEnumKeyExW(key, index, &name[0], &nameLength, nullptr, nullptr,
                                      nullptr, nullptr);
        if (rc != ERROR_SUCCESS)
            throw Failure{"cannot list the sub-keys of " + path, HRESULT_FROM_WIN32(rc)};
        name.resize(nameLength);
        names.push_back(name);
    }
    std::sort(names.begin(), names.end(), LessIgnoringCase);
    return names;
}

}  // namespace

void DumpWriter::Line(const std::string& line)
{
    std::fprintf(output, "%s\n", line.c_str());
}

void DumpWriter::Tree(HKEY key, const std::string& path)
{
    RequirePrintable(path, "the key " + path, false);
    Line("key\t" + path);
    DWORD subKeyCount = 0, valueCount = 0, longestName = 0, longestValueName = 0,
          longestData = 0;
    LONG rc = RegQueryInfoKeyW(key, nullptr, nullptr, nullptr, &subKeyCount, &longestName,
                               nullptr, &valueCount, &longestValueName, &longestData,
                               nullptr, nullptr);
    if (rc != ERROR_SUCCESS)
        throw Failure{"cannot read the key " + path, HRESULT_FROM_WIN32(rc)};
    Values(key, path, valueCount, longestValueName, longestData);
    for (const std::wstring& name : SubKeyNames(key, path, subKeyCount, longestName)) {
        CRegistryKey subKey;
        rc = RegOpenKeyExW(key, name.c_str(), 0, KEY_READ, subKey.Out());
        if (rc != ERROR_SUCCESS)
            throw Failure{"cannot open the key " + path + "\\" + Utf8(name),
                          HRESULT_FROM_WIN32(rc)};
        Tree(subKey.Handle(), path + "\\" + Utf8(name));
    }
}

void DumpWriter::Values(HKEY key, const std::string& path, DWORD count, DWORD longestName,
                        DWORD longestData)
{
    struct Value {
        std::wstring name;
        DWORD type;
        std::vector<BYTE> data;
    };
    std::vector<Value> values;
    for (DWORD index = 0; index < count; ++index) {
        std::wstring name(longestName + 1, L'\0');
        DWORD nameLength = longestName + 1;
        std::vector<BYTE> data(longestData + sizeof(wchar_t));
        DWORD dataSize = static_cast<DWORD>(data.size());
        DWORD type = 0;
        const LONG rc = RegEnumValueW(key, index, &name[0], &nameLength, nullptr, &type,
                                      data.data(), &dataSize);
        if (rc != ERROR_SUCCESS)
            throw Failure{"cannot read a value of " + path, HRESULT_FROM_WIN32(rc)};
        name.resize(nameLength);
        data.resize(dataSize);
        values.push_back({name, type, data});
    }
    std::sort(values.begin(), values.end(), [](const Value& left, const Value& right) {
        return LessIgnoringCase(left.name, right.name);
    });
    for (const Value& value : values) {
        const std::string name = Utf8(value.name);
        const std::string where = "the value " + path + "\\" + name;
        RequirePrintable(name, where, false);
        Line("value\t" + path + "\t" + name + "\t" +
             TypeAndData(value.type, value.data, where));
    }
}
