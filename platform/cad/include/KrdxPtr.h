// The CAD application's interfaces with the compiler's COM support smart pointers: IKrdxPtr,
// IKrdxDocumentPtr, ... (the header generated from Krdx.idl declares the interfaces and ids).
#pragma once

#include <comdef.h>

#include "Krdx.h"

_COM_SMARTPTR_TYPEDEF(IKrdx, __uuidof(IKrdx));
_COM_SMARTPTR_TYPEDEF(IKrdxFrame, __uuidof(IKrdxFrame));
_COM_SMARTPTR_TYPEDEF(IKrdxOpenRequest, __uuidof(IKrdxOpenRequest));
_COM_SMARTPTR_TYPEDEF(IKrdxDocument, __uuidof(IKrdxDocument));
_COM_SMARTPTR_TYPEDEF(IKrdxModelDoc, __uuidof(IKrdxModelDoc));
_COM_SMARTPTR_TYPEDEF(IKrdxModelView, __uuidof(IKrdxModelView));
_COM_SMARTPTR_TYPEDEF(IKrdxConfiguration, __uuidof(IKrdxConfiguration));
_COM_SMARTPTR_TYPEDEF(IKrdxConfigurationManager, __uuidof(IKrdxConfigurationManager));
_COM_SMARTPTR_TYPEDEF(IKrdxFeature, __uuidof(IKrdxFeature));
_COM_SMARTPTR_TYPEDEF(IKrdxFlatPatternFolder, __uuidof(IKrdxFlatPatternFolder));
_COM_SMARTPTR_TYPEDEF(IKrdxFeatureManager, __uuidof(IKrdxFeatureManager));
_COM_SMARTPTR_TYPEDEF(IKrdxSheet, __uuidof(IKrdxSheet));
_COM_SMARTPTR_TYPEDEF(IKrdxViewItem, __uuidof(IKrdxViewItem));
_COM_SMARTPTR_TYPEDEF(IKrdxDrawingView, __uuidof(IKrdxDrawingView));
_COM_SMARTPTR_TYPEDEF(IKrdxDrawing, __uuidof(IKrdxDrawing));
_COM_SMARTPTR_TYPEDEF(IKrdxTesting, __uuidof(IKrdxTesting));
