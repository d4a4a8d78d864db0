#include "textview/win32/HtmlView.h"

#include <commctrl.h>
#include <exdisp.h>
#include <ocidl.h>
#include <ole2.h>

#include <cstring>
#include <new>

#include "platform/FileSystem.h"
#include "platform/Memory.h"
#include "report/ExitStatus.h"
#include "textview/HtmlText.h"
#include "textview/win32/BrowserSite.h"

namespace {

constexpr WCHAR kClassName[] = L"QorHtmlClassName";
constexpr DWORD kDocumentWaitMs = 10000;

// The browser control shows documents through the system's HTML engine. Where the control
// exists without an engine (Wine without its engine package, a stripped system) it accepts every
// call but never produces a document, so the view would sit out the whole wait before falling
// back; asking for the engine's document class first lets it fall back at once.
bool HtmlEngineAvailable() {
  static const CLSID kHtmlDocument = {0x25336920, 0x03F9, 0x11CF, {0x8F, 0xD0, 0x00, 0xAA, 0x00, 0x68, 0x6F, 0x13}};
  IClassFactory* factory = nullptr;
  if (FAILED(CoGetClassObject(kHtmlDocument, CLSCTX_INPROC_SERVER, nullptr, IID_IClassFactory,
                              reinterpret_cast<void**>(&factory))) ||
      factory == nullptr)
    return false;
  factory->Release();
  return true;
}

template <typename T>
void ReleaseAndClear(T*& p) {
  if (p != nullptr) {
    T* q = p;
    p = nullptr;
    q->Release();
  }
}

// Waits, dispatching what arrives meanwhile, until the browser has a document, then loads the
// stream into it. False when no document came within the bound or the load failed.
bool WaitForDocument(IWebBrowser2* browser, IStream* stream) {
  const DWORD start = GetTickCount();
  IDispatch* document = nullptr;
  for (;;) {
    document = nullptr;
    if (SUCCEEDED(browser->get_Document(&document)) && document != nullptr) break;
    if (GetTickCount() - start > kDocumentWaitMs) return false;
    MSG message;
    if (PeekMessageW(&message, nullptr, 0, 0, PM_NOREMOVE) && GetMessageW(&message, nullptr, 0, 0) > 0) {
      TranslateMessage(&message);
      DispatchMessageW(&message);
    }
  }
  bool loaded = false;
  IPersistStreamInit* persist = nullptr;
  if (SUCCEEDED(document->QueryInterface(IID_IPersistStreamInit, reinterpret_cast<void**>(&persist)))) {
    if (SUCCEEDED(persist->InitNew())) loaded = SUCCEEDED(persist->Load(stream));
    persist->Release();
  }
  document->Release();
  return loaded;
}

}  // namespace

HtmlView::~HtmlView() {
  DestroyHostWindow();
  if (oleInitialized_) OleUninitialize();
}

void HtmlView::DestroyHostWindow() {
  if (hostWindow_ != nullptr) {
    HWND window = hostWindow_;
    hostWindow_ = nullptr;
    DestroyWindow(window);
  }
}

