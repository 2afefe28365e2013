#include "tools/regscript/registry_listing.h"

#include "registrar/registry_key.h"
#include "registrar/script_tokens.h"

#include <cstdio>
#include <sstream>

namespace {

std::string HexOf(const std::string& bytes)
{
    std::string text;
    char pair[3];
    for (unsigned char byte : bytes) {
        std::snprintf(pair, sizeof(pair), "%02x", byte);
        text += pair;
    }
    return text;
}

// Appends to bytes, two digits at a time: "0a1b" adds 0x0a and 0x1b. Empty text succeeds and adds
// nothing; on failure the pairs before the bad one have already been added.
bool BytesOfHex(const std::string& hex, std::string& bytes)
{
    if (hex.size() % 2 != 0)
        return false;
    for (size_t i = 0; i < hex.size(); i += 2) {
        char* end = nullptr;
        const std::string pair = hex.substr(i, 2);
        const long value = std::strtol(pair.c_str(), &end, 16);
        // strtol alone would take "+5" as 5, so signs and spaces are refused separately.
        if (*end != '\0' || pair.find_first_of("+- ") != std::string::npos)
            return false;
        bytes += static_cast<char>(value);
    }
    return true;
}

struct TypeName {
    const char* name;
    DWORD type;
};

const TypeName kTypeNames[] = {
    {"sz", REG_SZ}, {"expand", REG_EXPAND_SZ}, {"dword", REG_DWORD},
    {"multi", REG_MULTI_SZ}, {"binary", REG_BINARY},
};

bool ParseData(const std::string& typeName, const std::string& text, DWORD& type,
               std::string& data)
{
    for (const TypeName& row : kTypeNames) {
        if (typeName != row.name)
            continue;
        type = row.type;
        if (type == REG_SZ || type == REG_EXPAND_SZ) {
            // The terminating NUL is part of the stored data, so empty text gives one byte, not
            // none.
            data = text + std::string(1, '\0');
            return true;
        }
        if (type == REG_DWORD) {
            char* end = nullptr;
            const unsigned long long number = std::strtoull(text.c_str(), &end, 16);
            // Eight hex digits fill a DWORD: "2a" gives 42, while the nine digits of "100000000"
            // are refused.
            if (text.empty() || text.size() > 8 || *end != '\0')
                return false;
            const auto value = static_cast<DWORD>(number);
            data.assign(reinterpret_cast<const char*>(&value), sizeof(value));
            return true;
        }
        return BytesOfHex(text, data);
    }
    return false;
}

// Creates the key of a listed path and leaves it open in key.
bool CreateListedKey(const std::string& path, CRegistryKey& key)
{
    const size_t slash = path.find('\\');
    const std::string rootName = path.substr(0, slash);
    const HKEY root = LookupRootKey(rootName.c_str());
    if (root == nullptr)
        return false;
    const std::string rest = slash == std::string::npos ? "" : path.substr(slash + 1);
    return RegCreateKeyExA(root, rest.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE,
                           KEY_ALL_ACCESS, nullptr, key.Out(), nullptr) == ERROR_SUCCESS;
}

}  // namespace

bool LoadRegistryListing(const std::string& text, std::string& error)
{
    std::istringstream lines(text);
    std::string line;
    for (int number = 1; std::getline(lines, line); ++number) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (line.empty() || line[0] == '#')
            continue;
        const size_t colon = line.find(':');
        CRegistryKey key;
        if (!CreateListedKey(line.substr(0, colon), key)) {
            error = "line " + std::to_string(number) + ": not a key below a root key: " + line;
            return false;
        }
        bool read = true;
        if (colon != std::string::npos) {
            const size_t equals = line.find('=', colon);
            const size_t typeEnd = equals == std::string::npos ? equals : line.find(':', equals);
            DWORD type = REG_NONE;
            std::string data;
            read = typeEnd != std::string::npos &&
                   ParseData(line.substr(equals + 1, typeEnd - equals - 1),
                             line.substr(typeEnd + 1), type, data);
            if (read) {
                std::string name = line.substr(colon + 1, equals - colon - 1);
                if (name == "@")
                    name.clear();
                read = RegSetValueExA(key.Get(), name.c_str(), 0, type,
                                      reinterpret_cast<const BYTE*>(data.data()),
                                      static_cast<DWORD>(data.size())) == ERROR_SUCCESS;
            }
        }
        if (!read) {
            error = "line " + std::to_string(number) +
                    ": expected KEY or KEY:NAME=TYPE:DATA with a type of sz, expand, dword, "
                    "multi or binary: " + line;
            return false;
        }
    }
    return true;
}

std::string FormatValueData(DWORD type, const std::string& data)
{
    // True when the only NUL is the last byte. Text form drops that NUL and ParseData adds it
    // again; a missing or an inner NUL would not survive this, so such data goes out as hex.
    const bool terminatedOnce = !data.empty() && data.find('\0') == data.size() - 1;
    switch (type) {
    case REG_SZ:
        return terminatedOnce ? "sz:" + data.substr(0, data.size() - 1) : "sz-bytes:" + HexOf(data);
    case REG_EXPAND_SZ:
        return terminatedOnce ? "expand:" + data.substr(0, data.size() - 1)
                              : "expand-bytes:" + HexOf(data);
    case REG_DWORD:
        if (data.size() == sizeof(DWORD)) {
            DWORD value = 0;
            std::memcpy(&value, data.data(), sizeof(value));
            char number[16];
            std::snprintf(number, sizeof(number), "%08x", static_cast<unsigned>(value));
            return std::string("dword:") + number;
        }
        return "dword-bytes:" + HexOf(data);
    case REG_MULTI_SZ:
        return "multi:" + HexOf(data);
    case REG_BINARY:
        return "binary:" + HexOf(data);
    default:
        return "type" + std::to_string(type) + ":" + HexOf(data);
    }
}

std::string ValueLine(const std::string& keyPath, const std::string& valueName, DWORD type,
                      const std::string& data)
{
    return keyPath + ":" + (valueName.empty() ? "@" : valueName) + "=" +
           FormatValueData(type, data);
}
