/*
 * Answers WM_GETOBJECT for a window with an accessible object that carries the program's own text.
 * AnnotateTrackbar subclasses a slider so that TrackbarProc sees the message before the control
 * does and hands it to AnswerGetObject. That function makes the system's standard object, wraps it
 * in a new AnnotatedAccessible and returns the wrapper encoded as a message result. Each request
 * gets its own wrapper, which lives by its reference count. The subclass keeps only the address of
 * the text, while the wrapper holds a copy.
 */
#include "app/win32/accessible.h"

#include <commctrl.h>

#include <new>
#include <string>

#include "app/accessible_text.h"
#include "app/win32/wide_text.h"

namespace {

// CHILDID_SELF is 0, the object itself. Any other number, or a VARIANT of another type, means a
// part of the control, and those questions go to the standard object.
bool IsSelf(const VARIANT& child) {
    return child.vt == VT_I4 && child.lVal == CHILDID_SELF;
}

// Returns a new BSTR that the caller must free with SysFreeString. Empty text still gives a
// non-null BSTR of length 0 and S_OK, so null here means only that memory ran out.
HRESULT Text(const std::wstring& text, BSTR* out) {
    if (out == nullptr) return E_INVALIDARG;
    *out = SysAllocStringLen(text.data(), static_cast<UINT>(text.size()));
    return *out != nullptr ? S_OK : E_OUTOFMEMORY;
}

// The standard accessible object of a window, with the window's own name, description and
// role (and value) in place of the standard ones; everything else is the standard object's.
// Its methods may be called on any of COM's threads: what they read of the window they read
// by messages, which the window's thread serves.
class AnnotatedAccessible final : public IAccessible {
public:
    // Takes over the caller's reference to `standard` without an AddRef, so the caller must not
    // release it once construction has succeeded.
    AnnotatedAccessible(IAccessible* standard, HWND window, const AccessibleText& text)
        : standard_(standard), window_(window), text_(text) {}

    // IUnknown. Interfaces other than these three are the standard object's own.
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override {
        if (out == nullptr) return E_POINTER;
        if (iid == IID_IUnknown || iid == IID_IDispatch || iid == IID_IAccessible) {
            *out = static_cast<IAccessible*>(this);
            // The pointer handed out carries a reference that the asker must release.
            AddRef();
            return S_OK;
        }
        return standard_->QueryInterface(iid, out);
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return InterlockedIncrement(&references_); }
    ULONG STDMETHODCALLTYPE Release() override {
        // The decision rests on the value the decrement returned, not on a second read of
        // references_, which another thread might have changed meanwhile. The local copy also
        // stays readable after the delete.
        const LONG left = InterlockedDecrement(&references_);
        if (left == 0) delete this;
        return static_cast<ULONG>(left);
    }

