/*
 * Creates MSXML documents with DTDs, external entities and validation turned off, and loads text
 * into them. The settings are made before the caller receives the document, so they already hold
 * at its first load. Loading then checks the parsed result for a document type as well.
 */
#include "XmlDocument.h"
#include <oleauto.h>

const CLSID CLSID_DOMDocument60 = {0x88D96A05, 0xF192, 0x11D4, {0xA6, 0x5F, 0x00, 0x40, 0x96, 0x32, 0x51, 0xE5}};

HRESULT glCreateXmlDocument(IXMLDOMDocument2 **document)
{
    if (!document)
        return E_POINTER;
    *document = nullptr;
    IXMLDOMDocument2 *created = nullptr;
    HRESULT hr = CoCreateInstance(CLSID_DOMDocument60, nullptr, CLSCTX_INPROC_SERVER, __uuidof(IXMLDOMDocument2),
                                  reinterpret_cast<void **>(&created));
    if (FAILED(hr))
        return hr;
    VARIANT on;
    VariantInit(&on);
    V_VT(&on) = VT_BOOL;
    V_BOOL(&on) = VARIANT_TRUE;
    BSTR prohibitDtd = SysAllocString(L"ProhibitDTD");
    hr = prohibitDtd ? created->setProperty(prohibitDtd, on) : E_OUTOFMEMORY;
    SysFreeString(prohibitDtd);
    if (SUCCEEDED(hr))
        hr = created->put_resolveExternals(VARIANT_FALSE);
    if (SUCCEEDED(hr))
        hr = created->put_validateOnParse(VARIANT_FALSE);
    // A document that refused any setting is released, and the caller's pointer stays null.
    if (FAILED(hr)) {
        created->Release();
        return hr;
    }
    *document = created;
    return S_OK;
}

HRESULT glLoadXmlText(IXMLDOMDocument2 *document, BSTR text)
{
    if (!document)
        return E_POINTER;
    VARIANT_BOOL loaded = VARIANT_FALSE;
    HRESULT hr = document->loadXML(text, &loaded);
    if (FAILED(hr))
        return hr;
    IXMLDOMDocumentType *type = nullptr;
    // get_doctype can succeed without finding a document type, so the pointer is tested too.
    if (SUCCEEDED(document->get_doctype(&type)) && type) {
        type->Release();
        BSTR empty = SysAllocString(L"");
        document->loadXML(empty, &loaded);
        SysFreeString(empty);
        return S_FALSE;
    }
    // Text that does not parse is no failed HRESULT from loadXML; the flag tells it apart.
    return loaded ? S_OK : S_FALSE;
}
