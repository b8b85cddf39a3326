// Fuzz target for the whole layout reader, syntax and builder: each input is read as the main
// window's layout. The reader must build the window or stop with a layout error; anything else (a
// crash, undefined behaviour, another exception) is a finding.
#include "LayoutBuilder.h"
#include "uMain.h"

#include <QApplication>

#include <cstddef>
#include <cstdint>
#include <string>

namespace {

std::string layout;

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // Qt takes only the program's name: the fuzzer's own options are not Qt's.
    static int qtArgc = 1;
    static char* qtArgv[] = {(*argv)[0], nullptr};
    (void)argc;
    new QApplication(qtArgc, qtArgv);
    ui::SetLayoutSource([](const std::string&) { return layout; });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    layout.assign(reinterpret_cast<const char*>(data), size);
    try {
        delete new TForm1(nullptr);
    } catch (const ui::ELayoutError&) {
        // A layout that cannot be read: the answer wanted.
    }
    return 0;
}
