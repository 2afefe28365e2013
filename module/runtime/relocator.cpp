// The DLL's runtime pseudo-relocator. The C run time's start-up calls it to patch references to
// data that the linker imported on its own from another DLL. The DLL is linked with automatic
// import off (--disable-auto-import), so every import goes through the import table and the list
// it would walk is empty; the run time's own relocator, kept for nothing, would bring console
// output and abort for its error report.
extern "C" void _pei386_runtime_relocator()
{
}