void HtmlView::Show(HINSTANCE instance, HWND placeholder, const char* text) {
  if (!oleInitialized_) {
    OleInitialize(nullptr);
    InitCommonControls();
    oleInitialized_ = true;
  }
  documentLoaded_ = false;
  ShowWindow(placeholder, SW_HIDE);

  WNDCLASSEXW wc = {};
  wc.cbSize = sizeof wc;
  wc.style = CS_DBLCLKS | CS_OWNDC | CS_SAVEBITS;
  wc.lpfnWndProc = WindowProc;
  wc.hInstance = instance;
  wc.hCursor = LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_ARROW));
  wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1);
  wc.lpszClassName = kClassName;
  RegisterClassExW(&wc);  // a repeated registration fails without harm
  instance_ = instance;
  text_ = text;

  HWND parent = GetParent(placeholder);
  RECT r;
  GetWindowRect(placeholder, &r);
  MapWindowPoints(HWND_DESKTOP, parent, reinterpret_cast<POINT*>(&r), 2);
  if (r.left > r.right) {  // a right-to-left parent
    const LONG t = r.left;
    r.left = r.right;
    r.right = t;
  }
  DestroyHostWindow();
  // Creation runs WM_CREATE, which creates the browser and loads the document.
  HWND window = CreateWindowExW(0, kClassName, nullptr, WS_CHILD, r.left + 1, r.top, r.right - r.left - 2,
                                r.bottom - r.top, parent, nullptr, instance_, this);
  if (window != nullptr) {
    hostWindow_ = window;
    ShowWindow(window, SW_SHOW);
    UpdateWindow(window);
  }
  if (documentLoaded_) return;

  // No browser: the text as the browser would have laid it out, in the placeholder itself.
  DestroyHostWindow();
  ShowWindow(placeholder, SW_SHOW);
  const size_t size = HtmlBufferSize(text);
  char* html = size != 0 ? static_cast<char*>(AllocOrReport(size)) : nullptr;
  if (html == nullptr) return;
  std::memcpy(html, text, std::strlen(text) + 1);
  if (!IsHtml(html)) PlainToHtml(html, size);
  char* plain = HtmlToPlain(html);
  MemFree(html);
  if (plain == nullptr) return;
  const int units = MultiByteToWideChar(CP_UTF8, 0, plain, -1, nullptr, 0);
  WCHAR* wide = units > 0 ? static_cast<WCHAR*>(AllocOrReport(sizeof(WCHAR) * size_t(units))) : nullptr;
  if (wide != nullptr) {
    MultiByteToWideChar(CP_UTF8, 0, plain, -1, wide, units);
    SetWindowTextW(placeholder, wide);
    MemFree(wide);
  }
  MemFree(plain);
  // A view opens at its start with nothing selected. Posted: the dialog selects the whole text of
  // the control it gives the focus to once its initialisation is over.
  PostMessageW(placeholder, EM_SETSEL, 0, 0);
  PostMessageW(placeholder, EM_SCROLLCARET, 0, 0);
}

LRESULT CALLBACK HtmlView::WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_NCCREATE: {
      const CREATESTRUCTW* create = reinterpret_cast<const CREATESTRUCTW*>(lParam);
      SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
      break;
    }
    case WM_CREATE:
      if (HtmlView* view = reinterpret_cast<HtmlView*>(GetWindowLongPtrW(window, GWLP_USERDATA)))
        view->CreateBrowser(window);
      break;
    case WM_DESTROY:
      if (HtmlView* view = reinterpret_cast<HtmlView*>(GetWindowLongPtrW(window, GWLP_USERDATA)))
        view->DestroyBrowser();
      break;
    case WM_SIZE:
      if (HtmlView* view = reinterpret_cast<HtmlView*>(GetWindowLongPtrW(window, GWLP_USERDATA)))
        view->Resize(LOWORD(lParam), HIWORD(lParam));
      break;
    default:
      break;
  }
  return DefWindowProcW(window, message, wParam, lParam);
}

void HtmlView::Resize(int width, int height) {
  if (site_ == nullptr) return;
  RECT& rect = site_->SiteRect();
  rect = RECT{0, 0, width, height};
  IUnknown* control = site_->Control();
  IOleInPlaceObject* inPlace = nullptr;
  if (control != nullptr &&
      SUCCEEDED(control->QueryInterface(IID_IOleInPlaceObject, reinterpret_cast<void**>(&inPlace)))) {
    inPlace->SetObjectRects(&rect, &rect);
    inPlace->Release();
  }
}

