/*
 * Runs registry scripts that add or remove keys and values. CRegObject takes the text from a
 * string or a module's resource, fills in the %name% replacements and hands the result to
 * RegParser. The parser walks the nested blocks recursively, one Entries call for each pair of
 * braces, and writes as it reads. Registration and unregistration share the same walk, so each
 * branch must consume the same tokens even when it has nothing to do.
 */
#include <atlbase.h>

#include <cwctype>

namespace ATL {

namespace {

// Every fault of a script: unknown replacement, unknown root or type, missing brace.
constexpr HRESULT kScriptError = DISP_E_EXCEPTION;

bool EqualNoCase(const std::wstring &a, const wchar_t *b)
{
    return CompareStringOrdinal(a.c_str(), -1, b, -1, TRUE) == CSTR_EQUAL;
}

struct Token {
    std::wstring text;
    bool quoted = false;

    // Quoted text never counts as a keyword, so a key that is really called Delete or val can be
    // written in quotes.
    bool Is(const wchar_t *keyword) const { return !quoted && EqualNoCase(text, keyword); }
};

HKEY RootKey(const Token &t)
{
    static const struct {
        const wchar_t *shortName;
        const wchar_t *longName;
        HKEY key;
    } roots[] = {
        {L"HKCR", L"HKEY_CLASSES_ROOT", HKEY_CLASSES_ROOT},
        {L"HKCU", L"HKEY_CURRENT_USER", HKEY_CURRENT_USER},
        {L"HKLM", L"HKEY_LOCAL_MACHINE", HKEY_LOCAL_MACHINE},
        {L"HKU", L"HKEY_USERS", HKEY_USERS},
        {L"HKCC", L"HKEY_CURRENT_CONFIG", HKEY_CURRENT_CONFIG},
    };
    for (const auto &root : roots) {
        if (t.Is(root.shortName) || t.Is(root.longName))
            return root.key;
    }
    return nullptr;
}

HRESULT FromWin32(LONG err)
{
    return err == ERROR_SUCCESS ? S_OK : HRESULT_FROM_WIN32(err);
}

// Returns a failure even when no error code was set, so callers can use it without a further
// check.
HRESULT LastError()
{
    DWORD err = GetLastError();
    return err == ERROR_SUCCESS ? E_FAIL : HRESULT_FROM_WIN32(err);
}

int HexDigit(wchar_t c)
{
    if (c >= L'0' && c <= L'9')
        return c - L'0';
    if (c >= L'a' && c <= L'f')
        return c - L'a' + 10;
    if (c >= L'A' && c <= L'F')
        return c - L'A' + 10;
    return -1;
}

// Owns one opened key and closes it on scope exit. Copying is barred because two owners would
// close the same handle twice. Put overwrites the handle without closing it, so use it once, on an
// empty object.
class RegKey {
public:
    RegKey() = default;
    ~RegKey()
    {
        if (m_hKey != nullptr)
            RegCloseKey(m_hKey);
    }
    RegKey(const RegKey &) = delete;
    RegKey &operator=(const RegKey &) = delete;
    HKEY *Put() { return &m_hKey; }
    HKEY Get() const { return m_hKey; }

private:
    HKEY m_hKey = nullptr;
};

// Reads an expanded script and applies it. A null parent key means the entries are only read
// (their key is missing on unregistration).
class RegParser {
public:
    explicit RegParser(const std::wstring &script) : m_text(script) {}

    // The whole script is read once before anything is written, so that a script that ends
    // early changes nothing.
    HRESULT Run(bool bRegister)
    {
        // Checks roots, braces and key names with null keys. Type letters and data are examined
        // only in SetValue, which needs a real key, so mistakes there show up in the second pass.
        HRESULT hr = Pass(bRegister, false);
        if (SUCCEEDED(hr)) {
            m_pos = 0;
            hr = Pass(bRegister, true);
        }
        return hr;
    }

private:
    HRESULT Pass(bool bRegister, bool apply)
    {
        Token t;
        while (Next(t)) {
            HKEY root = RootKey(t);
            if (root == nullptr || !NextIs(L"{"))
                return kScriptError;
            if (!apply)
                root = nullptr;
            size_t blockStart = m_pos;
            HRESULT hr = Entries(root, bRegister);
            if (FAILED(hr) && bRegister && apply) {
                // Take back what this block wrote.
                m_pos = blockStart;
                // The undo is an ordinary unregistration of the same block, so what is marked
                // NoRemove stays. Its result is ignored, and the caller gets the error that
                // started it.
                Entries(root, false);
            }
            if (FAILED(hr))
                return hr;
        }
        return S_OK;
    }

