' KADRIX 2025 - Default Print Task Script
Option Explicit

#If VBA7 Then
Private Declare PtrSafe Function SHCreateDirectoryExW Lib "shell32" (ByVal hwnd As LongPtr, ByVal pszPath As LongPtr, ByVal psa As LongPtr) As Long
Private Declare PtrSafe Function PathIsRelativeW Lib "shlwapi" (ByVal pszPath As LongPtr) As Long
#Else
Private Declare Function SHCreateDirectoryExW Lib "shell32" (ByVal hwnd As Long, ByVal pszPath As Long, ByVal psa As Long) As Long
Private Declare Function PathIsRelativeW Lib "shlwapi" (ByVal pszPath As Long) As Long
#End If

Const kxDocPart = 1
Const kxDocAssembly = 2
Const kxDocDrawing = 3
Const kxDocImport = 4

Dim kxApp As Object
Dim doc As Object

' Both paths joined with exactly one backslash.
Function PathAppend(path As String, more As String) As String
    Dim head As String
    Dim tail As String
    head = path
    tail = more
    Do While Len(head) > 0 And Right(head, 1) = "\"
        head = Mid(head, 1, Len(head) - 1)
    Loop
    Do While Len(tail) > 0 And Mid(tail, 1, 1) = "\"
        tail = Mid(tail, 2)
    Loop
    If Len(head) = 0 Then
        PathAppend = tail
    ElseIf Len(tail) = 0 Then
        PathAppend = head
    Else
        PathAppend = head & "\" & tail
    End If
End Function

Function ToLong(text As String) As Long
    If Len(text) = 0 Then
        ToLong = 0
    Else
        ToLong = CLng(text)
    End If
End Function

Function ToBool(text As String) As Boolean
    If Len(text) = 0 Then
        ToBool = False
    Else
        ToBool = CBool(text)
    End If
End Function

Sub Log(message As String)
    Dim folder As String
    Dim fileNumber As Integer
    folder = "[ErrorLogPath]"
    Do While Len(folder) > 0 And Mid(folder, 1, 1) = "\"
        folder = Mid(folder, 2)
    Loop
    If PathIsRelativeW(StrPtr(folder)) <> 0 Then
        folder = PathAppend("<VaultPath>", folder)
    End If
    SHCreateDirectoryExW 0, StrPtr(folder), 0
    fileNumber = FreeFile
    Open PathAppend(folder, "<TaskInstanceGuid>.log") For Append As #fileNumber
    Print #fileNumber, message
    Close #fileNumber
End Sub

Function bIsSupportedExtension(ext As String) As Boolean
    Select Case LCase(ext)
    Case "prt", "asm", "drw", "dxf", "dwg", "psd", "ai", "lfp", "kdxlfp", "prtdot", "asmdot", "drwdot", "x_t", "x_b", "xmt_txt", "xmt_bin", "igs", "iges", "step", "stp", "sat", "vda", "wrl", "stl", "cgr", "xpr", "xas", "ipt", "iam", "par", "psm", "ckd", "emn", "brd", "bdf", "idb", "3dm"
        bIsSupportedExtension = True
    Case Else
        bIsSupportedExtension = False
    End Select
End Function

