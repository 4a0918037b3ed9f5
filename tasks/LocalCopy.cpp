/*
 * Takes a file's size, last write time and SHA-256 through one open handle, and compares or stores
 * the three together. Reading by path opens the file and hands over to the handle form, which
 * leaves the handle open with its position moved. Matching a path reads that file afresh, and the
 * stored form has a fixed length and layout that both directions must keep to.
 */
#include "LocalCopy.h"
#include <bcrypt.h>
#include <cstring>
#include <memory>

namespace
{
// Two 8-byte numbers and a 32-byte hash make 48 bytes.
constexpr size_t kStoredSize = 2 * sizeof(unsigned long long) + 32;

using AlgorithmHandle = std::unique_ptr<void, void (*)(BCRYPT_ALG_HANDLE)>;
using HashHandle = std::unique_ptr<void, void (*)(BCRYPT_HASH_HANDLE)>;
using FileHandle = std::unique_ptr<void, void (*)(HANDLE)>;

void closeAlgorithm(BCRYPT_ALG_HANDLE algorithm)
{
    BCryptCloseAlgorithmProvider(algorithm, 0);
}

void destroyHash(BCRYPT_HASH_HANDLE hash)
{
    BCryptDestroyHash(hash);
}

void closeFile(HANDLE file)
{
    CloseHandle(file);
}

// The SHA-256 of what is left to read of the file; false when a read or the hash fails.
bool hashContents(HANDLE file, std::array<BYTE, 32> &digest)
{
    BCRYPT_ALG_HANDLE opened = nullptr;
    if (BCryptOpenAlgorithmProvider(&opened, BCRYPT_SHA256_ALGORITHM, nullptr, 0) < 0)
        return false;
    AlgorithmHandle algorithm(opened, closeAlgorithm);
    BCRYPT_HASH_HANDLE created = nullptr;
    if (BCryptCreateHash(opened, &created, nullptr, 0, nullptr, 0, 0) < 0)
        return false;
    // Declared after the algorithm, so that on every return the hash is destroyed before its
    // provider is closed.
    HashHandle hash(created, destroyHash);
    std::vector<BYTE> buffer(1 << 16);
    for (;;) {
        DWORD read = 0;
        if (!ReadFile(file, buffer.data(), static_cast<DWORD>(buffer.size()), &read, nullptr))
            return false;
        // A successful read of zero bytes marks the end of the file; an empty file gets the hash
        // of no data.
        if (!read)
            break;
        if (BCryptHashData(created, buffer.data(), read, 0) < 0)
            return false;
    }
    return BCryptFinishHash(created, digest.data(), static_cast<ULONG>(digest.size()), 0) >= 0;
}

void append(std::vector<BYTE> &bytes, unsigned long long value)
{
    // Lowest byte first: 0x0102 is stored as 02 01 and six zeros, which readNumber rebuilds from
    // the last byte down.
    for (int i = 0; i < 8; ++i)
        bytes.push_back(static_cast<BYTE>(value >> (8 * i)));
}

unsigned long long readNumber(const BYTE *bytes)
{
    unsigned long long value = 0;
    for (int i = 7; i >= 0; --i)
        value = (value << 8) | bytes[i];
    return value;
}
} // namespace

bool LocalCopy::mbRead(const wchar_t *path)
{
    // Full sharing keeps this open from failing merely because another program has write or delete
    // access.
    HANDLE opened = CreateFileW(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
    if (opened == INVALID_HANDLE_VALUE)
        return false;
    FileHandle file(opened, closeFile);
    return mbRead(opened);
}

bool LocalCopy::mbRead(HANDLE file)
{
    BY_HANDLE_FILE_INFORMATION information;
    LARGE_INTEGER start{};
    // Directories are refused, and the position goes back to the start because hashContents reads
    // from wherever it stands.
    if (!GetFileInformationByHandle(file, &information) || (information.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
        || !SetFilePointerEx(file, start, nullptr, FILE_BEGIN))
        return false;
    m_size = (static_cast<unsigned long long>(information.nFileSizeHigh) << 32) | information.nFileSizeLow;
    m_lastWrite = (static_cast<unsigned long long>(information.ftLastWriteTime.dwHighDateTime) << 32)
        | information.ftLastWriteTime.dwLowDateTime;
    // Size and time are already set if hashing fails, so the object counts only after true.
    return hashContents(file, m_hash);
}

bool LocalCopy::mbIsAt(const wchar_t *path) const
{
    LocalCopy now;
    // A missing or unreadable file counts as no match.
    return now.mbRead(path) && now == *this;
}

std::vector<BYTE> LocalCopy::mvToBytes() const
{
    std::vector<BYTE> bytes;
    append(bytes, m_size);
    append(bytes, m_lastWrite);
    bytes.insert(bytes.end(), m_hash.begin(), m_hash.end());
    return bytes;
}

bool LocalCopy::mbFromBytes(const std::vector<BYTE> &bytes)
{
    // Tested before any field is written, so refused bytes leave this copy unchanged.
    if (bytes.size() != kStoredSize)
        return false;
    m_size = readNumber(bytes.data());
    m_lastWrite = readNumber(bytes.data() + 8);
    memcpy(m_hash.data(), bytes.data() + 16, m_hash.size());
    return true;
}

bool LocalCopy::mbHasContentsOf(const LocalCopy &other) const
{
    return m_size == other.m_size && m_hash == other.m_hash;
}

bool LocalCopy::operator==(const LocalCopy &other) const
{
    return m_size == other.m_size && m_lastWrite == other.m_lastWrite && m_hash == other.m_hash;
}
