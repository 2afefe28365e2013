/*
 * Sends text to the console as wide characters, or as its UTF-8 bytes when there is no console or
 * the console write fails.
 */
#include "tools/nuvractl/console_output.h"

#include "tools/nuvractl/text.h"

#include "platform/windows_api.h"

void WriteText(FILE* stream, const std::string& text)
{
    const HANDLE handle = GetStdHandle(stream == stderr ? STD_ERROR_HANDLE : STD_OUTPUT_HANDLE);
    DWORD mode = 0;
    if (handle != nullptr && handle != INVALID_HANDLE_VALUE && GetConsoleMode(handle, &mode)) {
        // Bytes still buffered in stream must go out before the direct console write overtakes
        // them.
        std::fflush(stream);
        const std::wstring wide = FromUtf8(text);
        DWORD written = 0;
        if (WriteConsoleW(handle, wide.data(), static_cast<DWORD>(wide.size()), &written,
                          nullptr))
            return;
    }
    std::fwrite(text.data(), 1, text.size(), stream);
    std::fflush(stream);
}
