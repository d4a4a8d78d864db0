/*
 * Answers the calls a hosted browser control makes to its container and vetoes its navigations.
 * HtmlView creates the object, gives it the control, then passes it back as client site,
 * activation site and event sink, so control and site hold references to each other. Activation
 * asks for the window and its area through GetWindow and GetWindowContext; later events arrive at
 * Invoke, which writes its verdict through a pointer inside the event's arguments. The sink has to
 * be connected before the first navigation for that verdict to count.
 */
#include "textview/win32/BrowserSite.h"

#include <exdisp.h>
#include <exdispid.h>

#include <cwchar>

BrowserSite::BrowserSite(HWND hostWindow) : hostWindow_(hostWindow) {}

BrowserSite::~BrowserSite() { ReleaseControl(); }

// Takes over the caller's reference without an AddRef, so the caller must not release it as well.
void BrowserSite::SetControl(IUnknown* control) {
  ReleaseControl();
  control_ = control;
}

// HtmlView calls this at teardown to break the reference cycle; waiting for the destructor would
// not do, since the control may still hold the site.
void BrowserSite::ReleaseControl() {
  if (control_ != nullptr) {
    IUnknown* control = control_;
    // Cleared before Release, which can run foreign code: a nested call then finds null and cannot
    // release twice.
    control_ = nullptr;
    control->Release();
  }
}

STDMETHODIMP BrowserSite::QueryInterface(REFIID riid, void** object) {
  if (object == nullptr) return E_POINTER;
  // Each of the four bases carries its own IUnknown. COM compares objects by that pointer, so the
  // same base must answer every time.
  if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_IOleClientSite))
    *object = static_cast<IOleClientSite*>(this);
  else if (IsEqualIID(riid, IID_IOleInPlaceSite))
    *object = static_cast<IOleInPlaceSite*>(this);
  else if (IsEqualIID(riid, IID_IOleInPlaceFrame))
    *object = static_cast<IOleInPlaceFrame*>(this);
  else if (IsEqualIID(riid, IID_IDispatch) || IsEqualIID(riid, DIID_DWebBrowserEvents2))
    *object = static_cast<IDispatch*>(this);  // also the sink of the browser's events
  else {
    *object = nullptr;
    return E_NOINTERFACE;
  }
  AddRef();
  return S_OK;
}

STDMETHODIMP_(ULONG) BrowserSite::AddRef() { return ++references_; }

STDMETHODIMP_(ULONG) BrowserSite::Release() {
  // The count is kept in a local because no member may be read after the delete.
  const ULONG left = --references_;
  if (left == 0) delete this;
  return left;
}

STDMETHODIMP BrowserSite::SaveObject() { return E_NOTIMPL; }
STDMETHODIMP BrowserSite::GetMoniker(DWORD, DWORD, IMoniker**) { return E_NOTIMPL; }
STDMETHODIMP BrowserSite::GetContainer(IOleContainer** container) {
  if (container != nullptr) *container = nullptr;
  return E_NOINTERFACE;
}
STDMETHODIMP BrowserSite::ShowObject() { return S_OK; }
STDMETHODIMP BrowserSite::OnShowWindow(BOOL) { return S_OK; }
STDMETHODIMP BrowserSite::RequestNewObjectLayout() { return E_NOTIMPL; }

STDMETHODIMP BrowserSite::GetWindow(HWND* window) {
  if (window == nullptr) return E_POINTER;
  *window = hostWindow_;
  return IsWindow(hostWindow_) ? S_OK : S_FALSE;
}
STDMETHODIMP BrowserSite::ContextSensitiveHelp(BOOL) { return E_NOTIMPL; }

STDMETHODIMP BrowserSite::CanInPlaceActivate() { return S_OK; }
STDMETHODIMP BrowserSite::OnInPlaceActivate() { return S_OK; }
STDMETHODIMP BrowserSite::OnUIActivate() { return S_OK; }

STDMETHODIMP BrowserSite::GetWindowContext(IOleInPlaceFrame** frame, IOleInPlaceUIWindow** document,
                                           LPRECT position, LPRECT clip, LPOLEINPLACEFRAMEINFO frameInfo) {
  // The site is its own frame; the reference added here belongs to the caller.
  if (frame != nullptr) {
    *frame = static_cast<IOleInPlaceFrame*>(this);
    AddRef();
  }
  // A null document window tells the control that frame and document window are the same.
  if (document != nullptr) *document = nullptr;
  // Stays empty if GetClientRect fails, so the control then gets a zero-sized area.
  RECT client = {0, 0, 0, 0};
  GetClientRect(hostWindow_, &client);
  const RECT area = {0, 0, client.right - client.left, client.bottom - client.top};
  if (position != nullptr) *position = area;
  if (clip != nullptr) *clip = area;
  if (frameInfo != nullptr) {
    frameInfo->cb = sizeof(OLEINPLACEFRAMEINFO);
    frameInfo->fMDIApp = FALSE;
    frameInfo->hwndFrame = hostWindow_;
    frameInfo->haccel = nullptr;
    frameInfo->cAccelEntries = 0;
  }
  return S_OK;
}

