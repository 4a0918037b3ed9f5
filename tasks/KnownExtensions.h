#pragma once
// The file extensions the task add-in recognises: bare texts without the dot, compared ignoring
// case. "theme.xml" is the ending of a 3D PDF theme's file name, not an extension after a dot.
namespace KnownExtensions
{
constexpr wchar_t EXT_3DM[] = L"3dm";
constexpr wchar_t EXT_THEME_XML[] = L"theme.xml";
constexpr wchar_t EXT_AI[] = L"ai";
constexpr wchar_t EXT_ASMDOT[] = L"asmdot";
constexpr wchar_t EXT_ASM[] = L"asm";
constexpr wchar_t EXT_KDXASM[] = L"kdxasm";
constexpr wchar_t EXT_BDF[] = L"bdf";
constexpr wchar_t EXT_BRD[] = L"brd";
constexpr wchar_t EXT_CGR[] = L"cgr";
constexpr wchar_t EXT_CKD[] = L"ckd";
constexpr wchar_t EXT_DRW[] = L"drw";
constexpr wchar_t EXT_KDXDRW[] = L"kdxdrw";
constexpr wchar_t EXT_DRWDOT[] = L"drwdot";
constexpr wchar_t EXT_DWG[] = L"dwg";
constexpr wchar_t EXT_DXF[] = L"dxf";
constexpr wchar_t EXT_EMN[] = L"emn";
constexpr wchar_t EXT_IAM[] = L"iam";
constexpr wchar_t EXT_IDB[] = L"idb";
constexpr wchar_t EXT_IGES[] = L"iges";
constexpr wchar_t EXT_IGS[] = L"igs";
constexpr wchar_t EXT_IPT[] = L"ipt";
constexpr wchar_t EXT_LFP[] = L"lfp";
constexpr wchar_t EXT_PAR[] = L"par";
constexpr wchar_t EXT_PRT[] = L"prt";
constexpr wchar_t EXT_KDXPRT[] = L"kdxprt";
constexpr wchar_t EXT_PRTDOT[] = L"prtdot";
constexpr wchar_t EXT_PSD[] = L"psd";
constexpr wchar_t EXT_PSM[] = L"psm";
constexpr wchar_t EXT_SAT[] = L"sat";
constexpr wchar_t EXT_KDXLFP[] = L"kdxlfp";
constexpr wchar_t EXT_STEP[] = L"step";
constexpr wchar_t EXT_STL[] = L"stl";
constexpr wchar_t EXT_STP[] = L"stp";
constexpr wchar_t EXT_VDA[] = L"vda";
constexpr wchar_t EXT_WRL[] = L"wrl";
constexpr wchar_t EXT_XAS[] = L"xas";
constexpr wchar_t EXT_XMT_BIN[] = L"xmt_bin";
constexpr wchar_t EXT_XMT_TXT[] = L"xmt_txt";
constexpr wchar_t EXT_XPR[] = L"xpr";
constexpr wchar_t EXT_X_B[] = L"x_b";
constexpr wchar_t EXT_X_T[] = L"x_t";
} // namespace KnownExtensions

// The text after the last "." of a name or path; the whole text when it holds no ".".
const wchar_t *gpFindExtensionTail(const wchar_t *name);
// Whether a file may be a source of a task of the given type (1 convert, 2 print); every file
// is a source of any other type.
bool gbIsSupportedSourceFile(const wchar_t *name, long mode);
// Whether the last component of a path has no extension.
bool gbHasNoExtension(const wchar_t *path);
// Whether a name has one of the CAD application's native extensions (part, assembly, drawing).
bool gbIsNativeCadExtension(const wchar_t *name);
