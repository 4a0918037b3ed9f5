/*
 * Gives COM callers access to the views and items of a drawing through objects that hold a counted
 * document pointer and indices into its model. Each call looks its item up again by those indices,
 * so they must stay in range while the object lives. ItemSetText writes to the document's model
 * itself.
 */
#include "KrdxDrawingObjects.h"

#include "KrdxDocument.h"

namespace krdx {

KrdxViewItem::KrdxViewItem(KrdxDocument *document, size_t sheet, size_t view, size_t item)
    : m_document(document), m_sheet(sheet), m_view(view), m_item(item)
{
    m_document->AddRef();
}

KrdxViewItem::~KrdxViewItem()
{
    m_document->Release();
}

HRESULT KrdxViewItem::ItemName(BSTR *name)
{
    return ReturnText(m_document->Model().sheets[m_sheet].views[m_view].items[m_item].name, name);
}

HRESULT KrdxViewItem::ItemText(BSTR *text)
{
    return ReturnText(m_document->Model().sheets[m_sheet].views[m_view].items[m_item].text, text);
}

HRESULT KrdxViewItem::ItemSetText(BSTR text)
{
    m_document->Model().sheets[m_sheet].views[m_view].items[m_item].text = Text(text);
    return S_OK;
}

KrdxDrawingView::KrdxDrawingView(KrdxDocument *document, size_t sheet, size_t view)
    : m_document(document), m_sheet(sheet), m_view(view)
{
    m_document->AddRef();
}

KrdxDrawingView::~KrdxDrawingView()
{
    m_document->Release();
}

HRESULT KrdxDrawingView::ViewItems(VARIANT *items)
{
    std::vector<IDispatch *> objects;
    size_t count = m_document->Model().sheets[m_sheet].views[m_view].items.size();
    // Each item takes its own reference on the document, so it does not depend on this view
    // staying alive.
    for (size_t i = 0; i < count; ++i)
        objects.push_back(new KrdxViewItem(m_document, m_sheet, m_view, i));
    return ReturnObjects(objects, items);
}

} // namespace krdx