Function FileExtension(fileName As String) As String
    Dim dot As Long
    dot = InStrRev(fileName, ".")
    If dot > 0 And dot > InStrRev(fileName, "\") Then
        FileExtension = Mid(fileName, dot + 1)
    Else
        FileExtension = ""
    End If
End Function

Function DocTypeOf(ext As String) As Long
    Select Case LCase(ext)
    Case "kdxprt", "prt"
        DocTypeOf = kxDocPart
    Case "kdxasm", "asm"
        DocTypeOf = kxDocAssembly
    Case "kdxdrw", "drw"
        DocTypeOf = kxDocDrawing
    Case Else
        DocTypeOf = kxDocImport
    End Select
End Function

' The printer for a paper size index: by paper size when the task chose printers that way.
Function GetPrinter(paperSize As Long) As String
    Dim name As String
    name = ""
    If ToLong("[__printer_prseltype]") = 2 Then
        Select Case paperSize
        Case 0, 1
            name = "[__printer_papsize_A]"
        Case 2
            name = "[__printer_papsize_B]"
        Case 3
            name = "[__printer_papsize_C]"
        Case 4
            name = "[__printer_papsize_D]"
        Case 5
            name = "[__printer_papsize_E]"
        Case 6
            name = "[__printer_papsize_A0]"
        Case 7
            name = "[__printer_papsize_A1]"
        Case 8
            name = "[__printer_papsize_A2]"
        Case 9
            name = "[__printer_papsize_A3]"
        Case 10, 11
            name = "[__printer_papsize_A4]"
        Case Else
            name = "[__printer_papsize_DEF]"
        End Select
    End If
    If Len(name) = 0 Then
        name = "[__printer_prname]"
    End If
    GetPrinter = name
End Function

' The Windows paper code of a paper size index.
Function GetPaperSize(paperSize As Long) As Long
    Select Case paperSize
    Case 0, 1
        GetPaperSize = 262
    Case 2
        GetPaperSize = 263
    Case 3
        GetPaperSize = 24
    Case 4
        GetPaperSize = 25
    Case 5
        GetPaperSize = 26
    Case 6
        GetPaperSize = 260
    Case 7
        GetPaperSize = 261
    Case 8
        GetPaperSize = 66
    Case 9
        GetPaperSize = 8
    Case 10
        GetPaperSize = 9
    Case 11
        GetPaperSize = 77
    Case Else
        GetPaperSize = 9
    End Select
End Function

' The paper size index of a drawing sheet's own size.
Function SheetPaperSize(sheetSize As Long) As Long
    Select Case sheetSize
    Case 6, 7
        SheetPaperSize = 10
    Case 8
        SheetPaperSize = 9
    Case 9
        SheetPaperSize = 8
    Case 10
        SheetPaperSize = 7
    Case 11
        SheetPaperSize = 6
    Case Else
        SheetPaperSize = sheetSize
    End Select
End Function

Function WithSelection(file As String, cfgOrSheet As String) As String
    If Len(cfgOrSheet) > 0 Then
        WithSelection = file & "' (" & cfgOrSheet & ")"
    Else
        WithSelection = file & "'"
    End If
End Function

Sub PrintDocument(docFileName As String, docCfgOrSheet As String, copies As Long)
    Dim fileExt As String
    Dim docType As Long
    Dim errors As Variant
    Dim request As Object
    Dim sheets As Variant
    Dim sheet As Variant
    Dim sheetNumber As Long
    Dim sheetSize As Long
    Dim sheetWidth As Double
    Dim sheetHeight As Double
    Dim printerName As String
    Dim pages As String
    Dim paperSize As Long
    Dim orientation As Long
    Dim useSheetInfo As Boolean
    Dim messages As Variant
    Dim message As Variant
    Dim text As String
    fileExt = FileExtension(docFileName)
    docType = DocTypeOf(fileExt)
    If docType = kxDocImport Then
        If Not bIsSupportedExtension(fileExt) Then
            Log "The file extension '" & fileExt & "' is not supported."
            Exit Sub
        End If
        errors = 0
        Set doc = kxApp.LoadFile4(docFileName, "", errors)
    Else
        Set request = kxApp.GetOpenDocRequest(docFileName)
        request.ReadOnly = True
        request.Silent = True
        request.IgnoreHiddenComponents = True
        Set doc = kxApp.OpenDoc7(request)
        errors = request.Error
    End If
    If (errors And 8) <> 0 Then
        Log "Document '" & docFileName & "' is future version."
        Exit Sub
    End If
    If doc Is Nothing Or errors <> 0 Then
        Log "Failed to open document '" & docFileName & "'. Error code: " & CStr(errors)
        Exit Sub
    End If
    docType = doc.DocType
    If docType <> kxDocDrawing And Len(docCfgOrSheet) > 0 Then
        doc.ShowConfiguration docCfgOrSheet
    End If

    useSheetInfo = ToBool("[__printer_usedrwnfo]")
    paperSize = ToLong("[__printer_defpapsize]")
    orientation = ToLong("[__printer_deforientation]") + 1
    If docType = kxDocDrawing Then
        printerName = GetPrinter(paperSize)
    Else
        printerName = "[__printer_papsize_DEF]"
        If Len(printerName) = 0 Then
            printerName = "[__printer_prname]"
        End If
    End If

    pages = ""
    If docType = kxDocDrawing And Len(docCfgOrSheet) > 0 Then
        sheets = doc.SheetNames
        sheetNumber = 0
        For Each sheet In sheets
            sheetNumber = sheetNumber + 1
            If sheet = docCfgOrSheet Then
                pages = CStr(sheetNumber)
            End If
        Next
        If useSheetInfo Then
            doc.SheetPaper docCfgOrSheet, sheetSize, sheetWidth, sheetHeight
            paperSize = SheetPaperSize(sheetSize)
            printerName = GetPrinter(paperSize)
            If sheetHeight > sheetWidth Then
                orientation = 1
            Else
                orientation = 2
            End If
        End If
    End If
    If Len(printerName) = 0 Then
        Log "Could not print document '" & WithSelection(docFileName, docCfgOrSheet) & ". No printer was selected."
        kxApp.QuitDoc doc.GetPathName
        Exit Sub
    End If

    If ToLong("[__printer_margintype]") = 0 Then
        doc.SetMargins -1, -1, -1, -1
    Else
        doc.SetMargins CLng("[__printer_margintop]") / 1000, CLng("[__printer_marginbottom]") / 1000, CLng("[__printer_marginleft]") / 1000, CLng("[__printer_marginright]") / 1000
    End If
    Dim header(2) As String
    Dim footer(2) As String
    If ToLong("[__printer_headertype]") = 2 Then
        header(0) = "[__printer_headerleft]"
        header(1) = "[__printer_headercenter]"
        header(2) = "[__printer_headerright]"
    End If
    If ToLong("[__printer_footertype]") = 2 Then
        footer(0) = "[__printer_footerleft]"
        footer(1) = "[__printer_footercenter]"
        footer(2) = "[__printer_footerright]"
    End If
    doc.SetHeaderFooter header(0), header(1), header(2), footer(0), footer(1), footer(2)

    If Not doc.SetPrinter(printerName) Then
        Log "The printer '" & printerName & "' for the Document  '" & docFileName & "' is not a valid printer."
        kxApp.QuitDoc doc.GetPathName
        Exit Sub
    End If
    doc.PageSetup GetPaperSize(paperSize), orientation, ToBool("[__printer_scalefit]"), ToLong("[__printer_scalevalue]")

    kxApp.ClearErrorMessages
    doc.PrintOut2 pages, copies, printerName, ""
    messages = kxApp.ErrorMessages
    text = ""
    For Each message In messages
        text = text & message & vbCrLf
    Next
    If Len(text) > 0 Then
        Log "Could not print file '" & docFileName & "'. The following errors occured: " & vbCrLf & text
    End If
    kxApp.QuitDoc doc.GetPathName
End Sub

Sub main()
    Dim docFileName As String
    Dim docCfgOrSheet As String
    Dim copies As Long
    Set kxApp = Application.Krdx
    docFileName = "<Filepath>"
    docCfgOrSheet = "<SelCfgOrSheet>"
    copies = ToLong("[__printer_copycount]")
    If copies = 0 Then
        copies = 1
    End If
    On Error Resume Next
    PrintDocument docFileName, docCfgOrSheet, copies
    If Err.Number <> 0 Then
        Log "Error while printing file '" & docFileName & "': " & vbCrLf & "An unexpected error occurred while executing the generated script. Script syntax error?" & vbCrLf & "Error number: " & CStr(Err.Number) & vbCrLf & "Error description: '" & Err.Description & "'" & vbCrLf
        Err.Clear
    End If
End Sub
