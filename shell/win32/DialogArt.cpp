#include "shell/win32/DialogArt.h"

#include <cstdint>

#include "ResourceIds.h"
#include "shell/win32/ShellWindows.h"

#ifndef WM_DPICHANGED
#define WM_DPICHANGED 0x02E0
#endif

namespace {

// Posted by the WM_DPICHANGED of a dialog, so that the pictures follow once the dialog manager
// has scaled the dialog (which it does after the dialog procedure has seen the message).
constexpr UINT kArtForDpi = WM_APP + 0x22;

// The side picture at 100 %: 92 by 302 pixels, a gradient from top to bottom, the icon's arrow
// and tray in white near the top (a 32-unit canvas at two pixels a unit, placed at 14, 20) and a
// light rule under them. Coordinates are in 1/256 of those pixels.
constexpr int kSideWidth = 92;
constexpr int kFix = 256;
constexpr uint32_t kTop[3] = {0x3B, 0x82, 0xD6}, kBottom[3] = {0x1B, 0x4F, 0x9C};
constexpr uint32_t kWhite = 0xFFFFFFFF, kRule = 0xFF9CC3EE;

struct Box {
  uint8_t left, top, right, bottom;  // in canvas units, right and bottom excluded
};
// The arrow's stem, the tray's floor and its two sides.
constexpr Box kGlyphBoxes[] = {{13, 5, 19, 15}, {7, 24, 25, 27}, {7, 19, 10, 27}, {22, 19, 25, 27}};

bool InGlyph(int x, int y) {
  // Canvas units in 1/256.
  const int cx = (x - 14 * kFix) / 2, cy = (y - 20 * kFix) / 2;
  for (const Box& b : kGlyphBoxes)
    if (cx >= b.left * kFix && cx < b.right * kFix && cy >= b.top * kFix && cy < b.bottom * kFix) return true;
  // The arrow's head: 16 units wide at 14, down to its point at 22.
  const int half = 22 * kFix - cy, offset = cx - 16 * kFix;
  return cy >= 14 * kFix && half > 0 && offset < half && -offset < half;
}

HBITMAP DrawSidePicture(int width, int height) {
  BITMAPINFO info = {};
  info.bmiHeader.biSize = sizeof info.bmiHeader;
  info.bmiHeader.biWidth = width;
  info.bmiHeader.biHeight = -height;  // top-down rows
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  void* bits = nullptr;
  HBITMAP bitmap = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
  if (bitmap == nullptr) return nullptr;
  uint32_t* pixel = static_cast<uint32_t*>(bits);
  for (int y = 0; y < height; y++) {
    // Opaque: the visual-styles static control blends a 32-bit picture by its alpha.
    uint32_t shade = 0xFF000000;
    for (int i = 0; i < 3; i++)
      shade |= (kTop[i] - (kTop[i] - kBottom[i]) * uint32_t(y) / uint32_t(height > 1 ? height - 1 : 1)) << (16 - 8 * i);
    // One scale for both directions, taken from the width, keeps the glyph square.
    const int by = y * kSideWidth * kFix / width;
    for (int x = 0; x < width; x++) {
      const int bx = x * kSideWidth * kFix / width;
      const bool rule = by >= 92 * kFix && by < 94 * kFix && bx >= 14 * kFix && bx < 78 * kFix;
      *pixel++ = InGlyph(bx, by) ? kWhite : rule ? kRule : shade;
    }
  }
  return bitmap;
}

void ShowPicture(HWND control) {
  if (control == nullptr) return;
  HBITMAP picture = static_cast<HBITMAP>(gShell.appBitmap);
  if (picture == nullptr) {
    RECT r;
    GetClientRect(control, &r);
    if (r.right <= 0 || r.bottom <= 0) return;
    picture = DrawSidePicture(r.right, r.bottom);
  }
  HGDIOBJ old = reinterpret_cast<HGDIOBJ>(
      SendMessageA(control, STM_SETIMAGE, IMAGE_BITMAP, reinterpret_cast<LPARAM>(picture)));
  if (old != nullptr && old != gShell.appBitmap && old != picture) DeleteObject(old);
}

// `dpi` 0: the system's, as the process started.
void ShowIcons(HWND dialog, UINT dpi) {
  static const int kMetric[2] = {SM_CXSMICON, SM_CXICON};
  for (int big = 0; big < 2; big++) {
    const int size = dpi != 0 ? MulDiv(16 << big, int(dpi), 96) : GetSystemMetrics(kMetric[big]);
    HICON icon = static_cast<HICON>(LoadImageA(ModuleInstance(), MAKEINTRESOURCEA(IDI_MODULE), IMAGE_ICON, size, size, 0));
    if (icon == nullptr) continue;
    HICON old = reinterpret_cast<HICON>(SendMessageA(dialog, WM_SETICON, big, reinterpret_cast<LPARAM>(icon)));
    if (old != nullptr && old != gShell.appIcon) DestroyIcon(old);
  }
}

}  // namespace

void DialogArtHook(HWND dialog, UINT message, WPARAM wParam, const char* templateName) {
  // Only the start and license dialogs carry the pictures; their template names are the only
  // ones that start with S and L.
  const int picture = templateName[0] == 'S' ? IDC_START_PICTURE : templateName[0] == 'L' ? IDC_LICENSE_PICTURE : 0;
  if (picture == 0) return;
  if (message == WM_DPICHANGED) PostMessageA(dialog, kArtForDpi, LOWORD(wParam), 0);
  if (message != WM_INITDIALOG && message != kArtForDpi) return;
  ShowIcons(dialog, message == kArtForDpi ? UINT(wParam) : 0);
  ShowPicture(GetDlgItem(dialog, picture));
}
