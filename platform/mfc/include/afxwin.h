// MFC's application framework: the core, the application object and module state, and the
// window classes.
#pragma once

#include "afx.h"
#include "afxwinapp_.h"
