#pragma once
// Every import of this program by a name goes to a stand-in while the object lives: the calls of
// the program's own code (and of the libraries linked into it), not those of other modules.
#include <windows.h>

class ImportPatch
{
public:
    ImportPatch(const char *name, void *replacement);
    ImportPatch(const ImportPatch &) = delete;
    ImportPatch &operator=(const ImportPatch &) = delete;
    ~ImportPatch();
    // What the import led to before; null when the program does not import the name.
    void *mpOriginal() const { return m_original; }

    // Points every import by the name at value; what the last of them led to before, or null.
    static void *gpPatch(const char *name, void *value);

private:
    const char *m_name;
    void *m_original;
};
