// The administration dialog on a list of actions read from their records.
#pragma once

#include "ActionStore.h"
#include "EditorFixture.h"
#include "editor/AdministrateActionsDlg.h"

class AdminTest : public EditorTest
{
protected:
    void TearDown() override
    {
        gvDeleteActions(actions);
        EditorTest::TearDown();
    }

    // An action record with a name, a description and an id.
    static Bytes Record(const wchar_t *name, int id, const wchar_t *description = L"", Bytes commands = I32(0))
    {
        ActionRec rec;
        rec.name = name;
        rec.description = description;
        rec.id = id;
        rec.commands = commands;
        return rec.Encode();
    }
    void Add(const Bytes &record) { actions.AddTail(LoadAction(record, 3302).release()); }

    int Run(UiDriver::Script script, int nextId = 110)
    {
        ui.OnDialog(std::move(script));
        CAdministrateActionsDlg dlg(&actions, Vault(), nullptr);
        dlg.miNextId = nextId;
        int result = static_cast<int>(dlg.DoModal());
        lastNextId = dlg.miNextId;
        return result;
    }

    // Name and id of every action in stored order, with "*" for the changed mark and "-" for
    // the removed mark.
    std::wstring Listed() const
    {
        std::wstring text;
        for (POSITION pos = actions.GetHeadPosition(); pos;) {
            const Action *a = actions.GetNext(pos);
            text += W(a->moGetName()) + L":" + std::to_wstring(a->miGetId()) + (a->mbModified ? L"*" : L"") +
                    (a->mbIsRemoved() ? L"-" : L"") + L";";
        }
        return text;
    }

    static std::wstring Rows(DialogScript &d)
    {
        std::wstring rows;
        for (int i = 0; i < d.ListRowCount(IDC_ACTIONS); i++)
            rows += d.ListCell(IDC_ACTIONS, i, 0) + L";";
        return rows;
    }

    // Confirms the action dialog that Add... or Edit... opens, with this name.
    void NextActionNamed(const wchar_t *name, bool confirm = true)
    {
        ui.OnDialog([name, confirm](DialogScript &e) {
            e.SetText(IDC_ACTION_NAME, name);
            e.Click(confirm ? IDOK : IDCANCEL);
        });
    }

    ActionList actions;
    int lastNextId = 0;
};
