// CObject and run-time class information: the root of MFC's class tree, with the
// DECLARE_/IMPLEMENT_DYNAMIC and DYNCREATE macros.
#pragma once

#include <windows.h>

// Gives each class that uses the macros a static CRuntimeClass record with its name, its size and
// a pointer to the record of its base, so that the records form a chain leading up the class tree.
// The virtual GetRuntimeClass returns the record of an object's real class, whatever type the
// pointer to it has. A DECLARE_ macro goes into the class body and needs the matching IMPLEMENT_
// macro in one source file, which defines what the first one declared.
class CObject;
class CArchive;

// A place in a collection; BEFORE_START_POSITION starts a map walk.
struct __POSITION {};
typedef __POSITION *POSITION;
#define BEFORE_START_POSITION ((POSITION)-1L)

struct CRuntimeClass
{
    const char *m_lpszClassName;
    int m_nObjectSize;
    UINT m_wSchema;
    // Null for a class set up with IMPLEMENT_DYNAMIC; IMPLEMENT_DYNCREATE stores the class's
    // static CreateObject here.
    CObject *(*m_pfnCreateObject)();
    CRuntimeClass *m_pBaseClass;

    CObject *CreateObject() const;
    BOOL IsDerivedFrom(const CRuntimeClass *pBaseClass) const;
};

class CObject
{
public:
    virtual CRuntimeClass *GetRuntimeClass() const;
    virtual ~CObject() = default;
    virtual void Serialize(CArchive &ar);

    BOOL IsKindOf(const CRuntimeClass *pClass) const;
    BOOL IsSerializable() const;

    static CRuntimeClass classCObject;

protected:
    CObject() = default;

private:
    CObject(const CObject &) = delete;
    CObject &operator=(const CObject &) = delete;
};

#define RUNTIME_CLASS(class_name) (&class_name::class##class_name)

// Leaves the class in its public section, so members that follow need their own access label to be
// private.
#define DECLARE_DYNAMIC(class_name) \
public: \
    static CRuntimeClass class##class_name; \
    CRuntimeClass *GetRuntimeClass() const override;

#define DECLARE_DYNCREATE(class_name) \
    DECLARE_DYNAMIC(class_name) \
    static CObject *CreateObject();

// The initialisers follow the order of the fields of CRuntimeClass and must change with it.
#define IMPLEMENT_RUNTIMECLASS(class_name, base_class_name, wSchema, pfnNew) \
    CRuntimeClass class_name::class##class_name = { \
        #class_name, sizeof(class_name), wSchema, pfnNew, RUNTIME_CLASS(base_class_name)}; \
    CRuntimeClass *class_name::GetRuntimeClass() const { return RUNTIME_CLASS(class_name); }

#define IMPLEMENT_DYNAMIC(class_name, base_class_name) \
    IMPLEMENT_RUNTIMECLASS(class_name, base_class_name, 0xFFFF, nullptr)

#define IMPLEMENT_DYNCREATE(class_name, base_class_name) \
    CObject *class_name::CreateObject() { return new class_name; } \
    IMPLEMENT_RUNTIMECLASS(class_name, base_class_name, 0xFFFF, class_name::CreateObject)

#define DYNAMIC_DOWNCAST(class_name, object) \
    (static_cast<class_name *>(AfxDynamicDownCast(RUNTIME_CLASS(class_name), (object))))

CObject *AfxDynamicDownCast(CRuntimeClass *pClass, CObject *pObject);
