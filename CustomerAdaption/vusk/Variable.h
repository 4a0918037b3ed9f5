// A named variable of an action: its kind says where its value comes from at run time.
#pragma once

#include <afx.h>

class Variable
{
public:
    // Variable::Serialize streams the type as its plain number, so renumbering a kind would change
    // the meaning of variables that are already stored.
    enum VariableType
    {
        e_StaticString = 100,
        e_LoggedInUser = 101,
        e_FileName = 102,
        e_FilePath = 103,
        e_FolderName = 104,
        e_FolderPath = 105,
        e_RootPath = 106,
        e_WorkflowState = 107,
        e_CardValue = 108,
        e_Creator = 109,
        e_Version = 110,
        e_Revision = 111,
        e_Created = 112,
        e_Modified = 113,
        e_Environment = 114,
        e_Registry = 115,
        e_Runtime = 116,
        e_FileDirectory = 117,
        e_Configuration = 118,
        e_Unassigned = 119,
        e_VaultName = 120,
        e_SerialNumber = 121,
        e_ReuseSerialNumber = 122,
    };

    Variable() = default;
    virtual ~Variable() = default;

    CString moGetName() const { return msName; }
    void mvSetName(const CString &s) { msName = s; }
    int miGetType() const { return miType; }
    // Takes the number as it comes, without comparing it with the VariableType values.
    void mvSetType(int iType) { miType = iType; }
    CString moGetValue() const { return msValue; }
    void mvSetValue(const CString &s) { msValue = s; }
    CString moGetExtra() const { return msExtra; }
    void mvSetExtra(const CString &s) { msExtra = s; }

    // Name, int32 type, value, extra.
    void Serialize(CArchive &ar);

private:
    CString msName;
    // A new variable is unassigned until mvSetType or a load from an archive gives it another
    // kind.
    int miType = e_Unassigned;
    CString msValue;
    // Last field of the stored record. Serialize must keep passing it after name, type and value,
    // or older records would be read shifted.
    CString msExtra;
};
