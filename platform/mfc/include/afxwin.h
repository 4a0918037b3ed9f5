// MFC's application framework: the core, the application object and module state, and the
// window classes.
#pragma once

#include "afx.h"
#include "afxwinapp_.h"
#include "afxtypes_.h"
#include "afxmsg_.h"
#include "afxhandlemap_.h"
#include "afxgdi_.h"
#include "afxmenu_.h"
#include "afxwnd_.h"
#include "afxdialog_.h"
#include "afxdd_.h"
#include "afxctrl_.h"
#include "afxmsgbox_.h"
