// The test driver: uses an installer as a person would. It starts the program, waits for its
// windows (recognised by the control ids they hold, not by their translatable titles), reads
// titles and control texts, types into fields, presses buttons, and prints what it saw, one line
// per observation, for the test script to check. Texts are read and typed through the wide
// calls and printed as UTF-8.
//
//   qordriver PLAN
//
// PLAN holds one step per line ('#' starts a comment):
//   start COMMAND LINE...   start the program under test (UTF-8 in the plan; the current folder is
//                           the driver's)
//   wait KIND [MS]          wait for a visible window of KIND; it becomes the current window
//   next KIND [MS]          wait for a window of KIND other than the current one (the same
//                           question again, for the next file)
//   gone KIND [MS]          wait until no window of KIND is left
//   title                   TITLE "..."
//   text ID                 TEXT ID "..."
//   state ID                STATE ID enabled=0|1 visible=0|1
//   rect ID                 RECT ID left top right bottom (screen pixels; ID 0: the window)
//   exstyle ID              EXSTYLE ID 0x... (ID 0: the window)
//   sel ID                  SEL ID START END (the selection of an edit)
//   dump                    CONTROL lines for every child of the current window
//   windows                 TOPLEVEL lines for every top-level window of the program
//   type ID TEXT...         set the text of a field (UTF-8 in the plan)
//   press ID                press a button (posted, so a long handler does not block the driver)
//   close                   the window's close box
//   shot NAME               SHOT NAME, then wait for the file NAME.done (the script takes the picture)
//   sleep MS
//   exit [MS]               wait for the program to end: EXIT CODE
//   silent [MS]             the same for a run that must end by itself without ever showing a
//                           window: a visible window of the program (of any kind) prints
//                           SEEN "title" and fails the step
//   kill                    end the program at once, as a deployment tool's timeout would: KILLED
//   finish [MS]             the same, closing whatever the program shows on its way out as a
//                           person who only wants it gone would: No to a replace question,
//                           OK on a message box, then "Close" on the start dialog
// KIND is one of: start license password nextvol replace rename message browse open.
// A step that times out prints FAIL and ends the driver with exit code 1.
#include <windows.h>

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

PROCESS_INFORMATION gChild = {};
HWND gCurrent = nullptr;

bool HasControl(HWND window, int id, const char* className = nullptr) {
  HWND control = GetDlgItem(window, id);
  if (control == nullptr) return false;
  if (className == nullptr) return true;
  char name[64];
  GetClassNameA(control, name, sizeof name);
  return _strnicmp(name, className, std::strlen(className)) == 0;
}

LONG StyleOf(HWND window, int id) {
  HWND control = GetDlgItem(window, id);
  return control != nullptr ? GetWindowLongA(control, GWL_STYLE) : 0;
}

struct ClassSearch {
  const char* name;
  bool found;
};

BOOL CALLBACK MatchClass(HWND child, LPARAM p) {
  auto* s = reinterpret_cast<ClassSearch*>(p);
  char name[64];
  GetClassNameA(child, name, sizeof name);
  if (_stricmp(name, s->name) == 0) s->found = true;
  return !s->found;
}

bool HasDescendantClass(HWND window, const char* className) {
  ClassSearch search = {className, false};
  EnumChildWindows(window, MatchClass, reinterpret_cast<LPARAM>(&search));
  return search.found;
}

// The module's dialogs by the controls that tell them apart.
bool IsKind(HWND w, const std::string& kind) {
  const bool start = HasControl(w, 104, "msctls_progress32");
  const bool replace = HasControl(w, 108) && HasControl(w, 113);
  const bool passwordEdit = HasControl(w, 101, "Edit") && (StyleOf(w, 101) & ES_PASSWORD) != 0;
  if (kind == "start") return start;
  if (kind == "replace") return replace;
  if (kind == "password") return passwordEdit;
  if (start || replace || passwordEdit) return false;
  if (kind == "license")
    return HasControl(w, 102, "Static") && (StyleOf(w, 102) & SS_TYPEMASK) == SS_BITMAP && HasControl(w, 101);
  if (kind == "nextvol") return HasControl(w, 101, "Edit") && HasControl(w, 102, "Button");
  if (kind == "rename") return HasControl(w, 101, "Edit") && HasControl(w, 102, "Edit");
  if (kind == "browse") return HasDescendantClass(w, "SysTreeView32");
  if (kind == "open") return HasControl(w, 0x480) || HasControl(w, 0x47C);
  if (kind == "message") return HasControl(w, 0xFFFF) && !HasDescendantClass(w, "SysTreeView32");
  return false;
}

