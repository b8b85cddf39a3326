// The resources compiled into the program: a table the program's resource object defines
// (quorvel_web_resources in WebResources.cmake makes it from the files), looked up by name.
#include "Peers.h"

#include <cstddef>

// Defined by the generated resource source; absent from a program that has none.
extern "C" const char* quorvel_web_resource(const char* name, std::size_t* size)
    __attribute__((weak));

namespace ui::backend {

bool ResourceText(const String& name, String& text) {
    if (quorvel_web_resource == nullptr) {
        return false;
    }
    std::size_t size = 0;
    const char* data = quorvel_web_resource(name.c_str(), &size);
    if (data == nullptr) {
        return false;
    }
    text.assign(data, size);
    return true;
}

} // namespace ui::backend