    // Reads one token and returns false at the end of the text. An unquoted token runs to the next
    // white space, so braces and equals signs must stand apart: "HKCR{" is a single token and not
    // a root followed by a brace.
    bool Next(Token &t)
    {
        while (m_pos < m_text.size() && iswspace(m_text[m_pos]))
            ++m_pos;
        if (m_pos >= m_text.size())
            return false;
        t.text.clear();
        t.quoted = m_text[m_pos] == L'\'';
        if (!t.quoted) {
            while (m_pos < m_text.size() && !iswspace(m_text[m_pos]))
                t.text += m_text[m_pos++];
            return true;
        }
        ++m_pos;
        for (;;) {
            if (m_pos >= m_text.size())
                return false;  // unterminated string
            wchar_t c = m_text[m_pos++];
            if (c == L'\'') {
                // Two quotes in a row stand for one: 'it''s' yields it's.
                if (m_pos < m_text.size() && m_text[m_pos] == L'\'') {
                    t.text += c;
                    ++m_pos;
                    continue;
                }
                return true;
            }
            t.text += c;
        }
    }

    // Consumes the token even if it does not match; PeekIs is the one that restores the position.
    bool NextIs(const wchar_t *punct)
    {
        Token t;
        return Next(t) && !t.quoted && t.text == punct;
    }

    bool PeekIs(const wchar_t *punct)
    {
        size_t saved = m_pos;
        bool is = NextIs(punct);
        m_pos = saved;
        return is;
    }

    // After '{': the entries up to and including the closing '}'.
    HRESULT Entries(HKEY hkParent, bool bRegister)
    {
        for (;;) {
            Token t;
            if (!Next(t))
                return kScriptError;
            if (t.Is(L"}"))
                return S_OK;
            // The modifiers are read in a fixed order, ForceRemove or Delete first and then
            // NoRemove, each replacing t with the token after it. What t holds at the end is
            // either val or the key's name.
            bool forceRemove = t.Is(L"ForceRemove");
            bool deleteOnly = t.Is(L"Delete");
            if ((forceRemove || deleteOnly) && !Next(t))
                return kScriptError;
            bool noRemove = t.Is(L"NoRemove");
            if (noRemove && !Next(t))
                return kScriptError;
            HRESULT hr = t.Is(L"val") ? Value(hkParent, bRegister, noRemove)
                                      : Key(hkParent, t, bRegister, forceRemove || deleteOnly, deleteOnly, noRemove);
            if (FAILED(hr))
                return hr;
        }
    }

    // 'val' name = type data
    HRESULT Value(HKEY hkParent, bool bRegister, bool noRemove)
    {
        Token name;
        if (!Next(name))
            return kScriptError;
        if (!NextIs(L"="))
            return kScriptError;
        Token type, data;
        if (!Next(type) || !Next(data))
            return kScriptError;
        // Placed after all tokens are read: with no key to work on, the position must still move
        // past the whole entry.
        if (hkParent == nullptr)
            return S_OK;
        if (bRegister)
            return SetValue(hkParent, name.text.c_str(), type, data);
        if (noRemove)
            return S_OK;
        LONG err = RegDeleteValueW(hkParent, name.text.c_str());
        // A value that is already gone counts as removed, so unregistration can be repeated.
        return err == ERROR_FILE_NOT_FOUND ? S_OK : FromWin32(err);
    }

