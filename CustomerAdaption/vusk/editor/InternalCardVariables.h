// The CAD application's own card variables, which the editors never offer.
#pragma once

#include <afx.h>

// Compared without regard to case.
bool gbIsInternalCardVariable(const CString &sName);
