#pragma once
// One row of the print dialog's file list: a file of the launch or one it references, shared by
// reference between the row list, its parents' child lists and the row objects of the list control.
#include "Lst.h"
#include "RefObj.h"
#include "Str.h"

class FileInfo : public RefObj
{
public:
    enum State { e_printable = 0, e_unsupported = 2 };
    // Bit 0 of the list flags: the row is a drawing.
    static constexpr long DrawingFlag = 1;

    bool mbIsDrawing() const { return (mlListFlags & DrawingFlag) != 0; }
    // The row itself, or a row below it through its children and drawings.
    bool mbIsSelfOrAbove(const FileInfo *pRow) const;

    long mlFileId = 0;
    long mlFolderId = 0;
    Str msFileName;
    Str msConfiguration;
    Str msFolderPath;
    long mlVersion = 0;
    long mlRowValue = 0;
    bool mbPrint = true;
    long mlState = e_printable;
    Str msStatusText;
    long mlListFlags = 0;
    Lst<RefPtr<FileInfo>> moChildren;
    Lst<RefPtr<FileInfo>> moDrawings;
};

using FileInfoList = Lst<RefPtr<FileInfo>>;
