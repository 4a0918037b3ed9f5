// MSXML 6's DOM document, made safe for text from outside: no DTD, no external entity.
#pragma once
#include <windows.h>
#include <msxml2.h>

// MinGW ships no library with the DOM's interface ids and no __uuidof for them.
__CRT_UUID_DECL(IXMLDOMDocument2, 0x2933bf95, 0x7b36, 0x11d2, 0xb2, 0x0e, 0x00, 0xc0, 0x4f, 0x98, 0x3e, 0x60)
__CRT_UUID_DECL(IXMLDOMElement, 0x2933bf86, 0x7b36, 0x11d2, 0xb2, 0x0e, 0x00, 0xc0, 0x4f, 0x98, 0x3e, 0x60)

// {88D96A05-F192-11D4-A65F-0040963251E5}: MinGW's headers declare the interfaces, not this class.
extern const CLSID CLSID_DOMDocument60;

// A new DOM document; the caller owns the reference. Fails rather than parse with DTDs on.
HRESULT glCreateXmlDocument(IXMLDOMDocument2 **document);
// Loads a text into the document: S_OK, or S_FALSE with an empty document when the text does not
// parse or carries a document type (whatever the parser would make of its entities).
HRESULT glLoadXmlText(IXMLDOMDocument2 *document, BSTR text);
