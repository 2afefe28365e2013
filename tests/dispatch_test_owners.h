// The owners that the automation tests hold, the module's own for interface pointers, BSTRs and
// type information blocks, and the text helpers that read what they hold.
#pragma once

#include "module/com_ref.h"
#include "module/lent_type_blocks.h"
#include "module/scoped_bstr.h"
#include "common/wide_text.h"
