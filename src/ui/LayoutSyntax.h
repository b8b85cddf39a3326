// The syntax of a form's layout: the text that lists its controls, their nesting and their
// settings, read into blocks. What the blocks mean is the builder's (LayoutBuilder.h).
//
// The text is one block per control, nested as the controls are:
//
//     # a comment runs to the end of the line
//     TMyForm MyForm {
//         caption: "Main";
//         bounds: 10 10 400 300;
//         TButton Button1 {
//             bounds: 8 8 75 25;
//             on-click: Button1Click;
//         }
//     }
//
// A block opens with the class and the name of its control. Inside are settings, each a name, a
// colon, its values (numbers, quoted texts with \" and \\, or words) and a semicolon, and the
// blocks of the controls it holds. Later controls in a block come later in the layout order.
#pragma once

#include "Text.h"

#include <string_view>
#include <vector>

namespace ui {

// A layout that cannot be read or does not fit its form. The message names the line and the
// class, setting, component or handler at fault.
class ELayoutError : public Exception {
public:
    using Exception::Exception;
};

namespace layout {

enum class Kind { Word, Number, Text, Open, Close, Colon, Semicolon, End };

struct Token {
    Kind kind = Kind::End;
    String text; // the word or the text
    long long number = 0;
    int line = 0;
};

struct Setting {
    String name;
    std::vector<Token> values;
    int line = 0;
};

struct Block {
    String className;
    String name;
    int line = 0;
    std::vector<Setting> settings;
    std::vector<Block> children;
};

// The message as the error box can show it: valid UTF-8 stays, and every byte that is not part
// of a visible character is written as \xHH.
String Printable(std::string_view text);

// Raises the layout errors of one form's layout, each message led by the form's class and, where
// there is one, the line.
class LayoutError {
public:
    explicit LayoutError(const String& className) : prefix_("Layout of " + className) {}

    [[noreturn]] void Raise(int line, const String& message) const;
    [[noreturn]] void Raise(const String& message) const;

private:
    String prefix_;
};

// How deep blocks may nest, the outermost one counted: far deeper than any real layout, and
// shallow enough for every step that walks the blocks by recursion.
constexpr int kMaxDepth = 64;

// The blocks of a layout's text: the outermost block, with every block it holds. Raises the
// error through `error` where the text breaks the syntax or nests blocks too deep.
Block Parse(std::string_view text, const LayoutError& error);

} // namespace layout
} // namespace ui
