// libFuzzer target over the INI reader and writer: any bytes parse without a crash, and
// rewriting a file after setting one key keeps every other key's value and reads back the key.
#include "IniProperties.h"

#include <cstdio>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    if (const char* broken = IniProperties::Broken(bytes)) {
        std::fprintf(stderr, "INI invariant broken: %s\n", broken);
        std::abort();
    }
    return 0;
}
