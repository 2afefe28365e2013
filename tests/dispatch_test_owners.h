// The owners that the automation tests hold, the module's own for interface pointers, BSTRs and
// type information blocks, and the text helpers that read what they hold.
#pragma once

#include "module/com_ref.h"
#include "module/lent_type_blocks.h"
#include "module/scoped_bstr.h"
#include "common/wide_text.h"
#include "platform/windows_api.h"

#include <string>

// The exact UTF-16 text of a BSTR, embedded zeros included; empty for a null BSTR.
inline std::wstring BstrText(BSTR text)
{
    return text == nullptr ? std::wstring() : std::wstring(text, SysStringLen(text));
}
