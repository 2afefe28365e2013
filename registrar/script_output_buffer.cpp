/*
 * Expands the variables of a script into a task-allocator buffer that grows as needed.
 * ExpandVariables walks the source with the parser's own cursor, copies ordinary characters, and
 * leaves each name to AppendVariable, which finds the value in the registrar's replacements and
 * appends it as ANSI. On success the block passes to the caller; on any failure the buffer's
 * destructor frees it and the caller's pointer stays null.
 */
#include "registrar/script_output_buffer.h"

#include "module/failure_helpers.h"
#include "module/text_conversion.h"
#include "registrar/reg_object.h"
#include "registrar/reg_script_parser.h"

#include <cstdint>

namespace {

constexpr INT32 kSmallInputCapacity = 1000;
constexpr INT32 kLargestDoublableCapacity = 0x3FFFFFFF;
constexpr size_t kLongestVariableName = 31;

const char* FindCharacter(const char* text, char wanted)
{
    // CharNextA steps over whole double-byte characters, so a trail byte with the same value as
    // the wanted character is not taken for it.
    for (const char* c = text; *c != '\0'; c = CharNextA(c)) {
        if (*c == wanted)
            return c;
    }
    return nullptr;
}

}  // namespace

ScriptOutputBuffer::ScriptOutputBuffer(INT32 inputBytes)
{
    INT32 initial = 0;
    // An input too long to double leaves data null, which IsReady reports.
    if (FAILED(CheckedMultiply(&initial, inputBytes, 2)))
        return;
    // 49 input bytes double to 98 and get the 1000-byte minimum; 50 double to 100 and keep it.
    if (initial < 100)
        initial = kSmallInputCapacity;
    data = static_cast<char*>(CoTaskMemAlloc(static_cast<SIZE_T>(initial)));
    if (data == nullptr)
        return;
    capacity = initial;
    data[0] = '\0';
}

ScriptOutputBuffer::~ScriptOutputBuffer()
{
    CoTaskMemFree(data);
}

bool ScriptOutputBuffer::AppendText(const char* text, INT32 bytes)
{
    // Summed in 64 bits, since two large INT32 values would overflow before the limit could be
    // tested.
    const int64_t need = static_cast<int64_t>(length) + bytes + 1;
    if (bytes < 0 || need > INT32_MAX)
        return false;
    // An exact fit grows too: with capacity 1000 and length 990, adding 9 bytes needs 1000 and
    // moves to 2000.
    if (need >= capacity) {
        // The new size is settled before the block moves, so that a refused reallocation
        // leaves the buffer as it was.
        INT32 grown = capacity;
        // Doubling stops above 0x3FFFFFFF, as a larger capacity could leave the INT32 range. The
        // loop relies on a capacity above zero.
        while (need >= grown) {
            if (grown > kLargestDoublableCapacity)
                return false;
            grown *= 2;
        }
        void* moved = CoTaskMemRealloc(data, static_cast<SIZE_T>(grown));
        if (moved == nullptr)
            return false;
        data = static_cast<char*>(moved);
        capacity = grown;
    }
    CheckedMemoryCopy(data + length, static_cast<size_t>(capacity - length), text,
                      static_cast<size_t>(bytes));
    length += bytes;
    data[length] = '\0';
    return true;
}

bool ScriptOutputBuffer::AppendCharacter(const char* position)
{
    return AppendText(position, static_cast<INT32>(CharNextA(position) - position));
}

bool ScriptOutputBuffer::AppendWideText(const wchar_t* text)
{
    ConversionBufferList buffers;
    const char* converted = ConvertToAnsi(text, buffers);  // null for a null text too
    if (converted == nullptr)
        return false;
    return AppendText(converted, lstrlenA(converted));
}

char* ScriptOutputBuffer::Detach()
{
    char* text = data;
    // With data cleared, the destructor has nothing left to free and the block belongs to the
    // caller alone.
    data = nullptr;
    length = 0;
    capacity = 0;
    return text;
}

namespace {

// current stands on the character after an opening %; moves it to the closing %.
HRESULT AppendVariable(CRegScriptParser& parser, ScriptOutputBuffer& output)
{
    const char* nameStart = parser.current;
    const char* closing = FindCharacter(nameStart, '%');
    if (closing == nullptr)
        return parser.Fault(ScriptFaultKind::UnclosedVariable, nullptr);
    const auto nameBytes = static_cast<size_t>(closing - nameStart);
    // A 31-byte name just fits the local buffer with its NUL; 32 bytes are a fault.
    if (nameBytes > kLongestVariableName)
        return parser.Fault(ScriptFaultKind::LongVariableName, nullptr, E_FAIL);
    char name[kLongestVariableName + 1];
    CheckedMemoryCopy(name, sizeof(name), nameStart, nameBytes);
    name[nameBytes] = '\0';
    const wchar_t* value =
        parser.registrar == nullptr ? nullptr : parser.registrar->replacements.FindValue(name);
    if (value == nullptr)
        return parser.Fault(ScriptFaultKind::UndefinedVariable, nullptr);
    // The value goes straight to the output and the cursor moves only over the source, so a %
    // inside a value is not expanded again.
    if (!output.AppendWideText(value))
        return E_OUTOFMEMORY;
    // Left on the closing %, not behind it, because the loop in ExpandVariables takes that last
    // step.
    parser.current = closing;
    return S_OK;
}

}  // namespace

HRESULT ExpandVariables(CRegScriptParser& parser, const char* text, char** expanded)
{
    if (text == nullptr || expanded == nullptr)
        return E_POINTER;
    *expanded = nullptr;
    ScriptOutputBuffer output(lstrlenA(text));
    if (!output.IsReady())
        return E_OUTOFMEMORY;
    // The cursor's former position is not restored; after success it rests on the terminating NUL
    // of text.
    parser.current = text;
    while (*parser.current != '\0') {
        if (*parser.current == '%') {
            const char* const opening = parser.current;
            const INT32 expandedAt = output.length;
            parser.current = CharNextA(parser.current);
            if (*parser.current == '%') {
                if (!output.AppendCharacter(parser.current))
                    return E_OUTOFMEMORY;
            } else {
                const HRESULT hr = AppendVariable(parser, output);
                if (FAILED(hr))
                    return hr;
            }
            // Both branches arrive with the cursor on the last % of the sequence. For "a%%b" the
            // listener gets source offset 1 and length 2, then output offset 1 and length 1.
            if (parser.listener != nullptr)
                parser.listener->Expanded(static_cast<size_t>(opening - text),
                                          static_cast<size_t>(parser.current + 1 - opening),
                                          static_cast<size_t>(expandedAt),
                                          static_cast<size_t>(output.length - expandedAt));
        } else if (!output.AppendCharacter(parser.current)) {
            return E_OUTOFMEMORY;
        }
        parser.current = CharNextA(parser.current);
    }
    *expanded = output.Detach();
    return S_OK;
}
