// What screen readers hear of a window: the system's standard accessible object for it, with the
// name, the description and the role answered from the control where it has them of its own, and
// so are its value and the items it shows as its children where the peer has them (a scroll
// bar's position, a list box's rows, whose text the list box itself does not hold). Everything
// else (place, state, focus, the other children, actions) stays the standard object's.
#include "Win32_p.h"

#include <ole2.h>
#include <oleacc.h>

#include <new>
#include <utility>

namespace ui::win32 {

namespace {

// The interface's identifier from its declaration: the import library's IID_IAccessible is the
// name of a thunk there, not the identifier's bytes.
constexpr IID kAccessibleId = __uuidof(IAccessible);

// An IAccessible that hands every question to the standard object, save three about the window
// itself, its value, and those about the items its peer shows.
class ControlAccessible final : public IAccessible {
public:
    ControlAccessible(IAccessible* standard, HWND window, std::wstring name,
                      std::wstring description, long role)
        : standard_(standard), window_(window), name_(std::move(name)),
          description_(std::move(description)), role_(role) {}

    // A copy would hold the same standard pointer without a reference of its own, and each
    // destructor would release it.
    ControlAccessible(const ControlAccessible&) = delete;
    ControlAccessible& operator=(const ControlAccessible&) = delete;

    // IUnknown
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID id, void** object) override {
        if (object == nullptr) {
            return E_POINTER;
        }
        // All three identifiers get the same pointer, since IAccessible derives from IDispatch and
        // that from IUnknown. The caller receives a reference of its own and has to release it.
        if (IsEqualIID(id, __uuidof(IUnknown)) || IsEqualIID(id, __uuidof(IDispatch)) ||
            IsEqualIID(id, kAccessibleId)) {
            *object = static_cast<IAccessible*>(this);
            AddRef();
            return S_OK;
        }
        // One object, one identity: what the standard object has besides (enumerating its
        // children, say) is asked of it through the calls above.
        *object = nullptr;
        return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return ++references_; }
    ULONG STDMETHODCALLTYPE Release() override {
        // The count is kept in a local because the member is gone once the object has deleted
        // itself.
        const ULONG left = --references_;
        if (left == 0) {
            delete this;
        }
        return left;
    }