struct KindSearch {
  const std::string* kind;
  HWND skip;
  HWND found;
};

BOOL CALLBACK MatchKind(HWND w, LPARAM p) {
  auto* s = reinterpret_cast<KindSearch*>(p);
  DWORD pid = 0;
  GetWindowThreadProcessId(w, &pid);
  if (pid != gChild.dwProcessId || !IsWindowVisible(w)) return TRUE;
  char name[16];
  GetClassNameA(w, name, sizeof name);
  if (std::strcmp(name, "#32770") != 0) return TRUE;
  if (w != s->skip && IsKind(w, *s->kind)) s->found = w;
  return s->found == nullptr;
}

// Texts are read with the wide calls and printed as UTF-8, so that every character the program
// shows reaches the test script (the ANSI calls would turn those outside the code page into "?").
std::string Utf8Of(const std::wstring& wide) {
  const int n = WideCharToMultiByte(CP_UTF8, 0, wide.c_str(), -1, nullptr, 0, nullptr, nullptr);
  std::string out(static_cast<size_t>(n > 0 ? n : 1), '\0');
  if (n > 0) WideCharToMultiByte(CP_UTF8, 0, wide.c_str(), -1, &out[0], n, nullptr, nullptr);
  out.resize(std::strlen(out.c_str()));
  return out;
}

std::wstring WideOf(const std::string& utf8) {
  const int n = MultiByteToWideChar(CP_UTF8, 0, utf8.c_str(), -1, nullptr, 0);
  std::wstring out(static_cast<size_t>(n > 0 ? n : 1), L'\0');
  if (n > 0) MultiByteToWideChar(CP_UTF8, 0, utf8.c_str(), -1, &out[0], n);
  out.resize(wcslen(out.c_str()));
  return out;
}

std::string TitleOf(HWND window) {
  wchar_t title[512];
  if (GetWindowTextW(window, title, 512) == 0) title[0] = 0;
  return Utf8Of(title);
}

HWND gSkip = nullptr;  // the window "next" must not take again

BOOL CALLBACK ListTopLevel(HWND w, LPARAM) {
  DWORD pid = 0;
  GetWindowThreadProcessId(w, &pid);
  if (pid != gChild.dwProcessId) return TRUE;
  char name[64];
  GetClassNameA(w, name, sizeof name);
  std::printf("TOPLEVEL %s \"%s\" visible=%d enabled=%d\n", name, TitleOf(w).c_str(), IsWindowVisible(w) ? 1 : 0,
              IsWindowEnabled(w) ? 1 : 0);
  return TRUE;
}

BOOL CALLBACK MatchVisible(HWND w, LPARAM p) {
  DWORD pid = 0;
  GetWindowThreadProcessId(w, &pid);
  if (pid != gChild.dwProcessId || !IsWindowVisible(w)) return TRUE;
  *reinterpret_cast<HWND*>(p) = w;
  return FALSE;
}

HWND FindKind(const std::string& kind) {
  KindSearch search = {&kind, gSkip, nullptr};
  EnumWindows(MatchKind, reinterpret_cast<LPARAM>(&search));
  return search.found;
}

std::string TextOf(HWND window) {
  const LRESULT length = SendMessageW(window, WM_GETTEXTLENGTH, 0, 0);
  std::wstring wide(static_cast<size_t>(length) + 1, L'\0');
  SendMessageW(window, WM_GETTEXT, wide.size(), reinterpret_cast<LPARAM>(&wide[0]));
  wide.resize(wcslen(wide.c_str()));
  const std::string text = Utf8Of(wide);
  // One observation per line: line breaks are shown as \n.
  std::string out;
  for (char c : text) {
    if (c == '\r') continue;
    if (c == '\n')
      out += "\\n";
    else
      out += c;
  }
  return out;
}

HWND Control(int id) { return id == 0 ? gCurrent : GetDlgItem(gCurrent, id); }

void Say(const char* format, ...);

