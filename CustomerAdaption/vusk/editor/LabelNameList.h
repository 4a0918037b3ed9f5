// The label names of the action being edited: the action dialog fills it, the label editor adds
// to it and the jump editor offers its names as jump targets.
#pragma once

#include <afxcoll.h>

CStringList &goLabelNameList();
