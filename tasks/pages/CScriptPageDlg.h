#pragma once
// The macro of a task: the "Script" page of a general task's set-up, and the modal "Advanced
// Scripting Options" dialog of the convert and print set-ups. Both keep "__script", "__kx_version"
// and "__type" of the set-up object.
#include <afxcmn.h>
#include <afxwin.h>
#include <memory>
#include <type_traits>
#include <StrWnd.h>
#include <ZemVault.h>
#include "SetupPagesResource.h"

// The macro template of a resource id (209 convert, 210 print, 211 custom macro), one line feed
// appended; the empty text, after a message, when the resource cannot be read.
CString gsLoadScriptTemplate(int resourceId);

// The version entry of an installed product's name ("KADRIX 2024 SP1.0" gives "KADRIX 2024" and
// 2024); false for any other product.
bool gbParseKadrixProduct(const CString &productName, CString &entry, long &year);

class CScriptPageDlg : public CDialog, public StrWnd
{
    DECLARE_DYNAMIC(CScriptPageDlg)
public:
    CScriptPageDlg(bool bPageForm, unsigned long defaultType, CWnd *pParent = nullptr);
    ~CScriptPageDlg() override;

    HRESULT mlLoadFromTask(IZemTaskSetup *pTask);
    HRESULT mlSaveToTask(IZemTaskSetup *pTask);

    const CString &msScript() const { return m_sScript; }
    unsigned long mlVersion() const { return m_version; }
    unsigned long mlUiType() const { return m_uiType; }

protected:
    void DoDataExchange(CDataExchange *pDX) override;
    BOOL OnInitDialog() override;
    void OnOK() override;
    void OnCancel() override;

    afx_msg void OnSize(UINT nType, int cx, int cy);
    afx_msg void OnInsertMacro();
    afx_msg void OnReset();
    afx_msg void OnScriptChanged();
    afx_msg void OnTypeChanged();
    DECLARE_MESSAGE_MAP()

private:
    void mvFillVersions();
    void mvShowScript(const CString &script);
    CString msEditorText() const;
    // The type chosen in the list; the loaded type while nothing is chosen.
    unsigned long mlChosenType() const;
    bool mbScriptEdited() const;
    // Asks whether the edited script may be discarded.
    bool mbDiscardAgreed() const;
    void mvCollectControls();

    CString m_sScript;
    unsigned long m_version = 0;
    unsigned long m_uiType;
    bool m_bPageForm;
    CComboBox m_versions;
    CComboBox m_types;
    CRichEditCtrl m_editor;
    // The type whose template the editor was last given, and what the editor then read back.
    unsigned long m_shownType = 0;
    CString m_sShown;
    CString m_sShownEditorText;
    struct IconDeleter
    {
        void operator()(HICON icon) const { DestroyIcon(icon); }
    };
    std::unique_ptr<std::remove_pointer_t<HICON>, IconDeleter> m_icon;
};

// The advanced scripting dialog of a set-up page: loaded from the set-up object and, when the user
// confirms it, saved into it at once (before the set-up itself is confirmed).
void gvRunAdvancedScripting(CWnd *pParent, unsigned long defaultType, IZemTaskSetup *pTask);