    // IDispatch: the standard object's.
    HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT* count) override {
        return standard_->GetTypeInfoCount(count);
    }
    HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT n, LCID locale, ITypeInfo** info) override {
        return standard_->GetTypeInfo(n, locale, info);
    }
    HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID iid, LPOLESTR* names, UINT count, LCID locale,
                                            DISPID* ids) override {
        return standard_->GetIDsOfNames(iid, names, count, locale, ids);
    }
    HRESULT STDMETHODCALLTYPE Invoke(DISPID id, REFIID iid, LCID locale, WORD flags,
                                     DISPPARAMS* params, VARIANT* result, EXCEPINFO* exception,
                                     UINT* badArgument) override {
        return standard_->Invoke(id, iid, locale, flags, params, result, exception, badArgument);
    }

    // What this object says of itself.
    HRESULT STDMETHODCALLTYPE get_accName(VARIANT child, BSTR* name) override {
        if (!IsSelf(child)) return standard_->get_accName(child, name);
        return Text(text_.name, name);
    }
    HRESULT STDMETHODCALLTYPE get_accDescription(VARIANT child, BSTR* description) override {
        if (!IsSelf(child)) return standard_->get_accDescription(child, description);
        return Text(text_.description, description);
    }
    HRESULT STDMETHODCALLTYPE get_accRole(VARIANT child, VARIANT* role) override {
        // A null `role` goes to the standard object too, so nothing is written through it here.
        if (!IsSelf(child) || role == nullptr) return standard_->get_accRole(child, role);
        role->vt = VT_I4;
        role->lVal = text_.role;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_accValue(VARIANT child, BSTR* value) override {
        // Only text marked as degrees replaces the value, because TBM_GETPOS has its meaning only
        // for a trackbar.
        if (!IsSelf(child) || !text_.degrees) return standard_->get_accValue(child, value);
        // The position is asked for at each call, so the value follows the thumb. From another
        // thread SendMessageW waits until the window's thread has answered.
        const auto degrees = static_cast<int>(SendMessageW(window_, TBM_GETPOS, 0, 0));
        return Text(Widen(SliderValueText(degrees)), value);
    }

    // The rest: the standard object's.
    HRESULT STDMETHODCALLTYPE get_accParent(IDispatch** parent) override {
        return standard_->get_accParent(parent);
    }
    HRESULT STDMETHODCALLTYPE get_accChildCount(LONG* count) override {
        return standard_->get_accChildCount(count);
    }
    HRESULT STDMETHODCALLTYPE get_accChild(VARIANT child, IDispatch** out) override {
        return standard_->get_accChild(child, out);
    }
    HRESULT STDMETHODCALLTYPE get_accState(VARIANT child, VARIANT* state) override {
        return standard_->get_accState(child, state);
    }
    HRESULT STDMETHODCALLTYPE get_accHelp(VARIANT child, BSTR* help) override {
        return standard_->get_accHelp(child, help);
    }
    HRESULT STDMETHODCALLTYPE get_accHelpTopic(BSTR* file, VARIANT child, LONG* topic) override {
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
    HRESULT STDMETHODCALLTYPE accSelect(LONG flags, VARIANT child) override {
        return standard_->accSelect(flags, child);
    }
    HRESULT STDMETHODCALLTYPE accLocation(LONG* left, LONG* top, LONG* width, LONG* height,
                                          VARIANT child) override {
        return standard_->accLocation(left, top, width, height, child);
    }
    HRESULT STDMETHODCALLTYPE accNavigate(LONG direction, VARIANT start, VARIANT* end) override {
        return standard_->accNavigate(direction, start, end);
    }
    HRESULT STDMETHODCALLTYPE accHitTest(LONG x, LONG y, VARIANT* child) override {
        return standard_->accHitTest(x, y, child);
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
    // Private, so that only Release can destroy the object. It gives back the reference taken over
    // by the constructor.
    ~AnnotatedAccessible() { standard_->Release(); }

    // Starts at 1 for the creator, which AnswerGetObject gives up at its end.
    LONG references_ = 1;
    IAccessible* standard_;
    HWND window_;
    AccessibleText text_;
};

LRESULT CALLBACK TrackbarProc(HWND window, UINT message, WPARAM wp, LPARAM lp, UINT_PTR,
                              DWORD_PTR data) {
    // Object identifiers are 32-bit and OBJID_CLIENT is negative, so the cast drops the upper half
    // of a 64-bit LPARAM: 0x00000000FFFFFFFC and 0xFFFFFFFFFFFFFFFC both become -4 and match.
    if (message == WM_GETOBJECT && static_cast<LONG>(lp) == OBJID_CLIENT) {
        return AnswerGetObject(window, wp, *reinterpret_cast<const AccessibleText*>(data));
    }
    // This is the last message a window receives, so the subclass comes off here, named by the
    // same procedure and id 0 that AnnotateTrackbar used. The message still goes on down the
    // chain.
    if (message == WM_NCDESTROY) RemoveWindowSubclass(window, TrackbarProc, 0);
    return DefSubclassProc(window, message, wp, lp);
}

}  // namespace

// Returns 0, meaning that no object is offered, when either the standard object or its wrapper
// cannot be made.
LRESULT AnswerGetObject(HWND window, WPARAM wp, const AccessibleText& text) {
    IAccessible* standard = nullptr;
    if (FAILED(CreateStdAccessibleObject(window, OBJID_CLIENT, IID_IAccessible,
                                         reinterpret_cast<void**>(&standard)))) {
        return 0;
    }
    // With nothrow a failed allocation gives null. No wrapper has then taken over `standard`, so
    // it is released here.
    auto* annotated = new (std::nothrow) AnnotatedAccessible(standard, window, text);
    if (annotated == nullptr) {
        standard->Release();
        return 0;
    }
    // `wp` must be the WPARAM of the WM_GETOBJECT being answered, since the encoding depends on
    // it.
    const LRESULT result = LresultFromObject(IID_IAccessible, wp, annotated);
    annotated->Release();  // the result holds its own reference
    return result;
}

// Only the address of `text` is stored, so it must stay valid and in place until the slider is
// destroyed. Call this on the thread that owns the slider, as a subclass cannot be set across
// threads. A second call for the same slider replaces the address and adds no second subclass.
bool AnnotateTrackbar(HWND slider, const AccessibleText& text) {
    return SetWindowSubclass(slider, TrackbarProc, 0, reinterpret_cast<DWORD_PTR>(&text)) != FALSE;
}
