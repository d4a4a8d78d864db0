#include "tools/lib/crypt/AnsiPasswords.h"

#include "crypt/PasswordUnits.h"
#include "platform/Charset.h"

namespace {

// A password of at most kMaxPasswordBytes bytes never needs more units than the buffer holds;
// a failed conversion leaves no units, which the writer refuses.
void WidenAnsi(const char* password, WideChar* units, size_t capacity) {
  if (!AnsiToWide(password, units, int(capacity))) units[0] = 0;
}

}  // namespace

void UseAnsiCodePageForPasswords() { SetPasswordWidener(WidenAnsi); }
