// How a COM object's reference count changes: plainly inside one apartment, interlocked when
// the object is shared between threads.
#pragma once

#include "platform/windows_api.h"

struct CComSingleThreadModel {
    static LONG Increment(LONG* value) { return ++*value; }
    static LONG Decrement(LONG* value) { return --*value; }
};

struct CComMultiThreadModel {
    static LONG Increment(LONG* value) { return InterlockedIncrement(value); }
    static LONG Decrement(LONG* value) { return InterlockedDecrement(value); }
};
