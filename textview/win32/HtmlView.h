// A text shown in a dialog in place of a placeholder control: as an HTML document in the
// system's browser control where one can be hosted, otherwise as plain text in the placeholder.
#pragma once

#include <windows.h>

struct IWebBrowser2;
struct IConnectionPoint;
class BrowserSite;

class HtmlView {
 public:
  HtmlView() = default;
  HtmlView(const HtmlView&) = delete;
  HtmlView& operator=(const HtmlView&) = delete;
  // Balances the view's OLE initialisation.
  ~HtmlView();

  // Shows `text` (HTML or plain; not owned, must stay valid while shown) over `placeholder`.
  void Show(HINSTANCE instance, HWND placeholder, const char* text);
  // Destroys the host window, if any; the placeholder stays as last set.
  void DestroyHostWindow();

  // The host window while the browser shows the text, else null (tests, the dialogs).
  HWND HostWindow() const { return hostWindow_; }

 private:
  static LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
  void CreateBrowser(HWND window);
  void DestroyBrowser();
  void LoadDocument();
  void Resize(int width, int height);

  HINSTANCE instance_ = nullptr;
  HWND hostWindow_ = nullptr;
  BrowserSite* site_ = nullptr;
  IWebBrowser2* browser_ = nullptr;
  IConnectionPoint* events_ = nullptr;  // the browser's events, advised to the site
  DWORD eventsCookie_ = 0;
  const char* text_ = nullptr;
  bool oleInitialized_ = false;
  bool documentLoaded_ = false;
};
