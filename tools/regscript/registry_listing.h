// The text form of registry keys and values that regscript reads (--existing) and prints (plan):
//   HKCR\Some\Key                       a key, with every key above it
//   HKCR\Some\Key:Name=sz:text          a value; "@" names the default value
// Types: sz:TEXT, expand:TEXT, dword:HEX (8 digits or fewer), multi:HEX and binary:HEX (the
// bytes as hex digits, for multi the NULs included). Blank lines and lines starting with # are
// skipped. A key name holding ':' cannot be listed.
#pragma once

#include "platform/host/host_registry.h"

#include <string>

// Adds every listed key and value to the in-memory registry; false with a message naming the
// line for one that cannot be read.
bool LoadRegistryListing(const std::string& text, std::string& error);

// "sz:text", "dword:0000002a", "binary:0a1b", ...
std::string FormatValueData(DWORD type, const std::string& data);

// One line of the listing form for a value: "HKCR\Key:Name=sz:text".
std::string ValueLine(const std::string& keyPath, const std::string& valueName, DWORD type,
                      const std::string& data);
