// The host layer's system services on Linux: iconv for the code pages, the locale's LC_ALL for
// the choice of code page, as the test platform makes it.
#include "platform/host/native_services.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <cwctype>
#include <locale.h>
#include <iconv.h>

namespace {

const char* EncodingName(unsigned codePage)
{
    switch (codePage) {
    case 932:
        return "CP932";
    case 1252:
        return "CP1252";
    case 65001:
        return "UTF-8";
    default:
        return nullptr;
    }
}

class Converter {
public:
    Converter(const char* to, const char* from) : handle(iconv_open(to, from)) {}
    Converter(const Converter&) = delete;
    Converter& operator=(const Converter&) = delete;
    ~Converter()
    {
        if (IsOpen())
            iconv_close(handle);
    }
    bool IsOpen() const { return handle != reinterpret_cast<iconv_t>(-1); }

    // Converts one unit at a time from the point of a failure on, so that a unit the target
    // cannot carry is replaced and the rest still converts.
    template <class In, class Out, class Substitute>
    void Run(const In* input, size_t inputBytes, std::basic_string<Out>& output,
             Substitute substitute)
    {
        char* in = const_cast<char*>(reinterpret_cast<const char*>(input));
        size_t inLeft = inputBytes;
        while (inLeft > 0) {
            Out chunk[256];
            char* out = reinterpret_cast<char*>(chunk);
            size_t outLeft = sizeof(chunk);
            const size_t result = iconv(handle, &in, &inLeft, &out, &outLeft);
            output.append(chunk, (sizeof(chunk) - outLeft) / sizeof(Out));
            if (result == static_cast<size_t>(-1) && errno != E2BIG) {
                const size_t skipped = substitute(in, inLeft, output);
                in += skipped;
                inLeft -= skipped;
                iconv(handle, nullptr, nullptr, nullptr, nullptr);
            }
        }
    }

private:
    iconv_t handle;
};

}  // namespace

unsigned NativeAnsiCodePage()
{
    const char* locale = std::getenv("LC_ALL");
    return locale != nullptr && std::strncmp(locale, "ja_JP", 5) == 0 ? 932 : 1252;
}

bool NativeDecode(unsigned codePage, const char* text, size_t bytes, std::wstring& wide)
{
    const char* name = EncodingName(codePage);
    if (name == nullptr)
        return false;
    Converter converter("WCHAR_T", name);
    if (!converter.IsOpen())
        return false;
    converter.Run(text, bytes, wide, [](const char* at, size_t, std::wstring& out) {
        // An undefined single byte reads as the code point of its value.
        out.push_back(static_cast<wchar_t>(static_cast<unsigned char>(*at)));
        return size_t{1};
    });
    return true;
}

bool NativeEncode(unsigned codePage, const wchar_t* wide, size_t characters, std::string& text)
{
    const char* name = EncodingName(codePage);
    if (name == nullptr)
        return false;
    Converter converter(name, "WCHAR_T");
    if (!converter.IsOpen())
        return false;
    converter.Run(wide, characters * sizeof(wchar_t), text,
                  [](const char*, size_t, std::string& out) {
                      out.push_back('?');
                      return sizeof(wchar_t);
                  });
    return true;
}

void NativeUpcase(std::wstring& wide)
{
    // The process's own locale may be plain C, whose case table knows ASCII alone; C.UTF-8 is
    // built into the C library and maps every letter.
    static const locale_t unicode = newlocale(LC_CTYPE_MASK, "C.UTF-8", locale_t());
    for (wchar_t& character : wide) {
        if (unicode != locale_t())
            character = static_cast<wchar_t>(towupper_l(static_cast<wint_t>(character), unicode));
        else if (character >= L'a' && character <= L'z')
            character = static_cast<wchar_t>(character - L'a' + L'A');
    }
}
