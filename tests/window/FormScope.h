// The main window's test scaffolding that is the same on every backend: the error box recorded,
// an application object per test, the main window made as WinMain makes it.
#pragma once

#include "Application.h"
#include "ErrorBox.h"
#include "uMain.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace window_test {

struct ErrorBox {
    std::string caption;
    std::string text;
};

// Replaces the error box with a recorder while it lives.
class ErrorBoxRecorder {
public:
    ErrorBoxRecorder()
        : previous_(
              ui::SetErrorBoxHandler([this](const std::string& caption, const std::string& text) {
                  boxes.push_back({caption, text});
                  if (shown) {
                      shown();
                  }
              })) {}
    ~ErrorBoxRecorder() { ui::SetErrorBoxHandler(previous_); }
    ErrorBoxRecorder(const ErrorBoxRecorder&) = delete;
    ErrorBoxRecorder& operator=(const ErrorBoxRecorder&) = delete;

    std::vector<ErrorBox> boxes;
    // Called as each box opens, to look at what is going on at that moment.
    std::function<void()> shown;

private:
    ui::TErrorBoxHandler previous_;
};

// An application object for one test; the forms it creates go with it.
class ApplicationScope {
public:
    ApplicationScope() : application_(std::make_unique<ui::TApplication>(nullptr)) {
        ui::Application = application_.get();
        ui::Application->Initialize();
    }
    ~ApplicationScope() {
        application_.reset();
        ui::Application = nullptr;
        Form1 = nullptr;
    }
    ApplicationScope(const ApplicationScope&) = delete;
    ApplicationScope& operator=(const ApplicationScope&) = delete;

private:
    std::unique_ptr<ui::TApplication> application_;
};

inline std::vector<std::string> Items(const ui::TListBox* list) {
    std::vector<std::string> items;
    for (int i = 0; i < list->Items()->Count(); ++i) {
        items.push_back(list->Items()->Strings(i));
    }
    return items;
}

} // namespace window_test