    HRESULT Key(HKEY hkParent, const Token &name, bool bRegister, bool removeFirst, bool deleteOnly, bool noRemove)
    {
        // Unquoted punctuation here means the name was left out.
        if (!name.quoted && (name.text == L"{" || name.text == L"}" || name.text == L"="))
            return kScriptError;
        if (name.text.find(L'\\') != std::wstring::npos)
            return kScriptError;  // one key a level

        RegKey key;
        bool present = false;
        if (hkParent != nullptr && bRegister) {
            if (removeFirst) {
                // ForceRemove and Delete both clear the old tree first, and a missing tree is
                // fine. ForceRemove then creates the key afresh, while Delete leaves the handle
                // null, so anything nested below is only read.
                LONG err = RegDeleteTreeW(hkParent, name.text.c_str());
                if (err != ERROR_SUCCESS && err != ERROR_FILE_NOT_FOUND)
                    return FromWin32(err);
            }
            if (!deleteOnly) {
                LONG err = RegCreateKeyExW(hkParent, name.text.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE,
                                           KEY_READ | KEY_WRITE, nullptr, key.Put(), nullptr);
                if (err != ERROR_SUCCESS)
                    return FromWin32(err);
            }
        } else if (hkParent != nullptr) {
            // When the key cannot be opened the handle stays null, and the nested entries are
            // parsed without touching the registry.
            present = RegOpenKeyExW(hkParent, name.text.c_str(), 0, KEY_READ | KEY_WRITE, key.Put()) == ERROR_SUCCESS;
        }

        if (PeekIs(L"=")) {
            NextIs(L"=");
            Token type, data;
            if (!Next(type) || !Next(data))
                return kScriptError;
            if (key.Get() != nullptr && bRegister) {
                // A null name addresses the key's default value.
                HRESULT hr = SetValue(key.Get(), nullptr, type, data);
                if (FAILED(hr))
                    return hr;
            }
        }
        if (PeekIs(L"{")) {
            NextIs(L"{");
            HRESULT hr = Entries(key.Get(), bRegister);
            if (FAILED(hr))
                return hr;
        }
        // Runs after the nested entries, which needed the key open. RegDeleteTreeW takes the whole
        // subtree, including keys the script does not mention, so a key shared with other
        // software, such as CLSID, has to carry NoRemove.
        if (bRegister || !present || noRemove)
            return S_OK;
        LONG err = RegDeleteTreeW(hkParent, name.text.c_str());
        return err == ERROR_FILE_NOT_FOUND ? S_OK : FromWin32(err);
    }

    static HRESULT SetValue(HKEY hKey, LPCWSTR name, const Token &type, const Token &data)
    {
        if (type.Is(L"s")) {
            // The size is in bytes and includes the terminating zero: "abc" gives (3 + 1) * 2 = 8.
            DWORD bytes = static_cast<DWORD>((data.text.size() + 1) * sizeof(wchar_t));
            return FromWin32(RegSetValueExW(hKey, name, 0, REG_SZ, reinterpret_cast<const BYTE *>(data.text.c_str()), bytes));
        }
        if (type.Is(L"d")) {
            ULONG number = 0;
            if (FAILED(VarUI4FromStr(const_cast<LPOLESTR>(data.text.c_str()), LOCALE_SYSTEM_DEFAULT, 0, &number)))
                return kScriptError;
            DWORD dw = number;
            return FromWin32(RegSetValueExW(hKey, name, 0, REG_DWORD, reinterpret_cast<const BYTE *>(&dw), sizeof(dw)));
        }
        if (type.Is(L"b")) {
            // Two hex digits make one byte, so an odd count is an error, and the check also keeps
            // data.text[i + 1] in range. "1F" becomes 1 * 16 + 15 = 31.
            if (data.text.size() % 2 != 0)
                return kScriptError;
            std::vector<BYTE> bytes;
            for (size_t i = 0; i < data.text.size(); i += 2) {
                int hi = HexDigit(data.text[i]);
                int lo = HexDigit(data.text[i + 1]);
                if (hi < 0 || lo < 0)
                    return kScriptError;
                bytes.push_back(static_cast<BYTE>(hi * 16 + lo));
            }
            return FromWin32(RegSetValueExW(hKey, name, 0, REG_BINARY, bytes.data(), static_cast<DWORD>(bytes.size())));
        }
        return kScriptError;
    }