BOOL CALLBACK DumpControl(HWND c, LPARAM) {
  char name[64];
  GetClassNameA(c, name, sizeof name);
  Say("CONTROL %d %s \"%s\" enabled=%d visible=%d", GetDlgCtrlID(c), name, TextOf(c).c_str(),
      IsWindowEnabled(c) ? 1 : 0, IsWindowVisible(c) ? 1 : 0);
  return TRUE;
}

void Say(const char* format, ...) {
  va_list args;
  va_start(args, format);
  std::vprintf(format, args);
  va_end(args);
  std::printf("\n");
  std::fflush(stdout);
}

[[noreturn]] void Fail(const std::string& step) {
  Say("FAIL %s", step.c_str());
  if (gChild.hProcess != nullptr) TerminateProcess(gChild.hProcess, 99);
  std::exit(1);
}

bool Poll(int ms, bool (*ready)(const std::string&), const std::string& arg) {
  for (int waited = 0; waited <= ms; waited += 50) {
    if (ready(arg)) return true;
    Sleep(50);
  }
  return false;
}

bool RunStep(const std::string& line) {
  char verb[32] = {0};
  int used = 0;
  if (std::sscanf(line.c_str(), "%31s %n", verb, &used) < 1) return true;
  const std::string rest = line.substr(static_cast<size_t>(used));
  const std::string v = verb;
  auto number = [&](int fallback) { return rest.empty() ? fallback : std::atoi(rest.c_str()); };

  if (v == "start") {
    // The plan's UTF-8 widened: a switch outside the code page reaches the program as written.
    STARTUPINFOW startup = {};
    startup.cb = sizeof startup;
    std::wstring command = WideOf(rest);
    if (!CreateProcessW(nullptr, &command[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &gChild))
      Fail(line);
    Say("STARTED");
  } else if (v == "wait" || v == "next" || v == "gone") {
    char kind[32] = {0};
    int ms = 20000;
    std::sscanf(rest.c_str(), "%31s %d", kind, &ms);
    const std::string k = kind;
    gSkip = v == "next" ? gCurrent : nullptr;
    if (v != "gone") {
      // A window counts once it is found twice in a row: one still being built may be visible
      // before its texts and controls are in place.
      if (!Poll(ms,
                [](const std::string& kk) {
                  static HWND last = nullptr;
                  HWND found = FindKind(kk);
                  const bool stable = found != nullptr && found == last;
                  last = found;
                  if (stable) last = nullptr;
                  return stable;
                },
                k))
        Fail(line);
      Sleep(100);
      gCurrent = FindKind(k);
      if (gCurrent == nullptr) Fail(line);
      gSkip = nullptr;
      Say("WINDOW %s \"%s\"", kind, TitleOf(gCurrent).c_str());
    } else {
      if (!Poll(ms, [](const std::string& kk) { return FindKind(kk) == nullptr; }, k)) Fail(line);
      Say("GONE %s", kind);
    }
  } else if (v == "title") {
    Say("TITLE \"%s\"", TextOf(gCurrent).c_str());
  } else if (v == "text") {
    const int id = number(0);
    HWND c = Control(id);
    if (c == nullptr) Fail(line);
    Say("TEXT %d \"%s\"", id, TextOf(c).c_str());
  } else if (v == "state") {
    const int id = number(0);
    HWND c = Control(id);
    if (c == nullptr) Fail(line);
    Say("STATE %d enabled=%d visible=%d", id, IsWindowEnabled(c) ? 1 : 0, IsWindowVisible(c) ? 1 : 0);
  } else if (v == "rect") {
    const int id = number(0);
    RECT r;
    HWND c = Control(id);
    if (c == nullptr || !GetWindowRect(c, &r)) Fail(line);
    Say("RECT %d %ld %ld %ld %ld", id, r.left, r.top, r.right, r.bottom);
  } else if (v == "exstyle") {
    const int id = number(0);
    HWND c = Control(id);
    if (c == nullptr) Fail(line);
    Say("EXSTYLE %d 0x%08lx", id, static_cast<unsigned long>(GetWindowLongA(c, GWL_EXSTYLE)));
  } else if (v == "sel") {
    const int id = number(0);
    HWND c = Control(id);
    if (c == nullptr) Fail(line);
    const DWORD sel = static_cast<DWORD>(SendMessageA(c, EM_GETSEL, 0, 0));
    Say("SEL %d %u %u", id, LOWORD(sel), HIWORD(sel));
  } else if (v == "windows") {
    EnumWindows(ListTopLevel, 0);
    std::fflush(stdout);
  } else if (v == "dump") {
    EnumChildWindows(gCurrent, DumpControl, 0);
  } else if (v == "type") {
    int id = 0, skip = 0;
    std::sscanf(rest.c_str(), "%d %n", &id, &skip);
    HWND c = Control(id);
    if (c == nullptr) Fail(line);
    const std::wstring typed = WideOf(rest.substr(static_cast<size_t>(skip)));
    SendMessageW(c, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(typed.c_str()));
    Say("TYPED %d", id);
  } else if (v == "press") {
    const int id = number(0);
    HWND c = Control(id);
    if (c == nullptr) Fail(line);
    PostMessageA(gCurrent, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), reinterpret_cast<LPARAM>(c));
    Say("PRESSED %d", id);
  } else if (v == "close") {
    PostMessageA(gCurrent, WM_CLOSE, 0, 0);
    Say("CLOSED");
  } else if (v == "shot") {
    // What a person would see: pending repaints first.
    if (gCurrent != nullptr) RedrawWindow(gCurrent, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW | RDW_ALLCHILDREN);
    Sleep(300);
    Say("SHOT %s", rest.c_str());
    const std::string done = rest + ".done";
    if (!Poll(20000, [](const std::string& f) { return GetFileAttributesA(f.c_str()) != INVALID_FILE_ATTRIBUTES; },
              done))
      Fail(line);
    DeleteFileA(done.c_str());
  } else if (v == "sleep") {
    Sleep(static_cast<DWORD>(number(100)));
  } else if (v == "finish") {
    const DWORD ms = static_cast<DWORD>(number(60000));
    for (DWORD waited = 0; WaitForSingleObject(gChild.hProcess, 100) != WAIT_OBJECT_0; waited += 100) {
      if (waited > ms) Fail(line);
      if (HWND replace = FindKind("replace")) {
        PostMessageA(replace, WM_COMMAND, MAKEWPARAM(109, BN_CLICKED), 0);
        Sleep(300);
      } else if (HWND box = FindKind("message")) {
        PostMessageA(box, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
        Sleep(300);
      } else if (HWND start = FindKind("start")) {
        if (IsWindowEnabled(start)) PostMessageA(start, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
        Sleep(300);
      }
    }
    DWORD code = 0;
    GetExitCodeProcess(gChild.hProcess, &code);
    Say("EXIT %lu", static_cast<unsigned long>(code));
  } else if (v == "silent") {
    const DWORD ms = static_cast<DWORD>(number(60000));
    for (DWORD waited = 0; WaitForSingleObject(gChild.hProcess, 20) != WAIT_OBJECT_0; waited += 20) {
      HWND seen = nullptr;
      EnumWindows(MatchVisible, reinterpret_cast<LPARAM>(&seen));
      if (seen != nullptr) {
        char title[512];
        GetWindowTextA(seen, title, sizeof title);
        Say("SEEN \"%s\"", title);
        Fail(line);
      }
      if (waited > ms) Fail(line);
    }
    DWORD code = 0;
    GetExitCodeProcess(gChild.hProcess, &code);
    Say("EXIT %lu", static_cast<unsigned long>(code));
  } else if (v == "kill") {
    TerminateProcess(gChild.hProcess, 99);
    WaitForSingleObject(gChild.hProcess, 10000);
    Say("KILLED");
  } else if (v == "exit") {
    if (WaitForSingleObject(gChild.hProcess, static_cast<DWORD>(number(60000))) != WAIT_OBJECT_0) Fail(line);
    DWORD code = 0;
    GetExitCodeProcess(gChild.hProcess, &code);
    Say("EXIT %lu", static_cast<unsigned long>(code));
  } else {
    Say("UNKNOWN %s", line.c_str());
    return false;
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: qordriver PLAN\n");
    return 2;
  }
  FILE* plan = std::fopen(argv[1], "r");
  if (plan == nullptr) {
    std::fprintf(stderr, "qordriver: cannot open %s\n", argv[1]);
    return 2;
  }
  char buffer[4096];
  while (std::fgets(buffer, sizeof buffer, plan) != nullptr) {
    std::string line = buffer;
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
    const size_t first = line.find_first_not_of(" \t");
    if (first == std::string::npos || line[first] == '#') continue;
    if (!RunStep(line.substr(first))) return 1;
  }
  std::fclose(plan);
  return 0;
}
