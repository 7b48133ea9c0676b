// Fuzz target: the settings record reader on arbitrary bytes. Whatever it reads must survive a
// save and a second read unchanged, or a restart would drift the window's values.
#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "persist/settings_file.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const persist::SettingsRecord record = persist::DecodeSettings(bytes);
    for (int state : record.states) {
        if (state < -128 || state > 127) {
            std::fprintf(stderr, "state %d out of byte range\n", state);
            std::abort();
        }
    }
    const persist::SettingsRecord again = persist::DecodeSettings(persist::EncodeSettings(record));
    if (again.texts != record.texts || again.states != record.states) {
        std::fprintf(stderr, "record changed by a save and a second read\n");
        std::abort();
    }
    return 0;
}
