/*
 * Writes a GUID in registry form: 38 characters and a NUL.
 */
#include "tools/nuvractl/text.h"

std::wstring GuidText(const GUID& guid)
{
    wchar_t text[40] = {};
    StringFromGUID2(guid, text, 40);
    return text;
}
