// Until the browser host exists every text is shown in the placeholder itself.
#include "textview/win32/HtmlView.h"

HtmlView::~HtmlView() {}

void HtmlView::Show(HINSTANCE, HWND placeholder, const char* text) {
  SetWindowTextA(placeholder, text);
}

void HtmlView::DestroyHostWindow() {}
