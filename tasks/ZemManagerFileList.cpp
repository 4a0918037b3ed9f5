// The task's file lists "__selection_list" and "__output_list": XML texts of the form
// <sels><sel><doc_id/><proj_id/><path/><ver/><conf/><extra/></sel>...</sels>.
#include "ZemManager.h"
#include "ComBoundary.h"
#include "TaskValues.h"
#include "ZemVaultCalls.h"
#include <XmlDocument.h>
#include <cstdlib>

namespace
{
// Turns File records into the XML list text stored with a task instance, and back. mlWriteFileList
// copies the records, builds a document through mvWriteListEntry and stores its text;
// mlReadFileList loads that text and lets readEntry fill one record per entry. The two directions
// are not mirror images for outputs: an entry written for an output carries the ids, path and
// version of its source, so it reads back as a source record whose conf and extra describe the
// output. Both methods run their bodies inside glCallGuarded, as the helpers check their calls
// with gvCheckVaultCall.
CString textOf(BSTR text)
{
    return text ? CString(text) : CString();
}

ATL::CComPtr<IXMLDOMDocument2> newDocument()
{
    ATL::CComPtr<IXMLDOMDocument2> document;
    gvCheckVaultCall(glCreateXmlDocument(&document));
    return document;
}

// The result of the read is not tested: a value left empty, or one that will not convert to text,
// gives an empty name instead of a failure.
CString printerName(IZemTaskInstance *instance)
{
    _variant_t value;
    gpRequired(instance)->ReadInstanceValue(_bstr_t(TaskValue::PrinterName), &value);
    if (value.vt == VT_EMPTY || FAILED(VariantChangeType(&value, &value, 0, VT_BSTR)))
        return CString();
    return textOf(value.bstrVal);
}

// Unknown names are ignored, and a number without text becomes 0. A version written as "-1" turns
// into 4294967295 here and is -1 again once cast back to long, so the round trip keeps it.
void readEntryField(ZemManager::File &record, const CString &name, BSTR text)
{
    if (name == L"path")
        record.path = textOf(text);
    else if (name == L"ver")
        record.version = static_cast<unsigned long>(_wtol(text ? text : L""));
    else if (name == L"conf")
        record.configuration = textOf(text);
    else if (name == L"extra")
        record.extra = textOf(text);
    else if (name == L"doc_id")
        record.fileId = static_cast<unsigned long>(_wtol(text ? text : L""));
    else if (name == L"proj_id")
        record.folderId = static_cast<unsigned long>(_wtol(text ? text : L""));
}

// Fields may come in any order, a repeated one keeps its last text, and a missing one leaves the
// record's default. Each child must be an element, because the tag name is read from it.
ZemManager::File readEntry(IXMLDOMNode *entry)
{
    ZemManager::File record;
    ATL::CComPtr<IXMLDOMNodeList> children;
    gvCheckVaultCall(gpRequired(entry)->get_childNodes(&children));
    long count = 0;
    gvCheckVaultCall(gpRequired(children.p)->get_length(&count));
    for (long i = 0; i < count; ++i) {
        ATL::CComPtr<IXMLDOMNode> child;
        gvCheckVaultCall(children->get_item(i, &child));
        ATL::CComPtr<IXMLDOMElement> element = goQueryOptional<IXMLDOMElement>(child);
        _bstr_t name, text;
        gvCheckVaultCall(gpRequired(element.p)->get_tagName(name.GetAddress()));
        gvCheckVaultCall(element->get_text(text.GetAddress()));
        readEntryField(record, textOf(name.GetBSTR()), text.GetBSTR());
    }
    return record;
}
} // namespace

// Each step runs only if the one before succeeded, and the first failure is returned. The value is
// passed as plain text: put_text takes characters such as & as they are, and get_xml escapes them.
HRESULT ZemManager::mlAddXmlElement(IXMLDOMDocument *document, IXMLDOMElement *parent, const wchar_t *name,
                                    const wchar_t *value)
{
    ATL::CComPtr<IXMLDOMElement> element;
    HRESULT hr = gpRequired(document)->createElement(_bstr_t(name), &element);
    if (SUCCEEDED(hr))
        hr = gpRequired(parent)->appendChild(element, nullptr);
    if (SUCCEEDED(hr))
        hr = element->put_text(_bstr_t(value));
    return hr;
}

HRESULT ZemManager::mlAddXmlElementNumber(IXMLDOMDocument *document, IXMLDOMElement *parent, const wchar_t *name,
                                          long value)
{
    CString text;
    text.Format(L"%d", value);
    return mlAddXmlElement(document, parent, name, text);
}