STDMETHODIMP BrowserSite::Scroll(SIZE) { return E_NOTIMPL; }
STDMETHODIMP BrowserSite::OnUIDeactivate(BOOL) { return E_NOTIMPL; }
STDMETHODIMP BrowserSite::OnInPlaceDeactivate() { return S_OK; }
STDMETHODIMP BrowserSite::DiscardUndoState() { return E_NOTIMPL; }
STDMETHODIMP BrowserSite::DeactivateAndUndo() { return E_NOTIMPL; }
STDMETHODIMP BrowserSite::OnPosRectChange(LPCRECT) { return S_OK; }

STDMETHODIMP BrowserSite::GetBorder(LPRECT) { return E_NOTIMPL; }
STDMETHODIMP BrowserSite::RequestBorderSpace(LPCBORDERWIDTHS) { return E_NOTIMPL; }
STDMETHODIMP BrowserSite::SetBorderSpace(LPCBORDERWIDTHS) { return E_NOTIMPL; }
STDMETHODIMP BrowserSite::SetActiveObject(IOleInPlaceActiveObject*, LPCOLESTR) { return E_NOTIMPL; }
STDMETHODIMP BrowserSite::InsertMenus(HMENU, LPOLEMENUGROUPWIDTHS) { return E_NOTIMPL; }
STDMETHODIMP BrowserSite::SetMenu(HMENU, HOLEMENU, HWND) { return E_NOTIMPL; }
STDMETHODIMP BrowserSite::RemoveMenus(HMENU) { return E_NOTIMPL; }
STDMETHODIMP BrowserSite::SetStatusText(LPCOLESTR) { return S_OK; }
STDMETHODIMP BrowserSite::EnableModeless(BOOL) { return E_NOTIMPL; }
STDMETHODIMP BrowserSite::TranslateAccelerator(LPMSG, WORD) { return S_OK; }

STDMETHODIMP BrowserSite::GetTypeInfoCount(UINT*) { return E_NOTIMPL; }
STDMETHODIMP BrowserSite::GetTypeInfo(UINT, LCID, ITypeInfo**) { return E_NOTIMPL; }
STDMETHODIMP BrowserSite::GetIDsOfNames(REFIID, LPOLESTR*, UINT count, LCID, DISPID* ids) {
  if (ids != nullptr && count > 0) ids[0] = DISPID_UNKNOWN;
  return DISP_E_UNKNOWNNAME;
}

namespace {

// The argument at `index` (counted from the last, as DISPPARAMS holds them) of `type` given by
// reference, or null.
VARIANT* ByRefArgument(DISPPARAMS* params, UINT index, VARTYPE type) {
  if (params == nullptr || params->rgvarg == nullptr || index >= params->cArgs) return nullptr;
  VARIANT* v = &params->rgvarg[index];
  // The type must match exactly: a plain VT_BOOL without VT_BYREF yields null, as there would be
  // no caller's variable to write to.
  return V_VT(v) == (type | VT_BYREF) ? v : nullptr;
}

bool Cancel(DISPPARAMS* params, UINT index) {
  VARIANT* cancel = ByRefArgument(params, index, VT_BOOL);
  if (cancel == nullptr || V_BOOLREF(cancel) == nullptr) return false;
  *V_BOOLREF(cancel) = VARIANT_TRUE;
  return true;
}

}  // namespace

bool IsOwnDocumentUrl(const wchar_t* url) {
  static const wchar_t kOwn[] = L"about:blank";
  const size_t n = sizeof kOwn / sizeof kOwn[0] - 1;
  // The first 11 characters must match, case included, and the text must end there or go on with
  // "#". So "about:blank#part" passes and "about:blankx" does not; null is refused.
  return url != nullptr && std::wcsncmp(url, kOwn, n) == 0 && (url[n] == 0 || url[n] == L'#');
}

STDMETHODIMP BrowserSite::Invoke(DISPID member, REFIID, LCID, WORD, DISPPARAMS* params, VARIANT*, EXCEPINFO*,
                                 UINT*) {
  switch (member) {
    case DISPID_BEFORENAVIGATE2: {
      // (browser, URL, flags, target frame, post data, headers, cancel), last first.
      const wchar_t* url = nullptr;
      // Seven arguments stored last first put the URL, second in the declaration, at 7 - 2 = 5. If
      // it is not a string there, url stays null and the navigation is cancelled.
      if (VARIANT* v = ByRefArgument(params, 5, VT_VARIANT)) {
        const VARIANT* inner = V_VARIANTREF(v);
        if (inner != nullptr && V_VT(inner) == VT_BSTR) url = V_BSTR(inner);
      }
      if (IsOwnDocumentUrl(url)) return S_OK;
      return Cancel(params, 0) ? S_OK : DISP_E_MEMBERNOTFOUND;
    }
    case DISPID_NEWWINDOW2:  // (browser out, cancel)
      return Cancel(params, 0) ? S_OK : DISP_E_MEMBERNOTFOUND;
    // With five arguments the second one, cancel, sits at 5 - 2 = 3.
    case DISPID_NEWWINDOW3:  // (browser out, cancel, flags, context URL, URL)
      return Cancel(params, 3) ? S_OK : DISP_E_MEMBERNOTFOUND;
    // Requests for ambient properties end here too, which leaves the control with its defaults.
    default:
      return DISP_E_MEMBERNOTFOUND;
  }
}
