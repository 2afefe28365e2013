/* The benchmark's floor for loading a DLL: the C run time's DLL start-up, as nuvra.dll has it
   from the same toolchain, and an entry point that accepts every call. No SDK header: the entry
   point's signature is all it needs. */
int __stdcall DllMain(void* instance, unsigned long reason, void* reserved)
{
    (void)instance;
    (void)reason;
    (void)reserved;
    return 1;
}
