// The global object "Application" that a macro sees: its property Krdx (the application) and the
// built-ins that the lowered VBA calls in place of what the engine lacks.
#pragma once

#include <windows.h>
#include <oaidl.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "Krdx.h"

namespace krdx {

class KrdxMacroHost : public IDispatch {
public:
    explicit KrdxMacroHost(IKrdx *application);
    ~KrdxMacroHost();
    KrdxMacroHost(const KrdxMacroHost &) = delete;
    KrdxMacroHost &operator=(const KrdxMacroHost &) = delete;

    // Lives on the runner's stack: the count only guards against misuse.
    STDMETHOD(QueryInterface)(REFIID iid, void **out) override;
    STDMETHOD_(ULONG, AddRef)() override { return InterlockedIncrement(&m_refs); }
    STDMETHOD_(ULONG, Release)() override { return InterlockedDecrement(&m_refs); }
    STDMETHOD(GetTypeInfoCount)(UINT *count) override;
    STDMETHOD(GetTypeInfo)(UINT, LCID, ITypeInfo **info) override;
    STDMETHOD(GetIDsOfNames)(REFIID, LPOLESTR *names, UINT count, LCID, DISPID *ids) override;
    STDMETHOD(Invoke)(DISPID id, REFIID, LCID, WORD flags, DISPPARAMS *params, VARIANT *result, EXCEPINFO *excep,
                      UINT *argErr) override;

    // Closes the files a macro left open.
    void CloseFiles();
    // The names of the built-ins (for the engine's global members).
    std::vector<std::wstring> Names() const;

private:
    using Arguments = std::vector<VARIANT *>;  // first argument first, references resolved
    using Builtin = std::function<HRESULT(const Arguments &, VARIANT *result)>;
    void Define(const wchar_t *name, size_t minArgs, size_t maxArgs, Builtin builtin);
    HRESULT FileOpen(const Arguments &args);
    HRESULT FilePrint(const Arguments &args);
    HRESULT FileClose(long number);

    LONG m_refs = 1;
    IKrdx *m_application;
    struct Entry {
        std::wstring name;
        size_t minArgs, maxArgs;
        Builtin builtin;
    };
    std::vector<Entry> m_entries;  // dispid = index + 1
    std::map<long, HANDLE> m_files;
};

} // namespace krdx
