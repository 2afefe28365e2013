// The manifests as XML text in UTF-8, lines ended by '\n'.
#pragma once

#include "tools/nuvractl/assembly_description.h"

#include <string>

// The assembly manifest: NAME.manifest beside the DLL.
std::string AssemblyManifestText(const AssemblyDescription& assembly);

// An application manifest whose one dependency is the assembly: a client embeds it as resource
// RT_MANIFEST 1, or copies its <dependency> element into a manifest of its own.
std::string ClientManifestText(const AssemblyIdentity& identity);

// Text for an attribute value or element content: UTF-8, with the five characters that XML
// reserves written as references.
std::string XmlText(const std::wstring& text);
