// WideChar and WCHAR are both 16-bit UTF-16 units; only the type differs.
#pragma once

#include <windows.h>

#include "platform/Types.h"

static_assert(sizeof(WCHAR) == sizeof(WideChar), "UTF-16 units");

inline LPCWSTR W(const WideChar* s) { return reinterpret_cast<LPCWSTR>(s); }
inline LPWSTR W(WideChar* s) { return reinterpret_cast<LPWSTR>(s); }
