// The browser site through its COM interfaces, and the text view's fallback in a real window.
// Prints one line per failed check; the exit code is the number of failures.
#include <windows.h>
#include <exdisp.h>
#include <exdispid.h>
#include <ole2.h>

#include <cstdio>
#include <cstring>

#include "textview/win32/BrowserSite.h"
#include "textview/win32/HtmlView.h"

namespace {

// Drives a BrowserSite through raw COM interface pointers, in the way a browser control would,
// then shows HTML through an HtmlView in a real edit control and reads the text back. Every failed
// check adds to one shared counter, which main returns as the exit code. The site tests run while
// OLE is initialized, and the fallback test runs after it has been shut down. The host window made
// in main is destroyed inside TestMethods, so no later test may use it.
int gFailures = 0;

// The do/while wrapper makes the macro a single statement, so it stays correct under an if without
// braces. The condition is evaluated once, which matters because many checks call AddRef, Release
// or Invoke.
#define CHECK(condition)                                                   \
  do {                                                                     \
    if (!(condition)) {                                                    \
      std::printf("%s:%d: failed: %s\n", __FILE__, __LINE__, #condition); \
      gFailures++;                                                         \
    }                                                                      \
  } while (0)

// Stands in for the browser control: counts its references so the site's release is seen.
class StandIn final : public IUnknown {
 public:
  // The 1 is the test's own reference. Release never deletes, because the object lives on the
  // stack.
  ULONG references = 1;
  STDMETHODIMP QueryInterface(REFIID riid, void** object) override {
    *object = nullptr;
    if (!IsEqualIID(riid, IID_IUnknown)) return E_NOINTERFACE;
    *object = this;
    AddRef();
    return S_OK;
  }
  STDMETHODIMP_(ULONG) AddRef() override { return ++references; }
  STDMETHODIMP_(ULONG) Release() override { return --references; }
};

HWND MakeWindow(const char* className, HWND parent, DWORD style, int w, int h) {
  return CreateWindowExA(0, className, "", style, 0, 0, w, h, parent, nullptr, GetModuleHandleA(nullptr), nullptr);
}

// Keeps count equal to the number of references the site should hold and compares it with what
// AddRef and Release return. Any QueryInterface that forgets a reference, or takes one on failure,
// shows up as a mismatch.
void TestQueryInterface() {
  BrowserSite* site = new BrowserSite(nullptr);
  // The site derives from IUnknown along several paths, so the cast has to name one of them. The
  // IOleClientSite path is also the one the site must return as its identity.
  IUnknown* unknown = static_cast<IOleClientSite*>(site);
  struct Row {
    const IID* iid;
    void* expected;
  } rows[] = {
      {&IID_IUnknown, static_cast<IOleClientSite*>(site)},
      {&IID_IOleClientSite, static_cast<IOleClientSite*>(site)},
      {&IID_IOleInPlaceSite, static_cast<IOleInPlaceSite*>(site)},
      {&IID_IOleInPlaceFrame, static_cast<IOleInPlaceFrame*>(site)},
      {&IID_IDispatch, static_cast<IDispatch*>(site)},
      {&DIID_DWebBrowserEvents2, static_cast<IDispatch*>(site)},
  };
  // One reference comes from new. The six rows bring it to 7, the query through the frame to 8 and
  // the explicit AddRef to 9.
  ULONG count = 1;
  for (const Row& row : rows) {
    // Starts as a non-null junk value, so a call that leaves the out pointer alone is caught.
    void* p = reinterpret_cast<void*>(1);
    CHECK(unknown->QueryInterface(*row.iid, &p) == S_OK);
    CHECK(p == row.expected);
    count++;
  }
  // Every interface answers for the object as a whole.
  IOleInPlaceFrame* frame = static_cast<IOleInPlaceFrame*>(site);
  void* p = nullptr;
  // COM requires the same IUnknown pointer from every interface of an object, since callers
  // compare it to tell objects apart.
  CHECK(frame->QueryInterface(IID_IUnknown, &p) == S_OK && p == unknown);
  count++;
  CHECK(unknown->AddRef() == count + 1);
  count++;
  // An interface the site does not have: cleared out pointer, no reference taken.
  p = reinterpret_cast<void*>(1);
  CHECK(unknown->QueryInterface(IID_IStream, &p) == E_NOINTERFACE);
  CHECK(p == nullptr);
  CHECK(static_cast<IDispatch*>(site)->QueryInterface(IID_IOleObject, &p) == E_NOINTERFACE && p == nullptr);
  CHECK(unknown->QueryInterface(IID_IUnknown, nullptr) == E_POINTER);
  // Each Release counts down through any of the interfaces; at zero the site goes and with it
  // its reference to the control.
  StandIn control;
  // SetControl takes over a reference without adding one, so the test adds it by hand on the next
  // line.
  site->SetControl(&control);
  control.AddRef();  // the site's reference
  while (count > 1) {
    // Releases through a different interface than the one most references came from, to show that
    // they all share one counter.
    CHECK(static_cast<IOleInPlaceSite*>(site)->Release() == count - 1);
    count--;
  }
  // The site still holds its last reference here, so the control must not have been released yet:
  // one reference for the test, one for the site.
  CHECK(control.references == 2);
  CHECK(unknown->Release() == 0);
  CHECK(control.references == 1);
}

// Calls the methods of each interface and pins down which ones answer S_OK and which refuse. It
// destroys host near the end, so the caller must not use that window afterwards.
void TestMethods(HWND host) {
  BrowserSite* site = new BrowserSite(host);
  IOleClientSite* client = site;
  IOleInPlaceSite* inPlace = site;
  IOleInPlaceFrame* frame = site;
  IDispatch* dispatch = site;

  IMoniker* moniker = nullptr;
  IOleContainer* container = reinterpret_cast<IOleContainer*>(1);
  CHECK(client->SaveObject() == E_NOTIMPL);
  CHECK(client->GetMoniker(0, 0, &moniker) == E_NOTIMPL);
  CHECK(client->RequestNewObjectLayout() == E_NOTIMPL);
  CHECK(client->GetContainer(&container) == E_NOINTERFACE);
  CHECK(client->ShowObject() == S_OK);
  CHECK(client->OnShowWindow(TRUE) == S_OK);

  HWND window = nullptr;
  CHECK(inPlace->GetWindow(&window) == S_OK && window == host);
  window = nullptr;
  CHECK(frame->GetWindow(&window) == S_OK && window == host);
  CHECK(inPlace->ContextSensitiveHelp(TRUE) == E_NOTIMPL);
  CHECK(frame->ContextSensitiveHelp(FALSE) == E_NOTIMPL);
  CHECK(inPlace->CanInPlaceActivate() == S_OK);
  CHECK(inPlace->OnInPlaceActivate() == S_OK);
  CHECK(inPlace->OnUIActivate() == S_OK);
  CHECK(inPlace->OnInPlaceDeactivate() == S_OK);
  RECT r = {1, 2, 3, 4};
  CHECK(inPlace->OnPosRectChange(&r) == S_OK);
  SIZE s = {1, 1};
  CHECK(inPlace->Scroll(s) == E_NOTIMPL);
  CHECK(inPlace->OnUIDeactivate(FALSE) == E_NOTIMPL);
  CHECK(inPlace->DiscardUndoState() == E_NOTIMPL);
  CHECK(inPlace->DeactivateAndUndo() == E_NOTIMPL);

  // The in-place context: the site as frame (with a reference), no document window, the host's
  // client area as position and clip.
  IOleInPlaceFrame* gotFrame = nullptr;
  // Another junk value: the site must write null to say there is no document window.
  IOleInPlaceUIWindow* document = reinterpret_cast<IOleInPlaceUIWindow*>(1);
  RECT position = {9, 9, 9, 9}, clip = {9, 9, 9, 9};
  OLEINPLACEFRAMEINFO info;
  // Filled with a non-zero pattern so that a field the site forgets to set fails the checks below,
  // fMDIApp and haccel among them.
  std::memset(&info, 0xCC, sizeof info);
  CHECK(inPlace->GetWindowContext(&gotFrame, &document, &position, &clip, &info) == S_OK);
  CHECK(gotFrame == frame);
  CHECK(document == nullptr);
  RECT client_rect;
  GetClientRect(host, &client_rect);
  // The width test guards against an empty client area, with which an all-zero rectangle would
  // pass unnoticed.
  CHECK(position.left == 0 && position.top == 0 && position.right == client_rect.right &&
        position.bottom == client_rect.bottom && client_rect.right > 0);
  CHECK(std::memcmp(&position, &clip, sizeof clip) == 0);
  // Five fields of four bytes each make 20, which holds for a 32-bit build only; with 64-bit
  // handles the structure is larger.
  CHECK(info.cb == 20 && sizeof info == 20);
  CHECK(!info.fMDIApp && info.hwndFrame == host && info.haccel == nullptr && info.cAccelEntries == 0);
  // GetWindowContext added a reference for the frame it returned, so the count goes from 2 back to
  // 1.
  CHECK(gotFrame->Release() == 1);

  CHECK(frame->GetBorder(&r) == E_NOTIMPL);
  CHECK(frame->RequestBorderSpace(nullptr) == E_NOTIMPL);
  CHECK(frame->SetBorderSpace(nullptr) == E_NOTIMPL);
  CHECK(frame->SetActiveObject(nullptr, nullptr) == E_NOTIMPL);
  CHECK(frame->InsertMenus(nullptr, nullptr) == E_NOTIMPL);
  CHECK(frame->SetMenu(nullptr, nullptr, nullptr) == E_NOTIMPL);
  CHECK(frame->RemoveMenus(nullptr) == E_NOTIMPL);
  CHECK(frame->EnableModeless(TRUE) == E_NOTIMPL);
  CHECK(frame->SetStatusText(L"x") == S_OK);
  MSG msg = {};
  CHECK(frame->TranslateAccelerator(&msg, 0) == S_OK);

  UINT count = 7;
  CHECK(dispatch->GetTypeInfoCount(&count) == E_NOTIMPL);
  ITypeInfo* typeInfo = nullptr;
  CHECK(dispatch->GetTypeInfo(0, 0, &typeInfo) == E_NOTIMPL);
  LPOLESTR names[2] = {const_cast<LPOLESTR>(L"Anything"), const_cast<LPOLESTR>(L"Else")};
  // Preset to 5 so that the unknown-name result is seen to be written.
  DISPID ids[2] = {5, 5};
  CHECK(dispatch->GetIDsOfNames(IID_NULL, names, 2, 0, ids) == DISP_E_UNKNOWNNAME);
  CHECK(ids[0] == DISPID_UNKNOWN);
  DISPPARAMS none = {nullptr, nullptr, 0, 0};
  CHECK(dispatch->Invoke(-5512 /* the download-control ambient property */, IID_NULL, 0, DISPATCH_PROPERTYGET, &none, nullptr, nullptr,
                         nullptr) == DISP_E_MEMBERNOTFOUND);

  // A window that is gone.
  DestroyWindow(host);
  // The site still has the old handle, so it must ask whether the window exists and not just
  // compare the handle with null.
  CHECK(inPlace->GetWindow(&window) == S_FALSE);
  CHECK(client->Release() == 0);
}

// BeforeNavigate2 and the new-window events as the browser sends them.
void TestNavigationGuard() {
  BrowserSite* site = new BrowserSite(nullptr);
  IDispatch* dispatch = site;
  // Only about:blank itself, or with a fragment after '#', may load. The near misses matter most:
  // about:blankx shares the prefix, and one https address merely contains the allowed text.
  struct Row {
    const wchar_t* url;
    bool cancelled;
  } rows[] = {
      {L"about:blank", false},
      {L"about:blank#licence", false},
      {L"http://example.com/", true},
      {L"https://example.com/about:blank", true},
      {L"file:///C:/windows/win.ini", true},
      {L"javascript:alert(1)", true},
      {L"about:blankx", true},
      {L"res://ieframe.dll/", true},
  };
  for (const Row& row : rows) {
    // Dispatch arguments arrive in reverse order. Of the seven parameters, Cancel is the last and
    // so sits at index 0, while URL is the second and sits at 7 - 2 = 5.
    VARIANT args[7];
    for (VARIANT& v : args) VariantInit(&v);
    VARIANT url;
    VariantInit(&url);
    V_VT(&url) = VT_BSTR;
    V_BSTR(&url) = SysAllocString(row.url);
    VARIANT_BOOL cancel = VARIANT_FALSE;
    V_VT(&args[0]) = VT_BOOL | VT_BYREF;
    V_BOOLREF(&args[0]) = &cancel;
    // The URL is a reference to a variant that in turn holds the string, so the site has to follow
    // two levels to reach it.
    V_VT(&args[5]) = VT_VARIANT | VT_BYREF;
    V_VARIANTREF(&args[5]) = &url;
    DISPPARAMS params = {args, nullptr, 7, 0};
    CHECK(dispatch->Invoke(DISPID_BEFORENAVIGATE2, IID_NULL, 0, DISPATCH_METHOD, &params, nullptr, nullptr,
                           nullptr) == S_OK);
    // CHECK prints the same text for every row, so the address is printed first to tell which row
    // failed.
    if ((cancel == VARIANT_TRUE) != row.cancelled) std::printf("  navigation to %ls\n", row.url);
    CHECK((cancel == VARIANT_TRUE) == row.cancelled);
    // Frees the string. The entries in args only point at locals and own nothing.
    VariantClear(&url);
  }
  // No URL at all is no document of ours either.
  {
    // The URL slot stays VT_EMPTY here, and the navigation must still be cancelled.
    VARIANT args[7];
    for (VARIANT& v : args) VariantInit(&v);
    VARIANT_BOOL cancel = VARIANT_FALSE;
    V_VT(&args[0]) = VT_BOOL | VT_BYREF;
    V_BOOLREF(&args[0]) = &cancel;
    DISPPARAMS params = {args, nullptr, 7, 0};
    dispatch->Invoke(DISPID_BEFORENAVIGATE2, IID_NULL, 0, DISPATCH_METHOD, &params, nullptr, nullptr, nullptr);
    CHECK(cancel == VARIANT_TRUE);
  }
  // New windows are never opened.
  struct NewWindow {
    DISPID member;
    // count is the number of arguments the event carries and index the place of Cancel, the second
    // parameter, in reversed order: 2 - 2 = 0 for the first event and 5 - 2 = 3 for the other.
    UINT count, index;
  } newWindows[] = {{DISPID_NEWWINDOW2, 2, 0}, {DISPID_NEWWINDOW3, 5, 3}};
  for (const auto& [member, count, index] : newWindows) {
    // Sized for the longer event; the shorter one passes only its first two slots through count.
    VARIANT args[5];
    for (VARIANT& v : args) VariantInit(&v);
    VARIANT_BOOL cancel = VARIANT_FALSE;
    V_VT(&args[index]) = VT_BOOL | VT_BYREF;
    V_BOOLREF(&args[index]) = &cancel;
    DISPPARAMS params = {args, nullptr, count, 0};
    CHECK(dispatch->Invoke(member, IID_NULL, 0, DISPATCH_METHOD, &params, nullptr, nullptr, nullptr) == S_OK);
    CHECK(cancel == VARIANT_TRUE);
  }
  // Malformed arguments are refused without being touched.
  DISPPARAMS none = {nullptr, nullptr, 0, 0};
  CHECK(dispatch->Invoke(DISPID_BEFORENAVIGATE2, IID_NULL, 0, DISPATCH_METHOD, &none, nullptr, nullptr, nullptr) ==
        DISP_E_MEMBERNOTFOUND);
  // No parameter block at all must be refused just like an empty one, without being dereferenced.
  CHECK(dispatch->Invoke(DISPID_NEWWINDOW2, IID_NULL, 0, DISPATCH_METHOD, nullptr, nullptr, nullptr, nullptr) ==
        DISP_E_MEMBERNOTFOUND);
  CHECK(dispatch->Release() == 0);
}

// Without a browser engine (Wine here) the text appears at once in the placeholder, laid out as
// the browser would: breaks from <br> and </p>, tags and entities gone.
void TestFallback() {
  // The parent is created without WS_VISIBLE and never shown, which affects the visibility checks
  // below.
  HWND parent = MakeWindow("STATIC", nullptr, WS_OVERLAPPEDWINDOW, 400, 300);
  HWND edit = CreateWindowExA(0, "EDIT", "", WS_CHILD | WS_VISIBLE | ES_MULTILINE, 10, 10, 300, 200, parent,
                              nullptr, GetModuleHandleA(nullptr), nullptr);
  CHECK(parent != nullptr && edit != nullptr);
  // A closing </p> gives two line breaks and <br> gives one. In the first row the entity is
  // dropped and the spaces around it merge into one. In the second, a blank line shrinks to a
  // single break and three spaces to one.
  struct Row {
    const char* text;
    const char* shown;
  } rows[] = {
      {"<p>one</p><p>two &amp; <b>three</b></p>", "one\r\n\r\ntwo three\r\n\r\n"},
      {"Plain text\r\n\r\nsecond   paragraph", "Plain text\r\nsecond paragraph"},
      {"<html><body>A<br>B</body></html>", "A\r\nB"},
  };
  // The second round uses a new view on the same edit control, so leftovers of the first view
  // would show. Within a round one view shows three texts in turn, each of which must fully
  // replace the one before.
  for (int round = 0; round < 2; round++) {
    HtmlView view;
    for (const Row& row : rows) {
      const DWORD start = GetTickCount();
      view.Show(GetModuleHandleA(nullptr), edit, row.text);
      const DWORD took = GetTickCount() - start;
      char shown[512] = "";
      GetWindowTextA(edit, shown, sizeof shown);
      if (std::strcmp(shown, row.shown) != 0) std::printf("  shown: [%s]\n", shown);
      CHECK(std::strcmp(shown, row.shown) == 0);
      // No browser host window may remain once the fallback has taken over.
      CHECK(view.HostWindow() == nullptr);
      // IsWindowVisible also looks at the parents, so under a hidden parent it says nothing about
      // the edit control. The style bit tested next does.
      CHECK(IsWindowVisible(edit) || !IsWindowVisible(parent));
      CHECK(GetWindowLongA(edit, GWL_STYLE) & WS_VISIBLE);
      // Not a speed goal: a view that waits for a document no engine will make sits out the
      // whole 10-second bound.
      if (took > 5000) std::printf("  the fallback took %lu ms\n", static_cast<unsigned long>(took));
      CHECK(took <= 5000);
    }
    view.DestroyHostWindow();
  }
  // Destroys the edit control too, as its child.
  DestroyWindow(parent);
}

}  // namespace

int main() {
  OleInitialize(nullptr);
  HWND host = MakeWindow("STATIC", nullptr, WS_OVERLAPPEDWINDOW, 320, 200);
  CHECK(host != nullptr);
  TestQueryInterface();
  TestMethods(host);
  TestNavigationGuard();
  OleUninitialize();
  // Runs without OLE initialized by this program, so the view cannot lean on main for it.
  TestFallback();
  std::printf("%s: %d failure(s)\n", gFailures == 0 ? "PASS" : "FAIL", gFailures);
  return gFailures;
}
