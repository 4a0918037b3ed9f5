/*
 * Provides run-time type checks through CRuntimeClass records linked from derived class to base.
 */
#include <afx.h>

// The root has no base, which ends the walk in IsDerivedFrom; schema 0xFFFF marks a class as not
// serializable.
CRuntimeClass CObject::classCObject = {"CObject", sizeof(CObject), 0xFFFF, nullptr, nullptr};

CObject *CRuntimeClass::CreateObject() const
{
    return m_pfnCreateObject ? m_pfnCreateObject() : nullptr;
}

BOOL CRuntimeClass::IsDerivedFrom(const CRuntimeClass *pBaseClass) const
{
    // Compares record addresses, not names, and starts at the class itself, so a class counts as
    // derived from itself.
    for (const CRuntimeClass *pClass = this; pClass; pClass = pClass->m_pBaseClass) {
        if (pClass == pBaseClass)
            return TRUE;
    }
    return FALSE;
}

CRuntimeClass *CObject::GetRuntimeClass() const
{
    return &classCObject;
}

void CObject::Serialize(CArchive &)
{
}

BOOL CObject::IsKindOf(const CRuntimeClass *pClass) const
{
    return GetRuntimeClass()->IsDerivedFrom(pClass);
}

BOOL CObject::IsSerializable() const
{
    return GetRuntimeClass()->m_wSchema != 0xFFFF;
}

CObject *AfxDynamicDownCast(CRuntimeClass *pClass, CObject *pObject)
{
    return pObject && pObject->IsKindOf(pClass) ? pObject : nullptr;
}

IMPLEMENT_DYNAMIC(CStringList, CObject)
