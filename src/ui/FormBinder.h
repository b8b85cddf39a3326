// What a form class makes known to its layout by name: its component fields and event handlers.
#pragma once

#include "Component.h"
#include "Text.h"

#include <functional>
#include <map>
#include <variant>

namespace ui {

// What a form class makes known to its layout: the class name, which picks the layout, and its
// component fields and event handlers by name.
class TFormBindings {
public:
    // Stores the component in the field if it has the field's class; false if not.
    using Binder = std::function<bool(TComponent*)>;
    using Handler = std::variant<TNotifyEvent, TMouseEvent>;

    const String& ClassName() const { return className_; }
    const std::map<String, Binder>& Fields() const { return fields_; }
    const std::map<String, Handler>& Methods() const { return methods_; }

protected:
    explicit TFormBindings(String className) : className_(std::move(className)) {}
    void AddField(const String& name, Binder binder) { fields_[name] = std::move(binder); }
    void AddMethod(const String& name, Handler handler) { methods_[name] = std::move(handler); }

private:
    String className_;
    std::map<String, Binder> fields_;
    std::map<String, Handler> methods_;
};

// The bindings of one form object, listed by member pointers:
//     TFormBinder<TMyForm>(*this, "TMyForm").Field("Button1", &TMyForm::Button1)
//                                          .Method("Button1Click", &TMyForm::Button1Click)
template <class TFormClass> class TFormBinder : public TFormBindings {
public:
    TFormBinder(TFormClass& form, String className)
        : TFormBindings(std::move(className)), form_(form) {}

    template <class T> TFormBinder& Field(const String& name, T* TFormClass::*field) {
        T*& slot = form_.*field;
        AddField(name, [&slot](TComponent* component) {
            T* typed = dynamic_cast<T*>(component);
            if (typed == nullptr) {
                return false;
            }
            slot = typed;
            return true;
        });
        return *this;
    }

    TFormBinder& Method(const String& name, void (TFormClass::*method)(TObject*)) {
        TFormClass* form = &form_;
        AddMethod(name, TNotifyEvent([form, method](TObject* sender) { (form->*method)(sender); }));
        return *this;
    }

    TFormBinder& Method(const String& name,
                        void (TFormClass::*method)(TObject*, TMouseButton, TShiftState, int, int)) {
        TFormClass* form = &form_;
        AddMethod(name, TMouseEvent([form, method](TObject* sender, TMouseButton button,
                                                   TShiftState shift, int x, int y) {
                      (form->*method)(sender, button, shift, x, y);
                  }));
        return *this;
    }

private:
    TFormClass& form_;
};

} // namespace ui
