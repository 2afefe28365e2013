/* The interface from C: the object made by class id, both methods called through the vtable.
   Exit code 0 when both answer S_OK, 1 otherwise (the HRESULT in hex). */
#define COBJMACROS
#include <nuvra.h>

#include <stdio.h>

static int Check(HRESULT hr, const char* what)
{
    printf("%s %s", SUCCEEDED(hr) ? "ok  " : "FAIL", what);
    if (FAILED(hr))
        printf(": 0x%08lX", (unsigned long)hr);
    printf("\n");
    return SUCCEEDED(hr);
}

int main(void)
{
    IQelAutoUpdate* object = NULL;
    int held = 0;
    printf("nuvra C client, built against nuvra %s\n", NUVRA_VERSION_STRING);
    if (!Check(CoInitialize(NULL), "CoInitialize"))
        return 1;
    if (Check(CoCreateInstance(&CLSID_QelAutoUpdate, NULL, CLSCTX_INPROC_SERVER,
                               &IID_IQelAutoUpdate, (void**)&object),
              "the object by class id")) {
        held = Check(IQelAutoUpdate_SetForceUpdateFlag(object), "SetForceUpdateFlag from C") &
               Check(IQelAutoUpdate_ExecUpdate(object), "ExecUpdate from C");
        IQelAutoUpdate_Release(object);
    }
    CoUninitialize();
    return held ? 0 : 1;
}
