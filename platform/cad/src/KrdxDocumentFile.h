// The application's document files (parts, assemblies, drawings): a small text format of ours.
//
//   KRDX document 1
//   type part|assembly|drawing
//   configuration "Default"          configurations, the first is active
//   flatpattern "Flat1"              sheet-metal flat patterns of a part
//   view "Isometric"                 model views (windows); one "Default" view when none
//   reference "..\Parts\shaft.kdxprt" documents an assembly or a drawing refers to
//   component "Bolt^gearbox"         virtual components of an assembly
//   sheet "Sheet1" A3                drawing sheets with their paper (A4L A4 A3 A2 A1 A0 A B C D E)
//   drawingview "Sheet1" "Front"     views placed on a sheet
//   item "Sheet1" "Front" "D1" "D1"  annotation items of a view: name and text
//
// Lines starting with # are comments; names with blanks are quoted. A version above 1 is a file of
// a future version.
#pragma once

#include <string>
#include <vector>

namespace krdx {

struct DrawingItem {
    std::wstring name, text;
};

struct DrawingView {
    std::wstring name;
    std::vector<DrawingItem> items;
};

struct DrawingSheet {
    std::wstring name;
    std::wstring paper;       // as written: A4L, A3, ...
    long paperSize = 12;      // the print template's sheet size codes: 0-5 A-E, 6 A4 landscape,
                              // 7 A4 portrait, 8 A3, 9 A2, 10 A1, 11 A0, 12 user defined
    double width = 0, height = 0;  // millimetres
    std::vector<DrawingView> views;
};

struct DocumentModel {
    long type = 0;  // KrdxDocumentType
    std::vector<std::wstring> configurations;
    std::vector<std::wstring> flatPatterns;
    std::vector<std::wstring> modelViews;
    std::vector<std::wstring> references;
    std::vector<std::wstring> components;
    std::vector<DrawingSheet> sheets;
};

// The document type of a file from its extension (kdxprt/prt, kdxasm/asm, kdxdrw/drw), 0 otherwise.
long DocumentTypeOfPath(const std::wstring &path);

// Reads a document file; error receives KrdxFileError bits (0 on success).
DocumentModel ReadDocumentFile(const std::wstring &path, long *error);
// The model as file text (UTF-8).
std::string DocumentFileText(const DocumentModel &model);
// A document made from an imported file: a part with one configuration.
DocumentModel ImportedModel();

} // namespace krdx