void HtmlView::CreateBrowser(HWND window) {
  // The control of NT 4 and older cannot be hosted this way.
  const int nt = IsNtPlatform();
  if (nt >= 1 && nt <= 4) return;
  if (!HtmlEngineAvailable()) return;
  hostWindow_ = window;
  site_ = new (std::nothrow) BrowserSite(window);
  if (site_ == nullptr) ReportOutOfMemory();

  CLSID id;
  IUnknown* control = nullptr;
  if (SUCCEEDED(CLSIDFromString(const_cast<LPOLESTR>(L"Shell.Explorer"), &id)) &&
      SUCCEEDED(CoCreateInstance(id, nullptr, CLSCTX_INPROC_SERVER | CLSCTX_LOCAL_SERVER, IID_IUnknown,
                                 reinterpret_cast<void**>(&control))) &&
      control != nullptr) {
    site_->SetControl(control);
  }
  if (control == nullptr) return;

  IOleObject* object = nullptr;
  if (SUCCEEDED(control->QueryInterface(IID_IOleObject, reinterpret_cast<void**>(&object)))) {
    object->SetClientSite(static_cast<IOleClientSite*>(site_));
    IPersistStreamInit* persist = nullptr;
    if (SUCCEEDED(control->QueryInterface(IID_IPersistStreamInit, reinterpret_cast<void**>(&persist)))) {
      persist->InitNew();
      persist->Release();
    }
    RECT& rect = site_->SiteRect();
    object->DoVerb(OLEIVERB_INPLACEACTIVATE, nullptr, site_, 0, window, &rect);
    object->DoVerb(OLEIVERB_SHOW, nullptr, site_, 0, window, &rect);
    object->DoVerb(OLEIVERB_UIACTIVATE, nullptr, site_, 0, window, &rect);
    object->Release();
  }

  if (FAILED(control->QueryInterface(IID_IWebBrowser2, reinterpret_cast<void**>(&browser_)))) browser_ = nullptr;
  if (browser_ == nullptr) return;
  browser_->put_Offline(VARIANT_TRUE);
  // The site sees every navigation and cancels those away from the document loaded below.
  IConnectionPointContainer* container = nullptr;
  if (SUCCEEDED(control->QueryInterface(IID_IConnectionPointContainer, reinterpret_cast<void**>(&container)))) {
    if (SUCCEEDED(container->FindConnectionPoint(DIID_DWebBrowserEvents2, &events_)) && events_ != nullptr &&
        FAILED(events_->Advise(static_cast<IDispatch*>(site_), &eventsCookie_)))
      ReleaseAndClear(events_);
    container->Release();
  }
  // Without the guard the page could follow its links into the network: show it as text then.
  if (events_ == nullptr) return;
  LoadDocument();
}

void HtmlView::LoadDocument() {
  if (browser_ == nullptr) return;
  BSTR blank = SysAllocString(L"about:blank");
  const HRESULT navigated = browser_->Navigate(blank, nullptr, nullptr, nullptr, nullptr);
  SysFreeString(blank);
  // A browser that cannot even open the empty page will not produce a document: fall back at
  // once instead of waiting out the bound.
  if (FAILED(navigated)) return;

  const size_t size = HtmlBufferSize(text_);
  if (size == 0 || size > 0x7FFFFFFF) return;
  HGLOBAL memory = GlobalAlloc(GPTR, size);
  if (memory == nullptr) {
    ReportOutOfMemory();
    return;
  }
  BuildHtmlDocument(text_, true, static_cast<char*>(memory), size);
  IStream* stream = nullptr;
  if (FAILED(CreateStreamOnHGlobal(memory, TRUE, &stream)) || stream == nullptr) {
    GlobalFree(memory);
    return;
  }
  documentLoaded_ = WaitForDocument(browser_, stream);
  stream->Release();
}

void HtmlView::DestroyBrowser() {
  if (events_ != nullptr) {
    events_->Unadvise(eventsCookie_);
    ReleaseAndClear(events_);
  }
  ReleaseAndClear(browser_);
  if (site_ == nullptr) return;
  if (IUnknown* control = site_->Control()) {
    IOleObject* object = nullptr;
    if (SUCCEEDED(control->QueryInterface(IID_IOleObject, reinterpret_cast<void**>(&object)))) {
      object->Close(OLECLOSE_NOSAVE);
      object->SetClientSite(nullptr);
      object->Release();
    }
    IOleInPlaceObject* inPlace = nullptr;
    if (SUCCEEDED(control->QueryInterface(IID_IOleInPlaceObject, reinterpret_cast<void**>(&inPlace)))) {
      inPlace->UIDeactivate();
      inPlace->InPlaceDeactivate();
      inPlace->Release();
    }
    site_->ReleaseControl();
  }
  ReleaseAndClear(site_);
}