    // Only a reference, so the script string must outlive the parser.
    const std::wstring &m_text;
    size_t m_pos = 0;
};

} // namespace

HRESULT CRegObject::AddReplacement(LPCOLESTR lpszKey, LPCOLESTR lpszItem)
{
    if (lpszKey == nullptr || lpszItem == nullptr)
        return E_INVALIDARG;
    for (auto &entry : m_replacements) {
        // Names are compared without case, and adding one again replaces its text, which keeps
        // each name unique in the list.
        if (EqualNoCase(entry.first, lpszKey)) {
            entry.second = lpszItem;
            return S_OK;
        }
    }
    m_replacements.emplace_back(lpszKey, lpszItem);
    return S_OK;
}

HRESULT CRegObject::ClearReplacements()
{
    m_replacements.clear();
    return S_OK;
}

// Copies the script to out with each %name% replaced. With MODULE set to a.dll, '%module%' becomes
// 'a.dll'. Inserted text is not scanned again, so a percent sign inside a replacement stays as it
// is. An unknown name or a percent sign without a partner fails the whole script before the
// registry is touched.
HRESULT CRegObject::Expand(LPCOLESTR data, std::wstring &out) const
{
    out.clear();
    for (const wchar_t *p = data; *p != 0; ++p) {
        if (*p != L'%') {
            out += *p;
            continue;
        }
        const wchar_t *end = wcschr(p + 1, L'%');
        if (end == nullptr)
            return kScriptError;
        std::wstring name(p + 1, end);
        // Moves to the closing percent sign; the loop's ++p then steps past it.
        p = end;
        // Two percent signs in a row stand for one literal sign.
        if (name.empty()) {
            out += L'%';
            continue;
        }
        auto found = m_replacements.begin();
        while (found != m_replacements.end() && !EqualNoCase(found->first, name.c_str()))
            ++found;
        if (found == m_replacements.end())
            return kScriptError;
        out += found->second;
    }
    return S_OK;
}

HRESULT CRegObject::Apply(LPCOLESTR data, BOOL bRegister)
{
    if (data == nullptr)
        return E_INVALIDARG;
    std::wstring script;
    HRESULT hr = Expand(data, script);
    if (FAILED(hr))
        return hr;
    return RegParser(script).Run(bRegister != FALSE);
}

HRESULT CRegObject::StringRegister(LPCOLESTR data) { return Apply(data, TRUE); }
HRESULT CRegObject::StringUnregister(LPCOLESTR data) { return Apply(data, FALSE); }

HRESULT CRegObject::ResourceRegister(LPCOLESTR resFileName, UINT nID, LPCOLESTR szType)
{
    return RegisterFromResource(resFileName, nID, szType, TRUE);
}

HRESULT CRegObject::ResourceUnregister(LPCOLESTR resFileName, UINT nID, LPCOLESTR szType)
{
    return RegisterFromResource(resFileName, nID, szType, FALSE);
}

HRESULT CRegObject::RegisterFromResource(LPCOLESTR resFileName, UINT nID, LPCOLESTR szType, BOOL bRegister)
{
    // Mapped as data only: resources can be read, but none of the module's code runs.
    HMODULE module = LoadLibraryExW(resFileName, nullptr, LOAD_LIBRARY_AS_DATAFILE);
    if (module == nullptr)
        return LastError();
    std::wstring script;
    HRESULT hr = S_OK;
    HRSRC res = FindResourceW(module, MAKEINTRESOURCEW(nID), szType);
    HGLOBAL loaded = res != nullptr ? LoadResource(module, res) : nullptr;
    const char *bytes = loaded != nullptr ? static_cast<const char *>(LockResource(loaded)) : nullptr;
    if (bytes == nullptr) {
        // Taken before FreeLibrary, which could change the thread's last error.
        hr = LastError();
    } else {
        // Scripts are stored as ANSI text, possibly with a terminating zero.
        int size = static_cast<int>(SizeofResource(module, res));
        while (size > 0 && bytes[size - 1] == 0)
            --size;
        int len = MultiByteToWideChar(CP_ACP, 0, bytes, size, nullptr, 0);
        script.resize(len);
        if (len > 0)
            MultiByteToWideChar(CP_ACP, 0, bytes, size, &script[0], len);
    }
    // bytes points into the mapped module, so the text must already be converted into script by
    // now.
    FreeLibrary(module);
    if (FAILED(hr))
        return hr;
    return Apply(script.c_str(), bRegister);
}

} // namespace ATL
