// The objects of a drawing that the driver walks: sheets, placed views and their items.
#pragma once

#include <string>

#include "KrdxCom.h"

namespace krdx {

class KrdxDocument;

class KrdxSheet : public SingleDispatch<IKrdxSheet> {
public:
    explicit KrdxSheet(std::wstring name) : m_name(std::move(name)) {}
    STDMETHOD(SheetName)(BSTR *name) override { return ReturnText(m_name, name); }

private:
    std::wstring m_name;
};

// An item of a drawing view; its text lives in the document, so that a change shows in saves.
class KrdxViewItem : public SingleDispatch<IKrdxViewItem> {
public:
    KrdxViewItem(KrdxDocument *document, size_t sheet, size_t view, size_t item);
    ~KrdxViewItem() override;
    STDMETHOD(ItemName)(BSTR *name) override;
    STDMETHOD(ItemText)(BSTR *text) override;
    STDMETHOD(ItemSetText)(BSTR text) override;

private:
    KrdxDocument *m_document;  // counted
    size_t m_sheet, m_view, m_item;
};

class KrdxDrawingView : public SingleDispatch<IKrdxDrawingView> {
public:
    KrdxDrawingView(KrdxDocument *document, size_t sheet, size_t view);
    ~KrdxDrawingView() override;
    STDMETHOD(ViewItems)(VARIANT *items) override;

private:
    KrdxDocument *m_document;  // counted
    size_t m_sheet, m_view;
};

} // namespace krdx
