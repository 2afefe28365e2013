// A caller's extra variables for a script run from the module's resources.
#pragma once

// A row with a null name ends the list.
struct ScriptMapEntry {
    const wchar_t* name;
    const wchar_t* value;
};