    // IDispatch
    HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT* count) override {
        return standard_->GetTypeInfoCount(count);
    }
    HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT index, LCID locale, ITypeInfo** info) override {
        return standard_->GetTypeInfo(index, locale, info);
    }
    HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID id, LPOLESTR* names, UINT count, LCID locale,
                                            DISPID* ids) override {
        return standard_->GetIDsOfNames(id, names, count, locale, ids);
    }
    HRESULT STDMETHODCALLTYPE Invoke(DISPID member, REFIID id, LCID locale, WORD flags,
                                     DISPPARAMS* parameters, VARIANT* result, EXCEPINFO* exception,
                                     UINT* wrong) override {
        return standard_->Invoke(member, id, locale, flags, parameters, result, exception, wrong);
    }

    // IAccessible: the three answers of the control's own.
    HRESULT STDMETHODCALLTYPE get_accName(VARIANT child, BSTR* name) override {
        return Answer([&]() -> HRESULT {
            if (IsSelf(child) && !name_.empty()) {
                return Text(name_, name);
            }
            if (const int item = ItemOf(child); item >= 0) {
                return Text(Widen(Peer()->AccessibleItemText(item)), name);
            }
            return standard_->get_accName(child, name);
        });
    }
    HRESULT STDMETHODCALLTYPE get_accDescription(VARIANT child, BSTR* description) override {
        return Answer([&]() -> HRESULT {
            if (IsSelf(child) && !description_.empty()) {
                return Text(description_, description);
            }
            return standard_->get_accDescription(child, description);
        });
    }
    HRESULT STDMETHODCALLTYPE get_accRole(VARIANT child, VARIANT* role) override {
        return Answer([&]() -> HRESULT {
            if (IsSelf(child) && role_ != 0) {
                return Number(role_, role);
            }
            if (ItemOf(child) >= 0) {
                // The only items peers show are a list box's rows.
                return Number(ROLE_SYSTEM_LISTITEM, role);
            }
            return standard_->get_accRole(child, role);
        });
    }

    // IAccessible: the control's value and the items its peer shows, where it has them.
    HRESULT STDMETHODCALLTYPE get_accValue(VARIANT child, BSTR* value) override {
        return Answer([&]() -> HRESULT {
            if (const WindowPeer* peer = Peer(); peer != nullptr && IsSelf(child)) {
                if (String own; peer->AccessibleValue(own)) {
                    return Text(Widen(own), value);
                }
            }
            return standard_->get_accValue(child, value);
        });
    }
    HRESULT STDMETHODCALLTYPE get_accChildCount(long* count) override {
        return Answer([&]() -> HRESULT {
            if (const WindowPeer* peer = Peer();
                peer != nullptr && peer->AccessibleItemCount() >= 0) {
                if (count == nullptr) {
                    return E_INVALIDARG;
                }
                *count = peer->AccessibleItemCount();
                return S_OK;
            }
            return standard_->get_accChildCount(count);
        });
    }
    HRESULT STDMETHODCALLTYPE get_accChild(VARIANT child, IDispatch** object) override {
        return Answer([&]() -> HRESULT {
            if (ItemOf(child) >= 0) {
                if (object == nullptr) {
                    return E_INVALIDARG;
                }
                // An item is a simple element: the reader asks this object about it by its id.
                *object = nullptr;
                return S_FALSE;
            }
            return standard_->get_accChild(child, object);
        });
    }
    HRESULT STDMETHODCALLTYPE get_accState(VARIANT child, VARIANT* state) override {
        return Answer([&]() -> HRESULT {
            if (const int item = ItemOf(child); item >= 0) {
                return Number(Peer()->AccessibleItemState(item), state);
            }
            return standard_->get_accState(child, state);
        });
    }
    HRESULT STDMETHODCALLTYPE accLocation(long* left, long* top, long* width, long* height,
                                          VARIANT child) override {
        return Answer([&]() -> HRESULT {
            if (const int item = ItemOf(child); item >= 0) {
                if (left == nullptr || top == nullptr || width == nullptr || height == nullptr) {
                    return E_INVALIDARG;
                }
                RECT place{};
                if (!Peer()->AccessibleItemPlace(item, place)) {
                    return E_FAIL;
                }
                *left = place.left;
                *top = place.top;
                *width = place.right - place.left;
                *height = place.bottom - place.top;
                return S_OK;
            }
            return standard_->accLocation(left, top, width, height, child);
        });
    }

    // IAccessible: the rest as the standard object has it.
    HRESULT STDMETHODCALLTYPE get_accParent(IDispatch** parent) override {
        return standard_->get_accParent(parent);
    }
    HRESULT STDMETHODCALLTYPE get_accHelp(VARIANT child, BSTR* help) override {
        return standard_->get_accHelp(child, help);
    }
    HRESULT STDMETHODCALLTYPE get_accHelpTopic(BSTR* file, VARIANT child, long* topic) override {
        return standard_->get_accHelpTopic(file, child, topic);
    }
    HRESULT STDMETHODCALLTYPE get_accKeyboardShortcut(VARIANT child, BSTR* shortcut) override {
        return standard_->get_accKeyboardShortcut(child, shortcut);
    }
    HRESULT STDMETHODCALLTYPE get_accFocus(VARIANT* focus) override {
        return standard_->get_accFocus(focus);
    }
    HRESULT STDMETHODCALLTYPE get_accSelection(VARIANT* selection) override {
        return standard_->get_accSelection(selection);
    }
    HRESULT STDMETHODCALLTYPE get_accDefaultAction(VARIANT child, BSTR* action) override {
        return standard_->get_accDefaultAction(child, action);
    }
    HRESULT STDMETHODCALLTYPE accSelect(long flags, VARIANT child) override {
        return standard_->accSelect(flags, child);
    }
    HRESULT STDMETHODCALLTYPE accNavigate(long direction, VARIANT start, VARIANT* end) override {
        return standard_->accNavigate(direction, start, end);
    }
    HRESULT STDMETHODCALLTYPE accHitTest(long left, long top, VARIANT* child) override {
        return standard_->accHitTest(left, top, child);
    }
    HRESULT STDMETHODCALLTYPE accDoDefaultAction(VARIANT child) override {
        return standard_->accDoDefaultAction(child);
    }
    HRESULT STDMETHODCALLTYPE put_accName(VARIANT child, BSTR name) override {
        return standard_->put_accName(child, name);
    }
    HRESULT STDMETHODCALLTYPE put_accValue(VARIANT child, BSTR value) override {
        return standard_->put_accValue(child, value);
    }

