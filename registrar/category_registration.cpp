/*
 * Walks a class's category list and hands the rows one by one to the component categories manager,
 * to add or to withdraw them. Registering stops at the first failure and returns it, with the
 * earlier rows left registered; withdrawing ignores the manager's results and carries on. After a
 * withdrawal the class's two list keys under CLSID are deleted if nothing is left in them. That
 * step has to come last, since the categories are subkeys of those keys.
 */
#include "registrar/category_registration.h"

#include "module/com_ref.h"
#include "module/failure_helpers.h"
#include "module/text_conversion.h"
#include "platform/component_categories.h"
#include "registrar/category_map_entry.h"
#include "registrar/registry_key.h"

#include <cstring>
#include <initializer_list>

namespace {

HRESULT RegisterCategory(ICatRegister* manager, REFCLSID classId, const CategoryMapEntry& row)
{
    // The manager takes a non-const array of categories, here an array of one, hence the local
    // copy.
    CATID category = *row.categoryId;
    CLSID target = classId;
    if (row.kind == kCategoryImplemented)
        return manager->RegisterClassImplCategories(target, 1, &category);
    return manager->RegisterClassReqCategories(target, 1, &category);
}

void UnregisterCategory(ICatRegister* manager, REFCLSID classId, const CategoryMapEntry& row)
{
    CATID category = *row.categoryId;
    CLSID target = classId;
    if (row.kind == kCategoryImplemented)
        manager->UnRegisterClassImplCategories(target, 1, &category);
    else
        manager->UnRegisterClassReqCategories(target, 1, &category);
}

// The manager leaves the list keys behind once their last category is gone; a key that still
// lists someone else's category stays.
void DeleteKeyIfEmpty(const char* path)
{
    CRegistryKey key;
    if (key.Open(HKEY_CLASSES_ROOT, path, KEY_READ) != ERROR_SUCCESS)
        return;
    DWORD subKeys = 0;
    const LONG query = key.QuerySubKeyCount(&subKeys);
    // Closed first, so that this function holds no handle of its own on the key it may delete.
    key.Close();
    // A failed query must not count as empty: subKeys could still hold its initial 0.
    if (query == ERROR_SUCCESS && subKeys == 0)
        BorrowedKey(HKEY_CLASSES_ROOT).DeleteSubKey(path);
}

// Joins the pieces into path: false when they do not fit. Joined by hand because a formatted
// print would bring the run time's whole formatter into the DLL.
bool JoinKeyPath(char* path, size_t pathSize, std::initializer_list<const char*> pieces)
{
    size_t used = 0;
    for (const char* piece : pieces) {
        const size_t length = std::strlen(piece);
        // used does not pass pathSize, so the subtraction cannot wrap. The test refuses equality
        // to keep room for the terminator: with 10 bytes left, 9 characters fit and 10 do not.
        if (length >= pathSize - used)
            return false;
        // Copies the terminator as well, so path is a complete string after each piece; the next
        // piece overwrites it.
        std::memcpy(path + used, piece, length + 1);
        used += length;
    }
    return true;
}

void DeleteEmptyCategoryKeys(REFCLSID classId)
{
    // A GUID in braces is 38 characters and a terminator, well within 64. StringFromGUID2 returns
    // 0 when the buffer is too small.
    wchar_t wideClassId[64] = {};
    if (StringFromGUID2(classId, wideClassId, 64) == 0)
        return;
    ConversionBufferList buffers;
    const char* braced = ConvertToAnsi(wideClassId, buffers);
    if (braced == nullptr)
        return;
    const char* const listKeys[] = {"Required Categories", "Implemented Categories"};
    for (const char* listKey : listKeys) {
        // The longer path is 6 + 38 + 1 + 22 = 67 characters, so both fit.
        char path[128] = {};
        if (JoinKeyPath(path, sizeof(path), {"CLSID\\", braced, "\\", listKey}))
            DeleteKeyIfEmpty(path);
    }
}

}  // namespace

HRESULT RegisterClassCategories(REFCLSID classId, const CategoryMapEntry* categories,
                                BOOL registering)
{
    if (categories == nullptr)
        return S_OK;
    // GUID_NULL names no class, so there is no key to file categories under.
    if (IsSameGuid(classId, GUID_NULL))
        return S_OK;
    ComRef<ICatRegister> manager;
    if (FAILED(CoCreateInstance(CLSID_StdComponentCategoriesMgr, nullptr, CLSCTX_INPROC_SERVER,
                                IID_ICatRegister, manager.OutVoid())))
        return S_OK;  // no manager: the categories are skipped and registration goes on
    // The list carries no count: without a closing row of kind 0 the loop would run past its end.
    for (const CategoryMapEntry* row = categories; row->kind != kCategoryListEnd; ++row) {
        if (registering) {
            const HRESULT hr = RegisterCategory(manager.Get(), classId, *row);
            if (FAILED(hr))
                return hr;
        } else {
            UnregisterCategory(manager.Get(), classId, *row);
        }
    }
    if (!registering)
        DeleteEmptyCategoryKeys(classId);
    return S_OK;
}
