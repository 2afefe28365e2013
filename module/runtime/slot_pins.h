// The name of a function's import slot as the linker knows it, checked at compile time against
// the function's declaration in the toolchain's headers. On i686 a WINAPI function is stdcall:
// its slot is "__imp__" NAME "@" and the bytes of its arguments, each rounded up to 4. On x86-64
// there is one calling convention and the slot is "__imp_" NAME. A slot written for the other
// architecture compiles but matches nothing, so it is refused here.
#pragma once

#include <cstddef>

namespace runtime_slot_pins {

template <class Function>
struct ImportedFunction;  // no definition: a function that is not stdcall on i686 is refused

#if defined(__i386__)
constexpr const char kSlotPrefix[] = "__imp__";
constexpr bool kDecoratesArgumentBytes = true;
template <class Result, class... Arguments>
struct ImportedFunction<Result(__attribute__((stdcall)) *)(Arguments...)> {
    static constexpr size_t kArgumentBytes = (size_t{0} + ... + ((sizeof(Arguments) + 3) / 4 * 4));
};
#elif defined(__x86_64__)
constexpr const char kSlotPrefix[] = "__imp_";
constexpr bool kDecoratesArgumentBytes = false;
template <class Result, class... Arguments>
struct ImportedFunction<Result (*)(Arguments...)> {
    static constexpr size_t kArgumentBytes = 0;
};
#else
#error "no import slot rule for this architecture"
#endif

// The rest of `text` after `start`, or null when it does not start so.
constexpr const char* AfterStart(const char* text, const char* start)
{
    for (; *start != '\0'; ++text, ++start) {
        if (*text != *start)
            return nullptr;
    }
    return text;
}

// True when `text` is exactly the decimal digits of `number`.
constexpr bool IsDecimal(const char* text, size_t number)
{
    if (*text == '\0' || (*text == '0' && text[1] != '\0'))
        return false;
    size_t value = 0;
    for (; *text != '\0'; ++text) {
        if (*text < '0' || *text > '9')
            return false;
        value = value * 10 + static_cast<size_t>(*text - '0');
    }
    return value == number;
}

constexpr bool IsSlotName(const char* slot, const char* name, size_t argumentBytes)
{
    const char* rest = AfterStart(slot, kSlotPrefix);
    rest = rest == nullptr ? nullptr : AfterStart(rest, name);
    if (rest == nullptr)
        return false;
    if (!kDecoratesArgumentBytes)
        return *rest == '\0';
    return *rest == '@' && IsDecimal(rest + 1, argumentBytes);
}

}  // namespace runtime_slot_pins

// True when `slot` is the import slot of the function named `name` whose pointer type is Function.
template <class Function>
constexpr bool IsImportSlotOf(const char* slot, const char* name)
{
    return runtime_slot_pins::IsSlotName(
        slot, name, runtime_slot_pins::ImportedFunction<Function>::kArgumentBytes);
}