private:
    // Private, so the object can live only on the heap and end only through Release. This gives
    // back the reference taken over in the constructor.
    ~ControlAccessible() { standard_->Release(); }

    // A question whose answer takes the peer's work: should that fail (memory running out as a
    // text is converted), the error box shows it, as every entry's failure, and the reader hears
    // that the question failed.
    template <class Work> static HRESULT Answer(Work&& work) noexcept {
        HRESULT result = E_FAIL;
        return GuardedEntry([&] { result = work(); }) ? result : E_FAIL;
    }

    static bool IsSelf(const VARIANT& child) {
        return child.vt == VT_I4 && child.lVal == CHILDID_SELF;
    }
    // The window's peer while the window lives: a reader may keep this object longer.
    const WindowPeer* Peer() const { return WindowPeer::FromWindow(window_); }
    // The item a child id stands for (the ids of the items count from 1), or -1.
    int ItemOf(const VARIANT& child) const {
        const WindowPeer* peer = Peer();
        if (peer == nullptr || child.vt != VT_I4 || child.lVal < 1 ||
            child.lVal > peer->AccessibleItemCount()) {
            return -1;
        }
        return static_cast<int>(child.lVal - 1);
    }
    static HRESULT Number(long number, VARIANT* result) {
        if (result == nullptr) {
            return E_INVALIDARG;
        }
        VariantInit(result);
        result->vt = VT_I4;
        result->lVal = number;
        return S_OK;
    }
    static HRESULT Text(const std::wstring& text, BSTR* result) {
        if (result == nullptr) {
            return E_INVALIDARG;
        }
        *result = SysAllocStringLen(text.data(), static_cast<UINT>(text.size()));
        return *result != nullptr ? S_OK : E_OUTOFMEMORY;
    }

    IAccessible* standard_;
    const HWND window_;
    const std::wstring name_;
    const std::wstring description_;
    const long role_;
    // Starts at one for whoever created the object, who must release it even after handing it on.
    ULONG references_ = 1;
};

} // namespace

bool WindowPeer::AnswerAccessibleObject(WPARAM wParam, LPARAM lParam, LRESULT& result) const {
    const long role = AccessibleRole();
    if (window_ == nullptr || static_cast<LONG>(lParam) != static_cast<LONG>(OBJID_CLIENT) ||
        (accessibleName_.empty() && accessibleDescription_.empty() && role == 0)) {
        return false;
    }
    // What takes memory first: should it run out, nothing is left to let go of.
    std::wstring name = Widen(accessibleName_);
    std::wstring description = Widen(accessibleDescription_);
    IAccessible* standard = nullptr;
    if (FAILED(CreateStdAccessibleObject(window_, OBJID_CLIENT, kAccessibleId,
                                         reinterpret_cast<void**>(&standard))) ||
        standard == nullptr) {
        return false;
    }
    auto* accessible = new (std::nothrow)
        ControlAccessible(standard, window_, std::move(name), std::move(description), role);
    if (accessible == nullptr) {
        standard->Release();
        throw std::bad_alloc();
    }
    // The reader's reference is the system's from here; a negative answer is a failure.
    result = LresultFromObject(kAccessibleId, wParam, accessible);
    accessible->Release();
    return result > 0;
}

} // namespace ui::win32
