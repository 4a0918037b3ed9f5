/*
 * Pairs format codes with the names shown for them, and cuts a file extension out of such a name.
 * The table feeds a map that is built once and handed out by reference, so an entry one caller
 * adds or changes is seen by later callers.
 */
#include "OutputFormatNames.h"
#include "HarnockStrings.h"

const OutputFormat gaOutputFormats[23] = {
    {0, 57, L"<Prompt the user>"},
    {1, 185, L"3D PDF - MBD (*.pdf)"},
    {2, 58, L"3D XML (*.3dxml)"},
    {3, 59, L"ACIS (*.sat)"},
    {4, 60, L"Adobe Illustrator (*.ai)"},
    {5, 61, L"Adobe PDF (*.pdf)"},
    {6, 62, L"Adobe Photoshop (*.psd)"},
    {7, 63, L"Brevik Graphics (*.cgr)"},
    {8, 64, L"DXF Format (*.dxf)"},
    {9, 65, L"DWG Format (*.dwg)"},
    {10, 66, L"Pictova (*.pvprt; *.pvasm; *.pvdrw)"},
    {11, 67, L"HCG-File (*.hcg)"},
    {12, 68, L"HOOPS HSF (*.hsf)"},
    {13, 69, L"IGES (*.igs)"},
    {14, 70, L"JPEG (*.jpg)"},
    {15, 71, L"Microsoft XAML (*.xaml)"},
    {16, 72, L"Parasolid (*.x_t)"},
    {17, 73, L"Parasolid Binary (*.x_b)"},
    {18, 142, L"STEP (*.step)"},
    {19, 74, L"STL (*.stl)"},
    {20, 75, L"TIF (*.tif)"},
    {21, 77, L"VDAFS (*.vda)"},
    {22, 78, L"VRML (*.wrl)"},
};

// Built on first use rather than during the DLL's static initialisation: localising loads the
// text library, which must not happen under the loader lock.
std::map<long, CString> &OutputFormatNames()
{
    // Should a lookup throw while this is built, nothing is kept and the next call builds it
    // again.
    static std::map<long, CString> names = [] {
        std::map<long, CString> built;
        for (const OutputFormat &format : gaOutputFormats)
            built[format.code] = gsHarnockText(format.stringId, format.defaultName);
        return built;
    }();
    return names;
}

CString gsFormatExtension(const CString &displayName)
{
    int start = displayName.Find(L"(*");
    if (start < 0)
        return CString();
    start += 2;
    // A semicolon ends the first of several extensions, a bracket a single one: in "TIF (*.tif)"
    // start is 6 and end 10, giving ".tif".
    int end = displayName.Find(L';', start);
    if (end < 0)
        end = displayName.Find(L')', start);
    // With neither closing character, the rest of the name is taken.
    return end < 0 ? displayName.Mid(start) : displayName.Mid(start, end - start);
}
