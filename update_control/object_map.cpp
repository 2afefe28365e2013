/*
 * Holds the table of the module's creatable classes, here CQelAutoUpdate alone, with the functions
 * that register, create and describe it. The build stops if the size of an object differs from the
 * layout expected below.
 */
#include "module/object_map.h"

#include "update_control/class_factory.h"
#include "update_control/com_agg_object.h"
#include "update_control/com_object.h"
#include "update_control/com_object_cached.h"
#include "update_control/qel_auto_update.h"

// Layouts that clients and the platform see through the interface pointers.
static_assert(sizeof(CComObject<CQelAutoUpdate>) == 2 * sizeof(void*),
              "interface table pointer and count");
// With 8-byte pointers this is 32 bytes: 8 for each part's table pointer and 8 for each part's
// union of count and outer pointer.
static_assert(sizeof(CComAggObject<CQelAutoUpdate>) == 4 * sizeof(void*),
              "own IUnknown and count, then the contained part's table and outer pointer");
#if defined(_WIN64)
// The added 4 fills the count's union up to the size of its pointer member.
static_assert(sizeof(CComObjectCached<CComClassFactory>) ==
                  sizeof(void*) + sizeof(LONG) + 4 + sizeof(SafeCriticalSection) +
                      sizeof(InstanceCreator),
              "table pointer, count and its padding to 8 bytes, object lock, instance creator");
#else
static_assert(sizeof(CComObjectCached<CComClassFactory>) ==
                  sizeof(void*) + sizeof(LONG) + sizeof(SafeCriticalSection) +
                      sizeof(InstanceCreator),
              "table pointer, count, object lock, instance creator");
#endif

// Not const, because classObject is filled in at run time. New rows go before the empty one, with
// values in the field order of ObjectMapEntry.
ObjectMapEntry ObjectMap[] = {
    {
        &CLSID_QelAutoUpdate,                  // classId
        &CQelAutoUpdate::UpdateRegistry,       // updateRegistry
        &CQelAutoUpdate::CreateClassObject,    // createClassObject
        &CQelAutoUpdate::CreateInstance,       // createInstance
        nullptr,                               // classObject, set on the first request
        0,                                     // registrationCookie
        &CQelAutoUpdate::GetObjectDescription, // getDescription
        &CQelAutoUpdate::GetCategoryMap,       // getCategoryMap
        &CQelAutoUpdate::ClassStartStop,       // classStartStop
    },
    {},  // ends the map
};
