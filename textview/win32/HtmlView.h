// A text shown in a dialog in place of a placeholder control: as an HTML document in the
// system's browser control where one can be hosted, otherwise as plain text in the placeholder.
#pragma once

#include <windows.h>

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
};
