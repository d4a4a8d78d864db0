// The script's texts as the browser sees them and as a plain edit control sees them. An author
// writes either HTML or plain text; these functions tell which and convert between the two.
// Texts are zero-terminated strings in the ANSI code page.
#pragma once

#include <cstddef>

// True when the text holds a closing tag: "</" with a ">" at most 18 characters after the "/".
// Opening tags alone do not make a text HTML.
bool IsHtml(const char* text);

// Bytes of a document buffer for `text`: 6 x its length + 256, enough for every growth of
// PlainToHtml and for the UTF-8 form. 0 when that does not fit in a size_t.
size_t HtmlBufferSize(const char* text);

// Plain text to HTML in place: a style element in front, runs of blank lines as "<br>", the
// second and later spaces of a run as "&nbsp;". Markup is not escaped. The result is cut to
// `capacity` (a buffer of HtmlBufferSize bytes is never cut).
void PlainToHtml(char* buffer, size_t capacity);

// Writes the document for the browser into `buffer` (`capacity` bytes, at least HtmlBufferSize
// of the text, zero-filled by the caller). The text is UTF-8. With `utf8` (what the module always
// asks for) the document declares UTF-8 and stands behind a byte-order mark, bytes that are no
// UTF-8 replaced; when that fails the document stays as it is and declares a charset no browser
// knows, so the browser uses its default. False when the buffer is smaller than the bound.
bool BuildHtmlDocument(const char* text, bool utf8, char* buffer, size_t capacity);

// The plain text of an HTML or plain text: tags dropped ("</p>" and "<br>" become line breaks,
// style elements disappear), runs of spaces collapsed; for HTML also line ends as spaces and
// entities dropped. New memory (MemFree), never longer than the input. Null only when memory
// ran out and a test replaced the fatal exit.
char* HtmlToPlain(const char* text);