void ZemManager::mvWriteListEntry(IXMLDOMDocument *document, IXMLDOMElement *parent, const File &record, long listKind,
                                  IZemTaskInstance *instance)
{
    ATL::CComPtr<IXMLDOMElement> entry;
    gvCheckVaultCall(document->createElement(_bstr_t(L"sel"), &entry));
    gvCheckVaultCall(parent->appendChild(entry, nullptr));
    // An output is listed under its source: the ids, path and version come from the owner, and
    // only conf and extra below come from the output.
    const File &source = record.owner ? *record.owner : record;
    gvCheckVaultCall(mlAddXmlElementNumber(document, entry, L"doc_id", static_cast<long>(source.fileId)));
    gvCheckVaultCall(mlAddXmlElementNumber(document, entry, L"proj_id", static_cast<long>(source.folderId)));
    gvCheckVaultCall(mlAddXmlElement(document, entry, L"path", source.path));
    gvCheckVaultCall(mlAddXmlElementNumber(document, entry, L"ver", static_cast<long>(source.version)));
    // Without an owner the record is itself a source. It gets conf only when a configuration is
    // set, and the printer as extra only in a print list.
    if (!record.owner) {
        CString printer = printerName(instance);
        if (!record.configuration.IsEmpty())
            gvCheckVaultCall(mlAddXmlElement(document, entry, L"conf", record.configuration));
        if (listKind == e_taskPrint)
            gvCheckVaultCall(mlAddXmlElement(document, entry, L"extra", printer));
        return;
    }
    gvCheckVaultCall(mlAddXmlElement(document, entry, L"conf", record.label));
    // The output's own path is kept here for a convert list, as the path element already holds the
    // source's.
    if (listKind == e_taskConvert)
        gvCheckVaultCall(mlAddXmlElement(document, entry, L"extra", record.path));
    else if (listKind == e_taskPrint && record.informational)
        gvCheckVaultCall(mlAddXmlElement(document, entry, L"extra", record.extra));
}

// The pointer picks both the records and the target: null stores m_outputs as the output list,
// while a given list, even an empty one, is stored as the selection list.
HRESULT ZemManager::mlWriteFileList(IZemTaskInstance *instance, long listKind, const FileList *files)
{
    return glCallGuarded([&] {
        std::vector<File> records;
        if (files)
            for (const FilePtr &file : *files)
                records.push_back(*gpRequired(file.get()));
        else
            records = m_outputs;
        ATL::CComPtr<IXMLDOMDocument2> document = newDocument();
        ATL::CComPtr<IXMLDOMElement> root;
        gvCheckVaultCall(document->createElement(_bstr_t(L"sels"), &root));
        gvCheckVaultCall(document->putref_documentElement(root));
        // Records marked separate are left out, so the stored list can be shorter than the one
        // passed in.
        for (const File &record : records)
            if (!record.separate)
                mvWriteListEntry(document, root, record, listKind, instance);
        _bstr_t text;
        gvCheckVaultCall(document->get_xml(text.GetAddress()));
        const wchar_t *name = files ? TaskValue::SelectionList : TaskValue::OutputList;
        return gpRequired(instance)->WriteInstanceValue(_bstr_t(name), _variant_t(text));
    });
}

// Outputs are read only if asked for and the task is a convert task; otherwise the selection list
// is read. Entries are appended to files without clearing it, so a failure partway leaves those
// already added.
HRESULT ZemManager::mlReadFileList(IZemTaskInstance *instance, std::vector<File> &files, bool wantOutputs)
{
    return glCallGuarded([&] {
        unsigned long taskType = 0;
        bool outputs = false;
        if (wantOutputs) {
            // Guarded on its own, so that a task type that cannot be read leads to the selection
            // list instead of ending the call.
            HRESULT typeRead = glCallGuarded([&] { return mlGetTaskType(instance, &taskType); });
            outputs = SUCCEEDED(typeRead) && taskType == e_taskConvert;
        }
        _variant_t value;
        HRESULT hr = gpRequired(instance)->ReadInstanceValue(
            _bstr_t(outputs ? TaskValue::OutputList : TaskValue::SelectionList), &value);
        // S_FALSE also returns here, with files unchanged, so a caller that tests only for failure
        // sees no new entries.
        if (hr != S_OK)
            return hr;
        value.ChangeType(VT_BSTR);
        ATL::CComPtr<IXMLDOMDocument2> document = newDocument();
        gvCheckVaultCall(glLoadXmlText(document, value.bstrVal));
        ATL::CComPtr<IXMLDOMElement> root;
        document->get_documentElement(&root);
        ATL::CComPtr<IXMLDOMNodeList> entries;
        // Finds sel elements at any depth below the root, and the root's own name is not checked.
        gvCheckVaultCall(gpRequired(root.p)->getElementsByTagName(_bstr_t(L"sel"), &entries));
        long count = 0;
        gvCheckVaultCall(gpRequired(entries.p)->get_length(&count));
        for (long i = 0; i < count; ++i) {
            ATL::CComPtr<IXMLDOMNode> entry;
            gvCheckVaultCall(entries->get_item(i, &entry));
            files.push_back(readEntry(entry));
        }
        return S_OK;
    });
}
