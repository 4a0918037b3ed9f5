/*
 * Redirects the running program's imports by rewriting its import address table. The constructor
 * puts the replacement in and keeps the earlier address, and the destructor walks the table again
 * to restore it, so patches of the same name must end in reverse order.
 */
#include "ImportPatch.h"
#include <cstring>

namespace
{
void patch(void **slot, void *value)
{
    // The table's page may be read-only, so it is made writable for this one store.
    DWORD protection = 0;
    VirtualProtect(slot, sizeof(void *), PAGE_READWRITE, &protection);
    *slot = value;
    VirtualProtect(slot, sizeof(void *), protection, &protection);
}
} // namespace

void *ImportPatch::gpPatch(const char *name, void *value)
{
    void *original = nullptr;
    auto *base = reinterpret_cast<BYTE *>(GetModuleHandleW(nullptr));
    auto *nt = reinterpret_cast<IMAGE_NT_HEADERS *>(base + reinterpret_cast<IMAGE_DOS_HEADER *>(base)->e_lfanew);
    const IMAGE_DATA_DIRECTORY &imports = nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
    for (auto *module = reinterpret_cast<IMAGE_IMPORT_DESCRIPTOR *>(base + imports.VirtualAddress); module->Name;
         ++module) {
        auto *names = reinterpret_cast<IMAGE_THUNK_DATA *>(base + module->OriginalFirstThunk);
        auto *slots = reinterpret_cast<IMAGE_THUNK_DATA *>(base + module->FirstThunk);
        // The loader overwrites the slots with addresses but leaves the name table alone, so
        // walking both in step tells which function a slot belongs to.
        for (; names->u1.AddressOfData; ++names, ++slots) {
            // An import by ordinal has no name to compare.
            if (IMAGE_SNAP_BY_ORDINAL(names->u1.Ordinal))
                continue;
            if (strcmp(reinterpret_cast<IMAGE_IMPORT_BY_NAME *>(base + names->u1.AddressOfData)->Name, name) != 0)
                continue;
            original = reinterpret_cast<void *>(slots->u1.Function);
            patch(reinterpret_cast<void **>(&slots->u1.Function), value);
        }
    }
    return original;
}

ImportPatch::ImportPatch(const char *name, void *replacement)
    : m_name(name), m_original(gpPatch(name, replacement))
{
}

ImportPatch::~ImportPatch()
{
    if (m_original)
        gpPatch(m_name, m_original);
}
