' KADRIX 2025 - Default Convert Task Script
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
Const ForAppending = 8
Const TriStateDefault = -2

Dim kxApp As Object
Dim varDictionary As Object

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
    Dim fso As Object
    Dim stream As Object
    folder = "[ErrorLogPath]"
    Do While Len(folder) > 0 And Mid(folder, 1, 1) = "\"
        folder = Mid(folder, 2)
    Loop
    If PathIsRelativeW(StrPtr(folder)) <> 0 Then
        folder = PathAppend("<VaultPath>", folder)
    End If
    SHCreateDirectoryExW 0, StrPtr(folder), 0
    Set fso = CreateObject("Scripting.FileSystemObject")
    Set stream = fso.OpenTextFile(PathAppend(folder, "<TaskInstanceGuid>.log"), ForAppending, True, TriStateDefault)
    stream.WriteLine message
    stream.Close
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

Function FileTitle(fileName As String) As String
    Dim name As String
    Dim ext As String
    name = Mid(fileName, InStrRev(fileName, "\") + 1)
    ext = FileExtension(name)
    If Len(ext) > 0 Then
        FileTitle = Mid(name, 1, Len(name) - Len(ext) - 1)
    Else
        FileTitle = name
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

' The output extension of a format's display name for a document type: the pattern at the
' type's position between the brackets, "*." when there are fewer; without the leading "*".
Function GetExtension(docType As Long, formatName As String) As String
    Dim opening As Long
    Dim closing As Long
    Dim patterns As Variant
    Dim pattern As String
    opening = InStr(formatName, "(")
    closing = InStrRev(formatName, ")")
    pattern = "*."
    If opening > 0 And closing > opening Then
        patterns = Split(Mid(formatName, opening + 1, closing - opening - 1), ";")
        If docType >= 1 And docType - 1 <= UBound(patterns) Then
            pattern = Trim(patterns(docType - 1))
        ElseIf UBound(patterns) = 0 Then
            pattern = Trim(patterns(0))
        End If
    End If
    If Mid(pattern, 1, 1) = "*" Then
        pattern = Mid(pattern, 2)
    End If
    GetExtension = pattern
End Function

Function Is3DPdf(formatName As String) As Boolean
    Is3DPdf = (Mid(formatName, 1, 12) = "3D PDF - MBD")
End Function

Sub FillVarDictionary()
    Set varDictionary = CreateObject("Scripting.Dictionary")
    varDictionary.CompareMode = 1
<VarReplacerScript>
End Sub

' A configuration or sheet name placed into a file name: without separators and "..", it cannot
' leave the folder.
Function NamePart(value As String) As String
    Dim part As String
    part = Replace(Replace(value, "\", ""), "/", "")
    Do While InStr(part, "..") > 0
        part = Replace(part, "..", "")
    Loop
    NamePart = part
End Function

' A card value placed into a file name: its separators lead into folders below the output's, its
' "." and ".." steps are dropped, so that it cannot leave the folder.
Function FolderPart(value As String) As String
    Dim parts As Variant
    Dim part As Variant
    Dim result As String
    parts = Split(Replace(value, "/", "\"), "\")
    result = ""
    For Each part In parts
        If part <> "" And part <> "." And part <> ".." Then
            If Len(result) > 0 Then
                result = result & "\"
            End If
            result = result & part
        End If
    Next
    FolderPart = result
End Function

' The path with its "." and ".." segments resolved; "" when a ".." would climb above its start.
Function ResolvedPath(path As String) As String
    Dim parts As Variant
    Dim part As Variant
    Dim result As String
    Dim started As Boolean
    parts = Split(Replace(path, "/", "\"), "\")
    result = ""
    started = False
    For Each part In parts
        If part = ".." Then
            If InStrRev(result, "\") = 0 Then
                ResolvedPath = ""
                Exit Function
            End If
            result = Mid(result, 1, InStrRev(result, "\") - 1)
        ElseIf part <> "." Then
            If started Then
                result = result & "\" & part
            Else
                result = part
                started = True
            End If
        End If
    Next
    ResolvedPath = result
End Function

Function IsBelowVaultRoot(fullPath As String) As Boolean
    Dim root As String
    root = LCase(PathAppend("<VaultPath>", "")) & "\"
    IsBelowVaultRoot = (LCase(Mid(fullPath, 1, Len(root))) = root)
End Function

' Replaces %Name% by the card value of the configuration ("@" for the file itself).
Function ReplaceVarTags(fileName As String, conf As String) As String
    Dim result As String
    Dim key As String
    Dim values As Object
    Dim name As Variant
    Dim separatorFirst As Boolean
    result = fileName
    key = conf
    If Len(key) = 0 Or key = "All sheets" Or key = "All" Then
        key = "@"
    End If
    If varDictionary.Exists(key) Then
        Set values = varDictionary.Item(key)
        For Each name In values.Keys
            result = Replace(result, "%" & name & "%", FolderPart(CStr(values.Item(name))), 1, -1, 1)
        Next
    End If
    separatorFirst = (Mid(result, 1, 1) = "\" Or Mid(result, 1, 1) = "/")
    Do While InStr(result, "\\") > 0
        result = Replace(result, "\\", "\")
    Loop
    Do While InStr(result, "//") > 0
        result = Replace(result, "//", "/")
    Loop
    If separatorFirst Then
        result = Mid(result, 1, 1) & result
    End If
    ReplaceVarTags = result
End Function

Function GetFullFileName(fileName As String, conf As String, index As Long, itemCount As Long) As String
    Dim name As String
    Dim cleanConf As String
    Dim ext As String
    Dim i As Long
    Dim ch As String
    Dim result As String
    cleanConf = NamePart(conf)
    name = Replace(fileName, "<Configuration>", cleanConf)
    If name = fileName And itemCount > 0 Then
        ext = FileExtension(name)
        If Len(ext) > 0 Then
            name = Mid(name, 1, Len(name) - Len(ext) - 1) & "_" & CStr(index) & "." & ext
        Else
            name = name & "_" & CStr(index)
        End If
    End If
    name = ReplaceVarTags(name, conf)
    result = ""
    For i = 1 To Len(name)
        ch = Mid(name, i, 1)
        Select Case ch
        Case "<", ">", "*", "?", """", "|"
        Case ":"
            If i <= 2 Then
                result = result & ch
            End If
        Case Else
            result = result & ch
        End Select
    Next i
    ' An output outside the vault is refused: "" tells the caller not to save.
    If Not IsBelowVaultRoot(ResolvedPath(result)) Then
        Log "The output '" & result & "' lies outside the vault's root folder '<VaultPath>' and was not written."
        GetFullFileName = ""
        Exit Function
    End If
    result = ResolvedPath(result)
    If InStrRev(result, "\") > 1 Then
        SHCreateDirectoryExW 0, StrPtr(Mid(result, 1, InStrRev(result, "\") - 1)), 0
    End If
    GetFullFileName = result
End Function

Sub SetConversionOptions(ext As String)
    Select Case LCase(ext)
    Case ".pdf"
        kxApp.SetExportOption "PdfInColor", ToBool("[PdfInColor]")
        kxApp.SetExportOption "PdfEmbedFonts", ToBool("[PdfEmbedFonts]")
        kxApp.SetExportOption "PdfHighQuality", ToBool("[PdfHighQuality]")
        kxApp.SetExportOption "PdfPrintHeaderFooter", ToBool("[PdfPrintHeaderFooter]")
        kxApp.SetExportOption "PdfUsePrinterLineWeights", ToBool("[PdfUsePrinterLineWeights]")
    Case ".igs"
        kxApp.SetExportOption "IgesExportSolidSurface", ToBool("[IgesExportSolidSurface]")
        kxApp.SetExportOption "IgesRepresentation", ToLong("[IgesRepresentation]")
        kxApp.SetExportOption "IgesExportWireframe", ToBool("[IgesExportWireframe]")
        kxApp.SetExportOption "IgesCurveRepresentation", ToLong("[IgesCurveRepresentation]")
        kxApp.SetExportOption "IgesSystem", ToLong("[IgesSystem]")
        kxApp.SetExportOption "IgesExportFreeCurves", ToBool("[IgesExportFreeCurves]")
        kxApp.SetExportOption "IgesExportSketchEntities", ToBool("[IgesExportSketchEntities]")
        kxApp.SetExportOption "IgesHighCurveAccuracy", ToBool("[IgesHighCurveAccuracy]")
        kxApp.SetExportOption "IgesComponentsIntoOneFile", ToBool("[IgesComponentsIntoOneFile]")
        kxApp.SetExportOption "IgesFlattenAssemblyHierarchy", ToBool("[IgesFlattenAssemblyHierarchy]")
    Case ".sat"
        kxApp.SetExportOption "AcisGeometry", ToLong("[AcisGeometry]")
        kxApp.SetExportOption "AcisVersion", ToLong("[AcisVersion]")
        kxApp.SetExportOption "AcisOutputAsUnit", ToLong("[AcisOutputAsUnit]")
    Case ".step"
        kxApp.SetExportOption "StepGeometry", ToLong("[StepGeometry]")
        kxApp.SetExportOption "StepVersion", ToLong("[StepVersion]")
    Case ".x_t", ".x_b"
        kxApp.SetExportOption "ParasolidVersion", ToLong("[ParasolidVersion]")
        kxApp.SetExportOption "ParasolidFlattenHierarchy", ToBool("[ParasolidFlattenHierarchy]")
    Case ".wrl"
        kxApp.SetExportOption "VrmlOutputAsUnit", ToLong("[VrmlOutputAsUnit]")
        kxApp.SetExportOption "VrmlSaveAssemblyAsOneFile", ToBool("[VrmlSaveAssemblyAsOneFile]")
    Case ".stl"
        kxApp.SetExportOption "StlOutputAs", ToLong("[StlOutputAs]")
        kxApp.SetExportOption "StlOutputAsUnit", ToLong("[StlOutputAsUnit]")
        kxApp.SetExportOption "StlQuality", ToLong("[StlQuality]")
        kxApp.SetExportOption "StlDontTranslatePositive", ToBool("[StlDontTranslatePositive]")
        kxApp.SetExportOption "StlComponentsIntoOneFile", ToBool("[StlComponentsIntoOneFile]")
        kxApp.SetExportOption "StlCheckForInterferences", ToBool("[StlCheckForInterferences]")
    Case ".tif", ".psd"
        kxApp.SetExportOption "TifImageType", ToLong("[TifImageType]")
        kxApp.SetExportOption "TifCompressionScheme", ToLong("[TifCompressionScheme]")
    Case ".pvprt", ".pvasm", ".pvdrw"
        kxApp.SetExportOption "PvdrwOkayToMeasure", ToBool("[PvdrwOkayToMeasure]")
        kxApp.SetExportOption "PvdrwAllowExportOfSTL", ToBool("[PvdrwAllowExportOfSTL]")
        kxApp.SetExportOption "PvdrwSaveShadedData", ToBool("[PvdrwSaveShadedData]")
        kxApp.SetExportOption "PvdrwSaveBOM", ToBool("[PvdrwSaveBOM]")
        kxApp.SetExportOption "PvdrwSaveMotionStudies", ToBool("[PvdrwSaveMotionStudies]")
        kxApp.SetExportOption "PvdrwSaveMotionStudiesToAllConfs", ToBool("[PvdrwSaveMotionStudiesToAllConfs]")
        kxApp.SetExportOption "PvdrwRecalcMotionStudies", ToBool("[PvdrwRecalcMotionStudies]")
    Case ".dwg", ".dxf"
        kxApp.SetExportOption "Dxf_Version", ToLong("[Dxf_Version]")
        kxApp.SetExportOption "Dxf_Font", ToLong("[Dxf_Font]")
        kxApp.SetExportOption "Dxf_Line_Style", ToLong("[Dxf_Line_Style]")
        kxApp.SetExportOption "Dxf_Enable_Endpoint_Merging", ToBool("[Dxf_Enable_Endpoint_Merging]")
        kxApp.SetExportOption "Dxf_High_Quality", ToBool("[Dxf_High_Quality]")
        kxApp.SetExportOption "Dxf_End_Point_Merging", ToLong("[Dxf_End_Point_Merging]")
        kxApp.SetExportOption "Dxf_Splines_Export", ToLong("[Dxf_Splines_Export]")
        If ToBool("[EnableMapFile]") Then
            kxApp.SetExportOption "MapFilePath", "[MapFilePath]"
            kxApp.SetExportOption "EnableMapFile", True
        Else
            kxApp.SetExportOption "EnableMapFile", False
        End If
    End Select
End Sub

' The output names of one save: the first pattern, and the second one when it is set.
Sub SaveOutputs(doc As Object, docType As Long, modelName As String, modelExt As String, ext As String, conf As String, index As Long, itemCount As Long)
    Dim pattern As String
    Dim first As String
    Dim second As String
    pattern = Replace(Replace("[OutputPath]", "<Filename>", modelName), "<Extension>", modelExt)
    first = GetFullFileName(pattern & ext, conf, index, itemCount)
    If Len(first) > 0 Then
        DoSave doc, docType, first, ext
    End If
    pattern = "[OutputPath2]"
    If Len(pattern) > 0 Then
        pattern = Replace(Replace(pattern, "<Filename>", modelName), "<Extension>", modelExt)
        second = GetFullFileName(pattern & ext, conf, index, itemCount)
        If Len(second) > 0 Then
            DoSave doc, docType, second, ext
        End If
    End If
End Sub

Sub DoSave(doc As Object, docType As Long, target As String, ext As String)
    Dim errors As Variant
    Dim warnings As Variant
    Dim ok As Boolean
    If (LCase(ext) = ".dxf" Or LCase(ext) = ".dwg") And docType = kxDocPart And ToLong("[SheetMetalExportAs]") = 1 Then
        If Not CBool("<Supported_2018KX>") Then
            Log "Unsupported KADRIX version found on the task host "
            Exit Sub
        End If
        ok = doc.ExportFlatPatterns(target, ToLong("[SheetMetalOptions]"))
    ElseIf LCase(ext) = ".step" And "[StepVersion]" = "242" Then
        ok = doc.PublishStep242(Mid(target, 1, Len(target) - Len(ext)) & ".stp")
    Else
        errors = 0
        warnings = 0
        ok = doc.SaveAs(target, 0, errors, warnings)
    End If
    If Not ok Then
        Log "Failed to save '" & target & "'. Error code: " & CStr(errors) & ". Documents with OLE objects may not be saved in every format."
    End If
End Sub

' Each way a 3D PDF can fail is logged with its own text.
Sub Publish3DPdf(doc As Object, docType As Long, file As String, modelName As String, modelExt As String, ext As String)
    Dim theme As String
    Dim checks As Long
    Dim views As Long
    Dim pattern As String
    Dim target As String
    If Not CBool("<Supported_2017KX>") Then
        Log "Unsupported KADRIX version found on the task host "
        Exit Sub
    End If
    If docType = kxDocPart Then
        theme = "[Part3DPDFThemePath]"
        checks = ToLong("[PartThemeAndViewsChecks]")
        views = ToLong("[PartPrimaryViews]")
    Else
        theme = "[Asm3DPDFThemePath]"
        checks = ToLong("[AsmThemeAndViewsChecks]")
        views = ToLong("[AsmPrimaryViews]")
    End If
    If (checks And 2) = 0 Then
        views = 0
    End If
    If Len(theme) > 0 And Not CreateObject("Scripting.FileSystemObject").FileExists(theme) Then
        Log "The 3D PDF theme '" & theme & "' for '" & file & "' was not found."
        Exit Sub
    End If
    pattern = Replace(Replace("[OutputPath]", "<Filename>", modelName), "<Extension>", modelExt)
    target = GetFullFileName(pattern & ext, "", 0, 0)
    If Len(target) = 0 Then
        Exit Sub
    End If
    If Not doc.Publish3DPdf(target, theme, views, (checks And 4) <> 0) Then
        Log "Failed to publish the 3D PDF '" & target & "' of '" & file & "'." & ApplicationErrors()
        Exit Sub
    End If
    pattern = "[OutputPath2]"
    If Len(pattern) > 0 Then
        pattern = Replace(Replace(pattern, "<Filename>", modelName), "<Extension>", modelExt)
        target = GetFullFileName(pattern & ext, "", 0, 0)
        If Len(target) > 0 Then
            If Not doc.Publish3DPdf(target, theme, views, (checks And 4) <> 0) Then
                Log "Failed to publish the second 3D PDF '" & target & "' of '" & file & "'." & ApplicationErrors()
            End If
        End If
    End If
End Sub

' The application's error messages, each on a line of its own, cleared for the next call.
Function ApplicationErrors() As String
    Dim message As Variant
    Dim text As String
    text = ""
    For Each message In kxApp.ErrorMessages
        text = text & vbCrLf & message
    Next
    kxApp.ClearErrorMessages
    ApplicationErrors = text
End Function

Sub ConvertSheets(doc As Object, file As String, modelName As String, modelExt As String, ext As String)
    Dim outputSheets As Long
    Dim fileSheets As Long
    Dim names As Variant
    Dim chosen As String
    Dim name As Variant
    Dim count As Long
    Dim index As Long
    Dim current As String
    outputSheets = ToLong("[OutputSheets]")
    fileSheets = ToLong("[FileSheets]")
    names = doc.SheetNames
    current = doc.CurrentSheetName
    chosen = ""
    count = 0
    For Each name In names
        If (outputSheets And 2) <> 0 Or ((outputSheets And 4) <> 0 And name = current) Or ((outputSheets And 8) <> 0 And name Like "[NamedSheet]") Then
            chosen = chosen & name & vbLf
            count = count + 1
        End If
    Next
    If count = 0 Then
        If (outputSheets And 8) <> 0 Then
            Log "Document '" & file & "' didn't contain any sheets named '" & "[NamedSheet]" & "'."
        End If
        Exit Sub
    End If
    ' The sheets to export are chosen before the save, all of them into one file for "All".
    If (fileSheets And 2) <> 0 Then
        kxApp.SetExportOption "ExportSheets", Replace(Mid(chosen, 1, Len(chosen) - 1), vbLf, ";")
        SaveOutputs doc, kxDocDrawing, modelName, modelExt, ext, "All", 0, 0
        Exit Sub
    End If
    index = 0
    For Each name In names
        If InStr(vbLf & chosen, vbLf & name & vbLf) > 0 Then
            doc.ActivateSheet name
            kxApp.SetExportOption "ExportSheets", CStr(name)
            SaveOutputs doc, kxDocDrawing, modelName, modelExt, ext, CStr(name), index, count
            index = index + 1
        End If
    Next
End Sub

Sub ConvertConfigurations(doc As Object, docType As Long, modelName As String, modelExt As String, ext As String)
    Dim outputConfs As Long
    Dim fileConfs As Long
    Dim names As Variant
    Dim name As Variant
    Dim chosen As String
    Dim count As Long
    Dim index As Long
    Dim current As String
    outputConfs = ToLong("[OutputConfs]")
    fileConfs = ToLong("[FileConfs]")
    names = doc.ConfigurationNames
    current = doc.ActiveConfigurationName
    chosen = ""
    count = 0
    For Each name In names
        If (outputConfs And 2) <> 0 Or ((outputConfs And 4) <> 0 And name = current) Or ((outputConfs And 8) <> 0 And LCase(name) Like LCase("[NamedConf]")) Then
            chosen = chosen & name & vbLf
            count = count + 1
        End If
    Next
    If count = 0 Or (fileConfs And 4) = 0 Then
        SaveOutputs doc, docType, modelName, modelExt, ext, current, 0, 0
        Exit Sub
    End If
    index = 0
    For Each name In names
        If InStr(vbLf & chosen, vbLf & name & vbLf) > 0 Then
            doc.ShowConfiguration name
            SaveOutputs doc, docType, modelName, modelExt, ext, CStr(name), index, count
            index = index + 1
        End If
    Next
End Sub

' The document, or Nothing after its failure was logged.
Function OpenDocument(docFileName As String) As Object
    Dim fileExt As String
    Dim errors As Variant
    Dim doc As Object
    Dim request As Object
    Set OpenDocument = Nothing
    fileExt = FileExtension(docFileName)
    If DocTypeOf(fileExt) = kxDocImport Then
        If Not bIsSupportedExtension(fileExt) Then
            Log "The file extension '" & fileExt & "' is not supported."
            Exit Function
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
    If (errors And 8) <> 0 Or doc Is Nothing Or errors <> 0 Then
        If (errors And 8) <> 0 Then
            Log "Document '" & docFileName & "' is future version."
        Else
            Log "Failed to open document '" & docFileName & "'. Error code: " & CStr(errors)
        End If
        If Not doc Is Nothing Then
            kxApp.QuitDoc doc.GetPathName
        End If
        Exit Function
    End If
    Set OpenDocument = doc
End Function

' Each document keeps its own state: a virtual component converted on the way has its own. Its
' options are restored and it is closed on every way out; an error goes on to main after that.
Sub Convert(docFileName As String)
    Dim doc As Object
    Dim savedOptions As String
    Dim number As Long
    Dim source As String
    Dim description As String
    Set doc = OpenDocument(docFileName)
    If doc Is Nothing Then
        Exit Sub
    End If
    savedOptions = kxApp.ExportOptions
    On Error Resume Next
    ConvertDocument doc, docFileName
    number = Err.Number
    source = Err.Source
    description = Err.Description
    On Error GoTo 0
    kxApp.ExportOptions = savedOptions
    kxApp.QuitDoc doc.GetPathName
    If number <> 0 Then
        Err.Raise number, source, description
    End If
End Sub

Sub ConvertDocument(doc As Object, docFileName As String)
    Dim docType As Long
    Dim errors As Variant
    Dim revision As Variant
    Dim modelName As String
    Dim modelExt As String
    Dim ext As String
    Dim formatName As String
    Dim component As Variant
    revision = Split(kxApp.AppRevisionNumber, ".")
    If CLng(revision(0)) >= 18 Then
        kxApp.AppGetFrame.KeepInvisible = True
    End If
    kxApp.ActivateDoc doc.GetPathName, errors
    docType = doc.DocType
    modelName = FileTitle(doc.GetPathName)
    modelExt = FileExtension(doc.GetPathName)
    formatName = "[FileFormat]"
    ext = GetExtension(docType, formatName)
    SetConversionOptions ext
    If Is3DPdf(formatName) Then
        If docType = kxDocDrawing Then
            Log "Drawings can not be saved as 3D PDF: '" & docFileName & "' is not supported."
        Else
            Publish3DPdf doc, docType, docFileName, modelName, modelExt, ext
        End If
    ElseIf docType = kxDocDrawing Then
        ConvertSheets doc, docFileName, modelName, modelExt, ext
    Else
        ConvertConfigurations doc, docType, modelName, modelExt, ext
    End If
    If docType = kxDocAssembly Then
        For Each component In doc.VirtualComponents
            Convert CStr(component)
        Next
    End If
End Sub

Sub main()
    Dim docFileName As String
    Set kxApp = Application.Krdx
    docFileName = "<Filepath>"
    On Error Resume Next
    FillVarDictionary
    Convert docFileName
    If Err.Number <> 0 Then
        Log "Error while converting file '" & docFileName & "': " & vbCrLf & "An unexpected error occurred while executing the generated script. Script syntax error?" & vbCrLf & "Error number: " & CStr(Err.Number) & vbCrLf & "Error description: '" & Err.Description & "'" & vbCrLf
        Err.Clear
    End If
End Sub
